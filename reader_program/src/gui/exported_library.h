// The library's real creating functions.
#ifndef KALVEROR_EXPORTED_LIBRARY_H
#define KALVEROR_EXPORTED_LIBRARY_H

#include "reader_connection.h"

// Implements the Library interface over the ZKELCreate functions, so code that holds a Library
// reference gets its objects without naming those functions.
class ExportedLibrary : public Library {
public:
    ZKEL::USBAdaptor* CreateAdaptor(const char* portName) override;
    ZKEL::KalveroR* CreateReader(ZKEL::USBAdaptor* adaptor) override;
    ZKEL::USBPortDetective* CreateDetective() override;
    ZKEL::Converter* CreateConverter() override;
};

#endif
