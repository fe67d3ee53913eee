/*
 * Forwards each request for an object straight to the matching ZKELCreate function and returns its
 * pointer unchanged; the converter is requested with "DTA".
 */
#include "exported_library.h"

ZKEL::USBAdaptor* ExportedLibrary::CreateAdaptor(const char* portName)
{
    return ZKELCreateUSBAdaptor(portName);
}

ZKEL::KalveroR* ExportedLibrary::CreateReader(ZKEL::USBAdaptor* adaptor)
{
    return ZKELCreateKalveroR(adaptor);
}

ZKEL::USBPortDetective* ExportedLibrary::CreateDetective()
{
    return ZKELCreateUSBPortDetective();
}

ZKEL::Converter* ExportedLibrary::CreateConverter()
{
    return ZKELCreateConverter("DTA");
}
