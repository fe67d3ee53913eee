/*
 * Converts alarm settings to the 11-byte alarm block of a logger header and back. Building takes
 * the values from the global Settings, turns each into a raw threshold through the logger's
 * decoder family or, when there is none, through the older scale and thermistor formulas, and
 * writes the block only after both alarms have passed. AlarmValuesHeld and HeldLimitText use the
 * same conversions to tell which values would pass. Decoding splits flags, times and raw
 * thresholds first, so that a decoder family can convert the thresholds its own way.
 */
#include "alarm_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "logger_decoder.h"
#include "logger_memory.h"
#include "port_slots.h"
#include "raw_readings.h"
#include "text_format.h"

namespace {

// Bits of the block's first byte. FlagAlarmSet covers both alarms: KindFromFlags reports none
// while it is clear.
constexpr int FlagAlarmSet = 0x01;
constexpr int FlagAlarm2Triggered = 0x02;
constexpr int FlagAlarm1Triggered = 0x04;
constexpr int FlagAlarm2Upper = 0x08;
constexpr int FlagAlarm1Upper = 0x10;
constexpr int FlagAlarm2Set = 0x20;
constexpr int FlagAlarm1Set = 0x40;
constexpr int FlagDailyReset = 0x80;

// Low byte first. The caller makes sure that offset + 1 lies within the header.
int LittleEndianWord(std::span<const std::uint8_t> header, int offset)
{
    return header[offset] | header[offset + 1] << 8;
}

// Low byte first, and only the low 16 bits of value are kept, so a caller that must refuse larger
// values checks them with Stored beforehand.
void PutWord(AlarmBlock& block, int index, long value)
{
    block[index] = static_cast<std::uint8_t>(value);
    block[index + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A threshold or a time as the block stores it: 16 bits, or none when it does not fit.
std::optional<std::uint16_t> Stored(std::optional<long> value)
{
    // 65535 is stored, while 65536 and -1 give none.
    if (!value || *value < 0 || *value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

// Letters A, P and V go through the header's linear scale; any other letter is converted as a
// thermistor temperature.
std::optional<std::uint16_t> OlderFamilyThreshold(std::span<const std::uint8_t> header, double value)
{
    const char letter = static_cast<char>(header[HeaderOffset::TypeLetter]);
    const bool linear = letter == 'A' || letter == 'P' || letter == 'V';
    return Stored(linear ? ScaledValueToRaw(header, value) : TemperatureToRaw(value));
}

// Alone, so that a refusal names its alarm; a decoder family rounds by the alarm's limit type.
std::optional<std::uint16_t> DecoderThreshold(LoggerDecoder* decoder, int alarm, double value)
{
    // The other alarm stays AlarmNone with value 0, so it cannot cause the refusal.
    std::uint16_t raw[2] = {};
    double values[2] = {};
    values[alarm] = value;
    int limitTypes[2] = {AlarmNone, AlarmNone};
    limitTypes[alarm] = Settings.alarmLimitType[alarm];
    if (DecoderAlarmsToRaw(decoder, raw, values, limitTypes) != DecoderOk)
        return std::nullopt;
    return raw[alarm];
}

// The raw threshold of one alarm's value on this logger, none when no raw reading fits.
std::optional<std::uint16_t> Threshold(std::span<const std::uint8_t> header, int alarm, double value)
{
    // Must start as null, because DecoderCreate leaves it untouched when the header is too short.
    // That case also falls back to the older conversion.
    LoggerDecoder* decoder = nullptr;
    if (DecoderCreate(decoder, header) != DecoderCreated)
        return OlderFamilyThreshold(header, value);
    const std::optional<std::uint16_t> raw = DecoderThreshold(decoder, alarm, value);
    DecoderDestroy(decoder);
    return raw;
}

// The thermistor gives every temperature a raw reading but those just above -273 degrees, where
// the resistance overflows: the lowest value with one, in the single precision of the settings.
double LowestThermistorValue()
{
    // Bisection between a value without a raw reading and one with: refused and held keep those
    // roles at every step, the first middle being -136.5. It ends when no float lies between them.
    float refused = -273;
    float held = 0;
    while (std::nextafter(refused, held) != held) {
        const float middle = refused + (held - refused) / 2;
        (Stored(TemperatureToRaw(middle)) ? held : refused) = middle;
    }
    return held;
}

// Builds the flags from the settings alone, with both triggered bits clear. Alarm 1 as Max, alarm
// 2 as Min and a daily reset give 0x01 + 0x50 + 0x20 + 0x80 = 0xF1.
int AlarmFlags()
{
    int flags = 0;
    if (Settings.alarmLimitType[0] != AlarmNone || Settings.alarmLimitType[1] != AlarmNone)
        flags |= FlagAlarmSet;
    if (Settings.alarmLimitType[0] == AlarmMin)
        flags |= FlagAlarm1Set;
    else if (Settings.alarmLimitType[0] == AlarmMax)
        flags |= FlagAlarm1Set | FlagAlarm1Upper;
    if (Settings.alarmLimitType[1] == AlarmMin)
        flags |= FlagAlarm2Set;
    else if (Settings.alarmLimitType[1] == AlarmMax)
        flags |= FlagAlarm2Set | FlagAlarm2Upper;
    if (Settings.resetTimeOn)
        flags |= FlagDailyReset;
    return flags;
}

// An alarm counts only when its own set bit and the common FlagAlarmSet are both on; the upper bit
// alone means nothing.
int KindFromFlags(int flags, int setBit, int upperBit)
{
    if (!(flags & FlagAlarmSet) || !(flags & setBit))
        return AlarmKindNone;
    return (flags & upperBit) ? AlarmKindAbove : AlarmKindBelow;
}

}  // namespace

AlarmField BuildAlarmBlock(std::time_t start, std::span<const std::uint8_t> header, AlarmBlock& block)
{
    constexpr AlarmField refusals[2][2] = {{AlarmField::Value1, AlarmField::Minutes1},
                                           {AlarmField::Value2, AlarmField::Minutes2}};
    // Both alarms are converted and tested here before the first byte of block is written, which
    // is what keeps the block intact on a refusal.
    std::optional<std::uint16_t> raw[2];
    std::optional<std::uint16_t> minutes[2];
    for (int a = 0; a < 2; ++a) {
        raw[a] = Threshold(header, a, Settings.alarmValue[a]);
        minutes[a] = Stored(Settings.alarmMinutes[a]);
        // An alarm that is not set is never compared: what it holds does not matter.
        if (Settings.alarmLimitType[a] == AlarmNone)
            continue;
        if (!raw[a])
            return refusals[a][0];
        if (!minutes[a])
            return refusals[a][1];
    }
    block[0] = static_cast<std::uint8_t>(AlarmFlags());
    // Only an alarm that is not set can reach this point without a value, and it is stored as 0.
    PutWord(block, 1, raw[0].value_or(0));
    PutWord(block, 3, raw[1].value_or(0));
    PutWord(block, 5, minutes[0].value_or(0));
    PutWord(block, 7, minutes[1].value_or(0));
    // Written even when the daily reset is off; FlagDailyReset tells whether it applies.
    PutWord(block, 9, ResetMinutes(start, std::time(nullptr), Settings.resetHour, Settings.resetMinute));
    return AlarmField::None;
}

std::optional<AlarmValueRange> AlarmValuesHeld(std::span<const std::uint8_t> header)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // A decoder family answers for itself. Only a header without one goes on to the older
    // thermistor and linear cases below.
    LoggerDecoder* decoder = nullptr;
    if (DecoderCreate(decoder, header) == DecoderCreated) {
        AlarmValueRange range;
        DecoderAlarmRange(decoder, range);
        DecoderDestroy(decoder);
        return range;
    }
    // A thermistor has a lowest value but no highest one.
    if (!IsLinearScaleLetter(TypeLetter(header)))
        return AlarmValueRange{LowestThermistorValue(), infinity};
    const LinearScale scale = DecodeLinearScale(header);
    // Equal ends would give every raw reading the same value, so no value could be turned back
    // into one.
    if (scale.low == scale.high)
        return std::nullopt;
    // The values of the block's lowest and highest raw reading, in the scale's direction.
    const double first = ApplyLinearScale(scale, 0);
    const double last = ApplyLinearScale(scale, 0xFFFF);
    return AlarmValueRange{std::min(first, last), std::max(first, last)};
}

std::string HeldLimitText(std::span<const std::uint8_t> header, int alarm, double limit, double inside)
{
    // Tests with the conversion BuildAlarmBlock uses, so a text accepted here is accepted there
    // too.
    const auto taken = [&](float value) { return Threshold(header, alarm, value).has_value(); };
    float held = static_cast<float>(limit);
    // Moves one float at a time. The loop ends only if a taken value lies between limit and
    // inside, so inside itself should be a value the alarm takes.
    while (!taken(held))
        held = std::nextafter(held, static_cast<float>(inside));
    // Nine digits give every float back exactly, so the search ends there at the latest.
    for (int digits = 6;; ++digits) {
        std::string text = FormatText("%.*g", digits, static_cast<double>(held));
        float typed = 0;
        if (std::sscanf(text.c_str(), "%g", &typed) == 1 && taken(typed))
            return text;
    }
}

// At 10:30 (630) with a reset at 8:00 (480) the result is 480 - 630 + 1440 = 1290. When both times
// are equal it is a whole day, 1440, and not 0.
int ResetMinutes(std::time_t start, std::time_t now, int resetHour, int resetMinute)
{
    std::time_t delay = 0;
    std::time_t reference = now;
    // A start no more than one second ahead counts as now and adds no delay.
    if (now < start - 1) {
        delay = start - now;
        reference = start;
    }
    std::tm local{};
    localtime_r(&reference, &local);
    const int m = local.tm_hour * 60 + local.tm_min;
    const int r = resetHour * 60 + resetMinute;
    const int minutes = m < r ? r - m : r - m + 1440;
    // A start 5430 seconds ahead adds 90 minutes; the odd seconds are dropped.
    return static_cast<int>(minutes + delay / 60);
}

// Leaves value and unit of the alarms alone, since the raw thresholds need the caller's own
// conversion.
bool DecodeAlarmBlock(std::span<const std::uint8_t> header, AlarmSettings& alarms, int (&raw)[2])
{
    if (header.size() < AlarmHeaderSize)
        return false;
    const int flags = header[HeaderOffset::AlarmBlock];
    alarms.alarm[0].kind = KindFromFlags(flags, FlagAlarm1Set, FlagAlarm1Upper);
    alarms.alarm[1].kind = KindFromFlags(flags, FlagAlarm2Set, FlagAlarm2Upper);
    alarms.alarm[0].triggered = (flags & FlagAlarm1Triggered) != 0;
    alarms.alarm[1].triggered = (flags & FlagAlarm2Triggered) != 0;
    alarms.dailyReset = (flags & FlagDailyReset) != 0;
    // The block begins at header byte 37, so block index 1 is byte 38 here. These offsets must
    // move together with those in BuildAlarmBlock.
    raw[0] = LittleEndianWord(header, 38);
    raw[1] = LittleEndianWord(header, 40);
    alarms.alarm[0].minutes = LittleEndianWord(header, 42);
    alarms.alarm[1].minutes = LittleEndianWord(header, 44);
    const int startMinute = header[HeaderOffset::StartTime + 3] * 60 + header[HeaderOffset::StartTime + 4];
    // The block counts minutes from the start, so the start's time of day is added to get a clock
    // time. A start at 10:30 with 1290 stored gives 630 + 1290 = 1920, and 1920 % 1440 = 480,
    // which is 8:00.
    const int reset = ((LittleEndianWord(header, 46) + startMinute) & 0xFFFF) % 1440;
    alarms.resetHour = reset / 60;
    alarms.resetMinute = reset % 60;
    return true;
}

bool DecodeAlarmSettings(AlarmSettings& alarms, std::span<const std::uint8_t> header)
{
    int raw[2];
    if (!DecodeAlarmBlock(header, alarms, raw))
        return false;
    const char letter = static_cast<char>(header[HeaderOffset::TypeLetter]);
    // Letters A and V have electrical units; every other letter is shown in Celsius.
    const int unit = letter == 'A' ? UnitMilliampere : letter == 'V' ? UnitVolt : UnitCelsius;
    // Values are converted for both alarms, including one whose kind is AlarmKindNone.
    for (int i = 0; i < 2; ++i) {
        alarms.alarm[i].unit = unit;
        alarms.alarm[i].value = RawToValue(header, raw[i]);
    }
    return true;
}
