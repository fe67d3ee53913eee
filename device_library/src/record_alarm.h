// The alarm rule every record kind shares: the time its samples spend beyond a threshold, each
// counting for one sample interval, against the reader's grace period for that kind.
#ifndef KALV_RECORD_ALARM_H
#define KALV_RECORD_ALARM_H

#include <optional>

#include "libkalv.h"

namespace ZKEL {

enum AlarmFlag {
    AlarmCold = 1,  // below the low temperature threshold
    AlarmHot = 2,   // above the high temperature threshold
    AlarmDry = 4,   // below the low humidity threshold
    AlarmWet = 8,   // above the high humidity threshold
};

struct AlarmScope {
    unsigned samples;  // how many samples from index 0 are tested (the count capped at the log)
    bool humidity;     // also test the humidity thresholds against the dry and wet periods
    // The humidity channel's own count where its capacity differs (a mission logging humidity only).
    std::optional<unsigned> humiditySamples = std::nullopt;
};

// The uncached test as AlarmFlag bits. Asks the record through its interface (interval,
// thresholds, samples) and the reader for its grace periods; a threshold the record does not
// hold is not tested. A null reader gives 0. The reader is only borrowed for the call.
int ComputeAlarmFlags(KalveroRRecord& record, KalveroR* reader, AlarmScope scope);

}  // namespace ZKEL

#endif
