#include "alarm_settings.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <time.h>

#include "logger_memory.h"
#include "port_slots.h"

namespace {

using Header = std::array<std::uint8_t, AlarmHeaderSize>;

Header MakeHeader(char letter, int version, int sensor)
{
    Header h{};
    h[HeaderOffset::TypeLetter] = static_cast<std::uint8_t>(letter);
    h[HeaderOffset::FirmwareVersion] = static_cast<std::uint8_t>(version);
    h[HeaderOffset::SensorNumber] = static_cast<std::uint8_t>(sensor);
    return h;
}

int BlockWord(const AlarmBlock& block, int index)
{
    return block[index] | block[index + 1] << 8;
}

class AlarmTest : public ::testing::Test {
protected:
    AlarmTest()
    {
        setenv("TZ", "UTC", 1);
        tzset();
        Settings = LoggerSettings{};
    }
    ~AlarmTest() override { Settings = LoggerSettings{}; }
};

TEST_F(AlarmTest, BlockCarriesFlagsAndRawThresholdsOfEachFamily)
{
    struct Case {
        const char* what;
        char letter;
        int version;
        int sensor;
        int limitTypes[2];
        float values[2];
        int flags;
        int raw[2];
    };
    const Case cases[] = {
        // Thermistor: the inverse of the internal sensor (exact 1179.90 and 340.51).
        {"thermistor", 'E', 45, 1, {AlarmMax, AlarmMin}, {30, -10}, 0x71, {1179, 340}},
        // Linear scale -40.25 .. 125.
        {"scaled", 'A', 45, 1, {AlarmMin, AlarmMax}, {-40.25f, 125}, 0x69, {114, 1934}},
        {"scaled, one alarm", 'V', 45, 1, {AlarmNone, AlarmMax}, {0, 125}, 0x29, {557, 1934}},
        // A P logger of the decoder family never takes the linear scale; between two steps "Min"
        // rounds down and "Max" up (exact 2200.5).
        {"P family", 'P', 55, 1, {AlarmMin, AlarmMax}, {20.05f, 20.05f}, 0x69, {2200, 2201}},
        // ... and the reverse on a G logger (exact 1075.39).
        {"G family", 'G', 30, 1, {AlarmMin, AlarmMax}, {25, 25}, 0x69, {1076, 1075}},
        {"no alarm", 'E', 45, 1, {AlarmNone, AlarmNone}, {30, -10}, 0x00, {1179, 340}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Header h = MakeHeader(c.letter, c.version, c.sensor);
        if (c.letter == 'A' || c.letter == 'V') {
            h[32] = 0x80 | 25;
            h[33] = 40;
            h[35] = 125;
            h[36] = 0x01;
        }
        Settings.alarmLimitType[0] = c.limitTypes[0];
        Settings.alarmLimitType[1] = c.limitTypes[1];
        Settings.alarmValue[0] = c.values[0];
        Settings.alarmValue[1] = c.values[1];
        Settings.alarmMinutes[0] = 5;
        Settings.alarmMinutes[1] = 65533;
        AlarmBlock block{};
        ASSERT_EQ(BuildAlarmBlock(std::time(nullptr), std::span(h).first(LoggerHeaderSize), block), AlarmField::None);
        EXPECT_EQ(block[0], c.flags);
        EXPECT_EQ(BlockWord(block, 1), c.raw[0]);
        EXPECT_EQ(BlockWord(block, 3), c.raw[1]);
        EXPECT_EQ(BlockWord(block, 5), 5);
        EXPECT_EQ(BlockWord(block, 7), 65533);
    }
}

TEST_F(AlarmTest, DailyResetSetsItsFlagAndCountsFromTheLaterStart)
{
    Header h = MakeHeader('E', 45, 1);
    Settings.resetTimeOn = 1;
    Settings.resetHour = 6;
    Settings.resetMinute = 30;
    const std::time_t before = std::time(nullptr);
    const std::time_t start = before + 7200;
    AlarmBlock block{};
    ASSERT_EQ(BuildAlarmBlock(start, h, block), AlarmField::None);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(block[0], 0x80);
    EXPECT_THAT(BlockWord(block, 9), testing::AnyOf(ResetMinutes(start, before, 6, 30) & 0xFFFF,
                                                    ResetMinutes(start, after, 6, 30) & 0xFFFF));
}

TEST_F(AlarmTest, ResetMinutesFromTheReferenceTime)
{
    const std::time_t now = 1704103200;  // 2024-01-01 10:00:00
    struct Case {
        std::time_t start;
        int hour;
        int minute;
        int minutes;
    };
    const Case cases[] = {
        {now, 10, 0, 1440},         // the same minute of the day: a whole day, not 0
        {now, 10, 30, 30},
        {now, 9, 0, 1380},
        {now - 3600, 10, 30, 30},   // a start in the past counts from now
        {now + 1, 10, 30, 30},      // a start within the second counts from now too
        {now + 2, 10, 0, 1440},     // from the start, plus 2 s of delay in whole minutes
        {now + 7200, 12, 0, 1560},  // two hours ahead: the delay adds 120
        {now + 7200, 13, 0, 180},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResetMinutes(c.start, now, c.hour, c.minute), c.minutes)
            << (c.start - now) << " s ahead, reset " << c.hour << ":" << c.minute;
}

TEST_F(AlarmTest, AThresholdWithoutARawReadingIsReported)
{
    // Equal ends of a linear scale: no value has a raw reading.
    Header h = MakeHeader('V', 45, 1);
    h[33] = 10;
    h[35] = 10;
    Settings.alarmLimitType[1] = AlarmMin;
    Settings.alarmValue[1] = 10;
    AlarmBlock block;
    block.fill(0xEE);
    EXPECT_EQ(BuildAlarmBlock(std::time(nullptr), h, block), AlarmField::Value2);
    EXPECT_EQ(block[0], 0xEE);

    // An alarm that is not set is never compared, so its threshold may have none.
    Settings.alarmLimitType[1] = AlarmNone;
    ASSERT_EQ(BuildAlarmBlock(std::time(nullptr), h, block), AlarmField::None);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(BlockWord(block, 3), 0);

    // A thermistor at -273 degrees has no finite raw reading either.
    Header e = MakeHeader('E', 45, 1);
    Settings.alarmLimitType[0] = AlarmMin;
    Settings.alarmValue[0] = -273;
    EXPECT_EQ(BuildAlarmBlock(std::time(nullptr), e, block), AlarmField::Value1);
}

TEST_F(AlarmTest, ThresholdsAndTimesMustFitTheirSixteenBits)
{
    // A linear scale from 0 at raw 114 to 1820 at raw 1934: raw = value + 114.5, cut toward 0.
    Header h = MakeHeader('V', 45, 1);
    h[34] = 0x07;
    h[35] = 0x1C;
    struct Case {
        int alarm;
        float value;
        unsigned minutes;
        AlarmField refused;
        int raw;
    };
    const Case cases[] = {
        {0, -114, 10, AlarmField::None, 0},
        {0, -115.5f, 10, AlarmField::Value1, 0},
        {1, 65420.5f, 10, AlarmField::None, 65535},
        {1, 65421.5f, 10, AlarmField::Value2, 0},
        {1, -2000, 10, AlarmField::Value2, 0},
        {0, 0, 65535, AlarmField::None, 114},
        {0, 0, 65536, AlarmField::Minutes1, 0},
        {1, 0, 70000, AlarmField::Minutes2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "alarm " << c.alarm + 1 << " at " << c.value << " for " << c.minutes);
        Settings = LoggerSettings{};
        Settings.alarmLimitType[c.alarm] = AlarmMax;
        Settings.alarmValue[c.alarm] = c.value;
        Settings.alarmMinutes[c.alarm] = c.minutes;
        AlarmBlock untouched;
        untouched.fill(0xEE);
        AlarmBlock block = untouched;
        EXPECT_EQ(BuildAlarmBlock(std::time(nullptr), h, block), c.refused);
        if (c.refused != AlarmField::None) {
            EXPECT_EQ(block, untouched);
            continue;
        }
        EXPECT_EQ(BlockWord(block, 1 + 2 * c.alarm), c.raw);
        EXPECT_EQ(BlockWord(block, 5 + 2 * c.alarm), static_cast<int>(c.minutes));
    }

    // An alarm that is not set may hold anything: it is stored as 0.
    Settings = LoggerSettings{};
    Settings.alarmValue[0] = -2000;
    Settings.alarmMinutes[0] = 70000;
    AlarmBlock block{};
    ASSERT_EQ(BuildAlarmBlock(std::time(nullptr), h, block), AlarmField::None);
    EXPECT_EQ(BlockWord(block, 1), 0);
    EXPECT_EQ(BlockWord(block, 5), 0);
}

TEST_F(AlarmTest, TheValuesHeldEndWhereTheBlocksThresholdsDo)
{
    const auto scaled = [](char letter, std::uint8_t low, std::uint8_t high) {
        Header h = MakeHeader(letter, 45, 1);
        h[33] = low;
        h[35] = high;
        return h;
    };
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Header header;
        double lowest;
        double highest;
    };
    const Case cases[] = {
        // The values of raw 0 and raw 0xFFFF: 4 + (0 - 114) * 16 / 1820 and 4 + (65535 - 114) * 16 / 1820.
        {"4 to 20 mA", scaled('A', 4, 20), 2.9978022, 579.12967},
        {"falling scale", scaled('V', 20, 4), -555.12967, 21.0021978},
        {"Pt100 from -40 in steps of 0.1", MakeHeader('P', 55, 2), -40, 6513.5},
        {"Pt100 from -40 in steps of 0.04", MakeHeader('P', 55, 3), -40, 2581.4},
        {"G thermistor", MakeHeader('G', 45, 1), -infinity, infinity},
        // Just above -273 degrees the thermistor's resistance overflows: exp(x) for x = ln R
        // passes the largest double near -272.956 degrees.
        {"older thermistor", MakeHeader('E', 45, 1), -272.956, infinity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<AlarmValueRange> held = AlarmValuesHeld(c.header);
        ASSERT_TRUE(held);
        const auto near = [](double a, double b) { return a == b || std::abs(a - b) < 1e-3; };
        EXPECT_PRED2(near, held->lowest, c.lowest);
        EXPECT_PRED2(near, held->highest, c.highest);
        // Each finite end is held for either limit type, and a value a thousandth of the range
        // (of a degree, when the range has no end) beyond it is not.
        const double range = held->highest - held->lowest;
        const double beyond = std::isinf(range) ? 1e-3 : range / 1000;
        for (const double end : {held->lowest, held->highest}) {
            if (std::isinf(end))
                continue;
            for (const int limitType : {AlarmMin, AlarmMax}) {
                SCOPED_TRACE(::testing::Message() << end << (limitType == AlarmMin ? " Min" : " Max"));
                Settings.alarmLimitType[0] = limitType;
                Settings.alarmValue[0] = static_cast<float>(end);
                AlarmBlock block{};
                EXPECT_EQ(BuildAlarmBlock(std::time(nullptr), c.header, block), AlarmField::None);
                Settings.alarmValue[0] = static_cast<float>(end == held->lowest ? end - beyond : end + beyond);
                EXPECT_EQ(BuildAlarmBlock(std::time(nullptr), c.header, block), AlarmField::Value1);
            }
        }
    }
    // A scale with equal ends, as a logger at its defaults has, holds no value at all.
    EXPECT_FALSE(AlarmValuesHeld(scaled('A', 0, 0)));
}

TEST_F(AlarmTest, DecodingKindsTriggersAndTimes)
{
    struct Case {
        int flags;
        int kinds[2];
        int triggered[2];
        int dailyReset;
    };
    const Case cases[] = {
        {0x00, {AlarmKindNone, AlarmKindNone}, {0, 0}, 0},
        {0x40, {AlarmKindNone, AlarmKindNone}, {0, 0}, 0},  // set without the "some alarm" bit
        {0x41, {AlarmKindBelow, AlarmKindNone}, {0, 0}, 0},
        {0x51, {AlarmKindAbove, AlarmKindNone}, {0, 0}, 0},
        {0x21, {AlarmKindNone, AlarmKindBelow}, {0, 0}, 0},
        {0x29, {AlarmKindNone, AlarmKindAbove}, {0, 0}, 0},
        {0xFF, {AlarmKindAbove, AlarmKindAbove}, {1, 1}, 1},
        {0x84, {AlarmKindNone, AlarmKindNone}, {1, 0}, 1},
        {0x02, {AlarmKindNone, AlarmKindNone}, {0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        Header h = MakeHeader('E', 45, 1);
        h[37] = static_cast<std::uint8_t>(c.flags);
        h[42] = 0x2C;  // 300 minutes
        h[43] = 0x01;
        h[44] = 7;
        AlarmSettings a;
        ASSERT_TRUE(DecodeAlarmSettings(a, h));
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(a.alarm[i].kind, c.kinds[i]);
            EXPECT_EQ(a.alarm[i].triggered, c.triggered[i]);
        }
        EXPECT_EQ(a.dailyReset, c.dailyReset);
        EXPECT_EQ(a.alarm[0].minutes, 300);
        EXPECT_EQ(a.alarm[1].minutes, 7);
    }
}

TEST_F(AlarmTest, DecodedThresholdsTakeTheUnitOfTheTypeLetter)
{
    struct Case {
        char letter;
        int unit;
        double value1;  // raw 1000
    };
    const Case cases[] = {
        {'E', 2, 21.854028701782227},  // the internal thermistor
        {'A', 256, 50.734066009521484},  // scale 4 .. 100
        {'V', 16, 50.734066009521484},
        {'P', 2, 50.734066009521484},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        Header h = MakeHeader(c.letter, 45, 1);
        h[33] = 4;
        h[35] = 100;
        h[38] = 0xE8;  // 1000
        h[39] = 0x03;
        AlarmSettings a;
        ASSERT_TRUE(DecodeAlarmSettings(a, h));
        EXPECT_EQ(a.alarm[0].unit, c.unit);
        EXPECT_EQ(a.alarm[1].unit, c.unit);
        EXPECT_NEAR(a.alarm[0].value, c.value1, 1e-5);
    }
}

TEST_F(AlarmTest, ResetTimeOfDayCountsFromTheStart)
{
    struct Case {
        int minutes;
        int startHour;
        int startMinute;
        int hour;
        int minute;
    };
    const Case cases[] = {
        {1500, 23, 50, 0, 50},
        {65535, 1, 0, 0, 59},  // the sum wraps at 16 bits before the day does
        {0, 6, 30, 6, 30},
    };
    for (const Case& c : cases) {
        Header h = MakeHeader('E', 45, 1);
        h[46] = static_cast<std::uint8_t>(c.minutes);
        h[47] = static_cast<std::uint8_t>(c.minutes >> 8);
        h[HeaderOffset::StartTime + 3] = static_cast<std::uint8_t>(c.startHour);
        h[HeaderOffset::StartTime + 4] = static_cast<std::uint8_t>(c.startMinute);
        AlarmSettings a;
        ASSERT_TRUE(DecodeAlarmSettings(a, h));
        EXPECT_EQ(a.resetHour, c.hour) << c.minutes;
        EXPECT_EQ(a.resetMinute, c.minute) << c.minutes;
    }
    // A header without the whole block.
    AlarmSettings a;
    const Header h = MakeHeader('E', 45, 1);
    EXPECT_FALSE(DecodeAlarmSettings(a, std::span(h).first(AlarmHeaderSize - 1)));
}

}  // namespace
