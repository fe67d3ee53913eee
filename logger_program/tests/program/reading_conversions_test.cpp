/*
 * Checks how raw logger readings become ohms, degrees, humidity or scaled values, how two of these
 * conversions run backwards, and what text is built from them. Each header starts as zeros from
 * MakeHeader; SetRaw and SetScale then place bytes, and the type letter, version and sensor number
 * decide how they are read. The same figures recur along the path: raw 1000 on circuit 1 gives
 * about 2610.50 ohms and 21.85 degrees, both as numbers and as display text. CurrentCoefficients
 * and the language catalogue are shared by the whole process.
 */
#include "reading_conversions.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "language_catalogue.h"
#include "logger_memory.h"
#include "port_slots.h"

// Expected values are worked out from the conversion formulas by hand (a pocket calculation
// in double precision, rounded to single precision where the conversion returns a float).

namespace {

using Header = std::array<std::uint8_t, LoggerHeaderSize>;

Header MakeHeader(char letter, int version = 30, int sensor = 1)
{
    Header h{};
    h[HeaderOffset::TypeLetter] = static_cast<std::uint8_t>(letter);
    h[HeaderOffset::FirmwareVersion] = static_cast<std::uint8_t>(version);
    h[HeaderOffset::SensorNumber] = static_cast<std::uint8_t>(sensor);
    return h;
}

// The meaning of the three bytes depends on the logger: raw 1000 is 0xE8, 0x03 in b6 and b7 for
// letter E, but 0x03, 0xE8 for letter G.
void SetRaw(Header& h, int b5, int b6, int b7)
{
    h[5] = static_cast<std::uint8_t>(b5);
    h[6] = static_cast<std::uint8_t>(b6);
    h[7] = static_cast<std::uint8_t>(b7);
}

void SetScale(Header& h, int b32, int b33, int b34, int b35, int b36)
{
    const int bytes[] = {b32, b33, b34, b35, b36};
    for (int i = 0; i < 5; ++i)
        h[HeaderOffset::ScaleConstants + i] = static_cast<std::uint8_t>(bytes[i]);
}

TEST(ThermistorConversions, ResistanceFromTheDividerOfTheTypeLetter)
{
    struct Case {
        char letter;
        int raw;
        int status;
        double ohms;
    };
    const Case cases[] = {
        {'C', 512, 0, 7555.595859485628},   // circuit 1
        {'F', 1000, 0, 2610.4964482878777},
        {'B', 1500, 0, 901.6938928142749},
        {'T', 512, 0, 2165.57329946505},    // circuit 0
        {'A', 100, 0, 14993.53680705238},
        {'C', 0, -1, -7},                   // no resistance: the output stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << " raw " << c.raw);
        double ohms = -7;
        EXPECT_EQ(AdcToResistance(c.raw, MakeHeader(c.letter), ohms), c.status);
        EXPECT_NEAR(ohms, c.ohms, 1e-6);
    }
}

TEST(ThermistorConversions, SteinhartHartAndItsLimits)
{
    const SensorCoefficients& k = InternalThermistorDefaults;
    struct Case {
        double ohms;
        double celsius;
    };
    // A logarithm has no real value at or below 0 ohms, so the extremes give fixed results: 0
    // gives 0, 0.4 and -5 give 100000, and just over 500000 gives -273.15.
    const Case cases[] = {
        {10000, -5.679539989363036}, {2000, 27.751145437185585}, {100000, -43.27597322083656},
        {0, 0},                      {0.4, 100000},              {-5, 100000},
        {500000.5, -273.15},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SteinhartHart(c.ohms, k.A, k.B, k.C, k.D), c.celsius, 1e-9) << c.ohms;

    // ThermistorTemperature takes no coefficients but reads this global, so it must be set first;
    // it adds 0.15 degrees to the equation's result.
    CurrentCoefficients = k;
    EXPECT_NEAR(ThermistorTemperature(2000), 27.751145437185585 + 0.15, 1e-9);
}

TEST(ThermistorConversions, RawToTemperatureUsesCircuitOneAndTheInternalSensor)
{
    struct Case {
        int raw;
        float celsius;
    };
    const Case cases[] = {
        {100, -33.763092041015625f}, {500, -0.8210620284080505f}, {1000, 21.854028701782227f},
        {1500, 47.430545806884766f}, {2000, 142.8550262451172f},  {0, -273.15f},
    };
    for (const Case& c : cases) {
        // Unusable coefficients show that the conversion loads the internal sensor's set itself
        // and does not use what was left behind.
        CurrentCoefficients = SensorCoefficients{9, 9, 9, 9, 9};
        EXPECT_FLOAT_EQ(RawToTemperature(c.raw), c.celsius) << c.raw;
    }
    // A conversion leaves the internal sensor in the current set.
    RawToTemperature(1000);
    EXPECT_EQ(CurrentCoefficients.D, InternalThermistorDefaults.D);
}

TEST(ThermistorConversions, TemperatureToRawInvertsAndTruncates)
{
    struct Case {
        double celsius;
        int raw;  // exact inverses 210.58, 516.00, 1070.99, 1179.90, 340.51
    };
    // The fraction is cut off, not rounded: 1179.90 gives 1179. For 0 degrees the inverse lies
    // just under 516, so it gives 515.
    const Case cases[] = {{-20, 210}, {0, 515}, {25, 1070}, {30, 1179}, {-10, 340}};
    for (const Case& c : cases)
        EXPECT_EQ(TemperatureToRaw(c.celsius), c.raw) << c.celsius;

    // Just below the temperature of a raw reading gives the reading below it.
    const float at1071 = RawToTemperature(1071);
    EXPECT_EQ(TemperatureToRaw(at1071 - 0.001), 1070);
    EXPECT_EQ(TemperatureToRaw(at1071 + 0.001), 1071);

    // At -273 degrees the equation has no finite root: no raw reading, not an undefined one.
    EXPECT_EQ(TemperatureToRaw(-273), std::nullopt);
    EXPECT_EQ(TemperatureToRaw(NAN), std::nullopt);
}

TEST(HumidityConversions, OlderCLayoutCompensatesForTemperature)
{
    Header h = MakeHeader('C');
    // High byte first, in ten-thousandths: 0x0BB8 is 3000, so 0.3, and 0x1F40 is 8000, so 0.8. The
    // temperature bytes below go low byte first.
    SetScale(h, 0x0B, 0xB8, 0x1F, 0x40, 0);  // lo 0.3, hi 0.8
    // Humidity raw 150, temperature raw 0x03E8 = 1000.
    HumidityReading r = ComputeHumidity(150, 0xE8, 0x03, h);
    ASSERT_TRUE(r.hasTemperature);
    EXPECT_NEAR(r.temperature, 21.85402799646075, 1e-9);
    EXPECT_NEAR(r.resistance, 2610.4964482878777, 1e-9);
    EXPECT_NEAR(r.humidity, 48.23702276830655, 1e-9);

    // Constants closer than 0.1: -1 divided by the compensation, not exactly -1.
    SetScale(h, 0x0B, 0xB8, 0x0F, 0x00, 0);  // lo 0.3, hi 0.384
    r = ComputeHumidity(150, 0xE8, 0x03, h);
    EXPECT_NEAR(r.humidity, -0.9926589727401733, 1e-6);

    // No temperature reading: -2, and neither temperature nor resistance.
    r = ComputeHumidity(150, 0, 0, h);
    EXPECT_FALSE(r.hasTemperature);
    EXPECT_EQ(r.humidity, -2);
}

TEST(LinearScale, EndsDecodeFromBothForms)
{
    struct Case {
        int bytes[5];
        float low;
        float high;
    };
    // Each end picks its own form. With the top bit set, the first byte holds hundredths and the
    // second the whole part: 0x80 | 25 and 40 give 40.25. Otherwise the two are one number, high
    // byte first: 0x03, 0xE8 is 1000.
    const Case cases[] = {
        {{0x80 | 25, 40, 0, 125, 0x01}, -40.25f, 125.0f},     // hundredths form, low negated
        {{0x00, 4, 0x03, 0xE8, 0x02}, 4.0f, -1000.0f},        // 16-bit form, high negated
        {{0x80 | 99, 0, 0x80 | 1, 20, 0x03}, -0.99f, -20.01f},
    };
    for (const Case& c : cases) {
        Header h = MakeHeader('A');
        SetScale(h, c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3], c.bytes[4]);
        const LinearScale scale = DecodeLinearScale(h);
        EXPECT_FLOAT_EQ(scale.low, c.low);
        EXPECT_FLOAT_EQ(scale.high, c.high);
    }
}

TEST(LinearScale, RawReadingsAndTheirInverse)
{
    for (char letter : {'A', 'P', 'V'}) {
        SCOPED_TRACE(letter);
        Header h = MakeHeader(letter);
        SetScale(h, 0x80 | 25, 40, 0, 125, 0x01);  // -40.25 .. 125
        // Raw 114 is the low end and 1934 the high end, a span of 1820, so 1024 is the midpoint,
        // (-40.25 + 125) / 2 = 42.375.
        EXPECT_FLOAT_EQ(RawToValue(h, 114), -40.25f);
        EXPECT_FLOAT_EQ(RawToValue(h, 1934), 125.0f);
        EXPECT_FLOAT_EQ(RawToValue(h, 1024), 42.375f);
        EXPECT_EQ(ScaledValueToRaw(h, -40.25), 114);
        EXPECT_EQ(ScaledValueToRaw(h, 125), 1934);
        // 20 lies at 114 + 60.25 / 165.25 * 1820 = 777.57 and gives 778, so this inverse rounds to
        // nearest where TemperatureToRaw truncates.
        EXPECT_EQ(ScaledValueToRaw(h, 20), 778);  // 778.07
    }
    // Every other letter reads a thermistor.
    EXPECT_FLOAT_EQ(RawToValue(MakeHeader('E'), 1000), 21.854028701782227f);
}

TEST(LinearScale, EqualEndsHaveNoRawReading)
{
    Header h = MakeHeader('V');
    SetScale(h, 0, 10, 0, 10, 0);
    // Forward, each raw reading gives the shared end; backward, the zero span would be a divisor.
    EXPECT_FLOAT_EQ(RawToValue(h, 500), 10.0f);
    EXPECT_EQ(ScaledValueToRaw(h, 10), std::nullopt);
    // Zero ends are equal, negated or not.
    SetScale(h, 0, 0, 0, 0, 0x03);
    EXPECT_EQ(ScaledValueToRaw(h, 0), std::nullopt);
    // A value far beyond an int's range has none either.
    SetScale(h, 0, 0, 0, 1, 0);
    // One unit spans 1820 counts here, so the result would be about 1.8e15, far over the
    // 2147483647 of a 32-bit int.
    EXPECT_EQ(ScaledValueToRaw(h, 1e12), std::nullopt);
}

// Precision goes with the unit: two decimals for volts, degrees and milliamperes, none for
// microsiemens, and one for ohms, which get no unit sign.
TEST(ValueWithUnit, UnitsAndWindows1252Signs)
{
    EXPECT_EQ(FormatValueWithUnit(12.346, UnitVolt), "12.35 V");
    // The literal is split because a hex escape takes in every hex digit that follows, and C is
    // one.
    EXPECT_EQ(FormatValueWithUnit(-40, UnitCelsius), "-40.00 \xB0"
                                                     "C");
    EXPECT_EQ(FormatValueWithUnit(1234.6, UnitMicrosiemens), "1235 \xB5"
                                                             "S");
    EXPECT_EQ(FormatValueWithUnit(4.5, UnitMilliampere), "4.50 mA");
    EXPECT_EQ(FormatValueWithUnit(2610.5, UnitOhm), "2610.5");
}

class CurrentReadingTest : public ::testing::Test {
protected:
    CurrentReadingTest() { slot_.sensorFile = "/nonexistent/sen1.sda"; }
    std::string Reading(const Header& h, int phase = 1) { return FormatCurrentReading(slot_, phase, h); }
    PortSlot slot_;
};

TEST_F(CurrentReadingTest, HumidityLoggersShowBothValuesWithOneColon)
{
    Header old = MakeHeader('C', 30);
    SetScale(old, 0x0B, 0xB8, 0x1F, 0x40, 0);
    SetRaw(old, 150, 0xE8, 0x03);
    EXPECT_EQ(Reading(old, 1), "T:21.85 C  H 48.24 %");
    EXPECT_EQ(Reading(old, 0), "T 21.85 C  H:48.24 %");
    EXPECT_EQ(Reading(old, 3), "T:21.85 C  H 48.24 %");

    // Extended header: temperature raw 1000 in b5 and the top of b6, humidity 555 / 10.
    Header extended = MakeHeader('C', 45);
    // 0x3E and the 8 of 0x82 make 0x3E8, 1000; the 2 and 0x2B make 0x22B, 555, shown as 55.50.
    SetRaw(extended, 0x3E, 0x82, 0x2B);
    EXPECT_EQ(Reading(extended), "T:21.85 C  H 55.50 %");
    slot_.showResistance = 1;
    EXPECT_EQ(Reading(extended), "rOhm:2610.50 Om");

    // An older logger without a temperature reading.
    slot_.showResistance = 0;
    SetRaw(old, 150, 0, 0);
    EXPECT_EQ(Reading(old), "T:---- C  H -2.00 %");
    slot_.showResistance = 1;
    EXPECT_EQ(Reading(old), "Error of THRES\n");
}

TEST_F(CurrentReadingTest, ThermistorAndScaledLoggers)
{
    struct Case {
        const char* what;
        char letter;
        int version;
        int sensor;
        int raw[3];
        int showResistance;
        int phase;
        const char* text;
    };
    // F packs two 12-bit readings: 0x3E, 0x85, 0xDC is 0x3E8 and 0x5DC, 1000 and 1500. Bit 3 of b6
    // marks a single reading, so 0x0BE8 less 0x0800 is 1000. The scaled letters take b6 as the low
    // byte: 0x8E, 0x07 is 1934, the high end 125. P is scaled at version 45 but belongs to a
    // decoder family at 55.
    const Case cases[] = {
        {"F single", 'F', 30, 1, {0, 0x0B, 0xE8}, 0, 1, "T:21.85/---- C"},
        {"F pair", 'F', 30, 1, {0x3E, 0x85, 0xDC}, 0, 1, "T:21.85/47.43 C"},
        {"F second below 32", 'F', 30, 1, {0x3E, 0x80, 31}, 0, 0, "T 21.85/---- C"},
        {"F other sensor", 'F', 30, 5, {0, 0x0B, 0xE8}, 0, 1, "rOhm:2610.50 Om"},
        {"F resistance", 'F', 30, 1, {0x3E, 0x85, 0xDC}, 1, 1, "rOhm:2610.50 Om"},
        {"F raw 0", 'F', 30, 1, {0, 0x08, 0}, 0, 1, "Error of THRES\n"},
        {"E", 'E', 30, 1, {0, 0xE8, 0x03}, 0, 1, "T:21.85 Deg.C"},
        {"E colon off", 'E', 30, 1, {0, 0xE8, 0x03}, 0, 0, "T 21.85 Deg.C"},
        {"circuit 0", 'T', 30, 1, {0, 0xE8, 0x03}, 0, 1, "T:52.30 Deg.C"},
        {"E other sensor", 'E', 30, 7, {0, 0xE8, 0x03}, 0, 1, "rOhm:2610.50 Om"},
        {"E raw 0", 'E', 30, 1, {0, 0, 0}, 0, 1, "Error of THRES\n"},
        {"H", 'H', 30, 1, {0, 0, 120}, 0, 0, "H:32.97 %"},
        {"A", 'A', 30, 1, {0, 0x8E, 0x07}, 0, 1, "mA : 125.00"},
        {"V", 'V', 30, 1, {0, 114, 0}, 0, 1, "V :-40.25"},
        {"P older", 'P', 45, 1, {0, 0x8E, 0x07}, 0, 1, "T:125.00 Deg.C"},
        {"A resistance", 'A', 30, 1, {0, 0, 0}, 1, 1, "100 Ohm Nominal"},
        {"V resistance", 'V', 30, 1, {0, 0, 0}, 1, 1, "Input 1 MOhm"},
        {"P older resistance", 'P', 45, 1, {0, 0x8E, 0x07}, 1, 1, "T:125.00 Deg.C"},
        // The decoder families write their own texts, whatever the phase.
        {"G", 'G', 30, 1, {0, 0x03, 0xE8}, 0, 0, "T 21.68 Deg.C"},
        {"G resistance", 'G', 30, 1, {0, 0x03, 0xE8}, 1, 1, "rOhm 2609.52 Om"},
        {"P family", 'P', 55, 1, {0, 0x08, 0x9A}, 1, 1, "20.00 \xB0"
                                                         "C"},
        {"P family raw 0", 'P', 55, 2, {0, 0, 0}, 0, 1, "Sensor not connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Header h = MakeHeader(c.letter, c.version, c.sensor);
        SetScale(h, 0x80 | 25, 40, 0, 125, 0x01);  // -40.25 .. 125 for the scaled letters
        if (c.letter == 'H')
            SetScale(h, 0x0B, 0xB8, 0x1F, 0x40, 0);
        SetRaw(h, c.raw[0], c.raw[1], c.raw[2]);
        slot_.showResistance = c.showResistance;
        EXPECT_EQ(Reading(h, c.phase), c.text);
    }
}

TEST_F(CurrentReadingTest, FormatsPassThroughTheCatalogue)
{
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "conversions.lng";
    // A key is the English format itself, with the newline written as backslash n. A translation
    // has to keep %c and %.2f in the same order, because the colon and the temperature are passed
    // to it in that order.
    std::ofstream(file) << "\"T%c%.2f Deg.C\" \"Temp%c%.2f Grad\"\n\"Error of THRES\\n\" \"Fehler\"\n";
    ReadLanguageCatalogue(file.string());
    Header h = MakeHeader('E');
    SetRaw(h, 0, 0xE8, 0x03);
    EXPECT_EQ(Reading(h), "Temp:21.85 Grad");
    SetRaw(h, 0, 0, 0);
    EXPECT_EQ(Reading(h), "Fehler");
    // The loaded texts outlive this test, so the catalogue is read again from a path that does not
    // exist before other tests run.
    ReadLanguageCatalogue("/nonexistent/zkdlw.lng");
    std::filesystem::remove(file);
}

}  // namespace
