// The reader's factory: over an adaptor, or as a drive when there is none.
#include "adaptor_reader.h"
#include "drive_reader.h"

ZKEL_EXPORT ZKEL::KalveroR* ZKELCreateKalveroR(ZKEL::USBAdaptor* adaptor)
{
    if (adaptor == nullptr)
        return new ZKEL::USBKalveroR();
    // The reader owns the bridge; the adaptor stays the caller's.
    return new ZKEL::KalveroRImp(new ZKEL::USBCollectorBridge(adaptor));
}
