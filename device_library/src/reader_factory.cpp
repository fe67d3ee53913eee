// The reader's factory: over an adaptor, or as a drive when there is none.
#include "drive_reader.h"

ZKEL_EXPORT ZKEL::KalveroR* ZKELCreateKalveroR(ZKEL::USBAdaptor* adaptor)
{
    if (adaptor == nullptr)
        return new ZKEL::USBKalveroR();
    return nullptr;  // the reader over the adaptor (KalveroRImp on a USBCollectorBridge) plugs in here
}
