// The .dta converter: one record as a text file of CR LF lines (serial number, interval, first
// sample time, checksum, four comment lines, every sample rounded to two decimals).
#ifndef KALV_DTA_CONVERTER_H
#define KALV_DTA_CONVERTER_H

#include "dll_impl.h"

namespace ZKEL {

class DTAConverter : public DLLImpl<Converter> {
public:
    // True when the whole file, with at least one sample line, is in place. A record without
    // samples gives the five header lines and false. A failed write leaves any earlier file of
    // that name as it was and no partial file behind.
    bool Convert(KalveroRRecord* record, const char* path) override;
};

}  // namespace ZKEL

#endif
