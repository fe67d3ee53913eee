// The alarm block of a new-layout logger header (bytes 37-47): built from the logger settings
// at a start, and decoded into thresholds, times and the daily reset time.
#ifndef ZKDLW_ALARM_SETTINGS_H
#define ZKDLW_ALARM_SETTINGS_H

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>

constexpr int AlarmBlockSize = 11;
// A header that holds the whole alarm block.
constexpr int AlarmHeaderSize = 48;

enum AlarmKind { AlarmKindNone = 0, AlarmKindAbove = 1, AlarmKindBelow = 2 };

struct AlarmEntry {
    int kind = AlarmKindNone;
    double value = 0;
    int unit = 0;
    int minutes = 0;
    int triggered = 0;
};

struct AlarmSettings {
    AlarmEntry alarm[2];
    int dailyReset = 0;
    int resetHour = 0;
    int resetMinute = 0;
};

using AlarmBlock = std::array<std::uint8_t, AlarmBlockSize>;

// The alarm values whose thresholds a logger's block holds, lowest to highest; an end is infinite
// where every value on that side has one.
struct AlarmValueRange {
    double lowest = 0;
    double highest = 0;
};

// The settings of a set alarm that BuildAlarmBlock may refuse, in the order it tests them.
enum class AlarmField { None, Value1, Minutes1, Value2, Minutes2 };

// The block for a logger started at start (calendar seconds) with the alarms and the reset time
// of the logger settings; header holds at least 37 bytes. The block holds thresholds and times
// in 16 bits each: the first value of a set alarm without a raw reading there on this logger
// (beyond the scale, or on a scale with equal ends), or minutes above 65535, is answered and
// the block is left untouched; AlarmField::None when the block was built.
AlarmField BuildAlarmBlock(std::time_t start, std::span<const std::uint8_t> header, AlarmBlock& block);

// The alarm values a set alarm may take on this logger (header of at least 37 bytes); none on a
// linear scale with equal ends, which gives no value a raw reading.
std::optional<AlarmValueRange> AlarmValuesHeld(std::span<const std::uint8_t> header);
// An end (limit) of those values as a text that alarm 0 or 1 takes when it is typed back and read
// as the settings read it ("%g" into single precision): six digits can round an end past the last
// raw reading, so the end is moved toward inside to a value taken and written with the digits it
// needs.
std::string HeldLimitText(std::span<const std::uint8_t> header, int alarm, double limit, double inside);

// Minutes from the reference time (the start when it lies ahead of now, else now) to the next
// reset time of day, plus the delay to the start in whole minutes.
int ResetMinutes(std::time_t start, std::time_t now, int resetHour, int resetMinute);

// Kinds, triggered flags, times and reset time of the block, and its two raw thresholds; false
// when the header does not reach the end of the block.
bool DecodeAlarmBlock(std::span<const std::uint8_t> header, AlarmSettings& alarms, int (&raw)[2]);
// The whole decoding for the older families, thresholds as values with units.
bool DecodeAlarmSettings(AlarmSettings& alarms, std::span<const std::uint8_t> header);

#endif
