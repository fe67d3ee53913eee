/*
 * Adds up how long a record's samples lie beyond its thresholds and sets a flag for each total
 * that exceeds the reader's grace period. Temperature is always tested, humidity only when the
 * scope asks for it. TimeBeyond serves both channels through the reading function it is given.
 */
#include "record_alarm.h"

#include <cstdint>

namespace ZKEL {

namespace {

// Seconds beyond each threshold, summed over the samples tested.
struct BeyondTimes {
    // 64 bits wide, because samples times interval can pass the 32-bit range.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

struct Thresholds {
    bool hasLow;
    float low;
    bool hasHigh;
    float high;
};

template <class Reading>
BeyondTimes TimeBeyond(const Thresholds& limits, unsigned samples, unsigned interval, Reading reading)
{
    BeyondTimes times;
    // Without a threshold no sample is read at all.
    if (!limits.hasLow && !limits.hasHigh)
        return times;
    for (unsigned i = 0; i < samples; ++i) {
        const float value = reading(static_cast<int>(i));
        // A reading equal to the threshold does not count, nor does NaN. The samples beyond need
        // not be consecutive.
        if (limits.hasLow && value < limits.low)
            times.low += interval;
        if (limits.hasHigh && value > limits.high)
            times.high += interval;
    }
    return times;
}

// Grace periods are minutes; like the times they are compared as unsigned seconds.
bool Exceeds(std::uint64_t seconds, int graceMinutes)
{
    // The time must be longer than the grace period. With 10 minutes and a 300 second interval,
    // two samples give 600 and raise nothing; a third gives 900 and does.
    return seconds > static_cast<unsigned>(graceMinutes) * 60u;
}

}  // namespace

int ComputeAlarmFlags(KalveroRRecord& record, KalveroR* reader, AlarmScope scope)
{
    if (reader == nullptr)
        return 0;
    int cold = 0;
    int hot = 0;
    reader->GetGracePeriods(&cold, &hot);  // a reader that does not answer leaves them at 0

    const unsigned interval = static_cast<unsigned>(record.GetSampleInterval());
    Thresholds temperature{};
    temperature.hasLow = record.GetLowTemperatureAlarm(&temperature.low);
    temperature.hasHigh = record.GetHighTemperatureAlarm(&temperature.high);
    const BeyondTimes heat = TimeBeyond(temperature, scope.samples, interval,
                                        [&record](int i) { return record.GetTemperature(i); });
    int flags = 0;
    if (Exceeds(heat.low, cold))
        flags |= AlarmCold;
    if (Exceeds(heat.high, hot))
        flags |= AlarmHot;
    if (!scope.humidity)
        return flags;

    int dry = 0;
    int wet = 0;
    reader->GetDryWetGracePeriods(&dry, &wet);
    Thresholds humidity{};
    humidity.hasLow = record.GetLowHumidityAlarm(&humidity.low);
    humidity.hasHigh = record.GetHighHumidityAlarm(&humidity.high);
    const BeyondTimes damp = TimeBeyond(humidity, scope.humiditySamples.value_or(scope.samples), interval,
                                        [&record](int i) { return record.GetHumidity(i); });
    if (Exceeds(damp.low, dry))
        flags |= AlarmDry;
    if (Exceeds(damp.high, wet))
        flags |= AlarmWet;
    return flags;
}

}  // namespace ZKEL
