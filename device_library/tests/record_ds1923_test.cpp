/*
 * Checks how a DS1923 record turns the bytes of a logger file into humidity and temperature
 * readings, thresholds, times and alarm flags. Apart from the two curve tests at the top, a test
 * takes fields from Mission, changes some of them, has BuildDS1922File lay them out as an image
 * and questions the record that MakeRecord builds from it. The mission control byte decides which
 * channels are logged and how wide their samples are, so the log offsets used by the tests follow
 * from it.
 */
#include "record_ds1923.h"

#include <gtest/gtest.h>

#include "devices/record_file_images.h"
#include "record_test_support.h"

namespace {

using devices::BuildDS1922File;
using devices::DS1922FileFields;

constexpr float k7AHumidity = 46.72129f;  // code 0x7A, or 0x7A00, without calibration

// In missionControl, 0x01 logs temperature and 0x02 humidity, 0x04 and 0x08 make those samples 16
// bits wide, and 0x10 turns on roll-over. The log gets its full 8192 bytes here because the tests
// write into it by index, as far as byte 5125.
DS1922FileFields Mission(unsigned char missionControl, unsigned count)
{
    DS1922FileFields f;
    f.configuration = 0x20;
    f.missionControl = missionControl;
    f.sampleCount = count;
    f.log.assign(8192, 0);
    return f;
}

const std::array<unsigned char, 12> kHumidityCalibration = {80, 42, 81, 187, 127, 34, 127, 234, 174, 26, 172, 137};
const std::array<unsigned char, 8> kTemperatureCalibration = {132, 0, 132, 128, 62, 0, 61, 0};

TEST(DS1923Calibration, DatasheetHumidityCorrectionExample)
{
    // References 20, 60, 90 %RH read as 17.65, 56.41, 89.57.
    const ZKEL::ErrorCurve curve = ZKEL::ErrorCurve::Through(20, 17.65f - 20, 60, 56.41f - 60, 90, 89.57f - 90);
    // The curve describes the error, reading minus reference, and Correct subtracts it: about
    // -0.90 at 8.9, which gives 9.80.
    EXPECT_NEAR(curve.Correct(8.9f), 9.80f, 0.005f);
}

TEST(DS1923Calibration, CoefficientsFromTheCalibrationCodes)
{
    // The bytes form three pairs of 16-bit codes, reference then reading, high byte first. They
    // stand for about 20, 50 and 80 %RH read as 21, 50.5 and 79, so the curve passes through
    // errors of about +1, +0.5 and -1.
    const ZKEL::ErrorCurve curve = ZKEL::HumidityCurve(kHumidityCalibration.data());
    EXPECT_NEAR(curve.b, 0.0220929, 1e-7);
    EXPECT_NEAR(curve.a, -0.000554431, 1e-9);
    EXPECT_NEAR(curve.c, 0.780443, 1e-6);
}

TEST(DS1923Record, HumiditySamplesAndThresholdsAreCalibrated)
{
    for (const unsigned char missionControl : {0x0A, 0x02}) {  // 16-bit, 8-bit humidity only
        DS1922FileFields f = Mission(missionControl, 1);
        f.humidityCalibration = kHumidityCalibration;
        // The next byte stays zero, so both widths convert to 46.72129. The curve's error there is
        // about 0.6024, which leaves 46.1189.
        f.log[0] = 0x7A;
        f.humidityAlarms = 0x02;
        f.highHumidityThreshold = 0x7A;
        const RecordPtr r = MakeRecord(BuildDS1922File(f));
        EXPECT_NEAR(r->GetHumidity(0), 46.11890f, 1e-4) << int(missionControl);
        float percent = 0;
        EXPECT_TRUE(r->GetHighHumidityAlarm(&percent));
        EXPECT_EQ(percent, 47.0f);
        // Only the high alarm is switched on. The low one returns false but still overwrites
        // percent with the marker.
        EXPECT_FALSE(r->GetLowHumidityAlarm(&percent));
        EXPECT_EQ(percent, -100.0f);
    }
}

TEST(DS1923Record, TemperatureIsCalibratedAndRoundedThresholdsAreNot)
{
    DS1922FileFields f = Mission(0x05, 1);  // temperature, 16 bits
    f.temperatureCalibration = kTemperatureCalibration;
    // These two bytes repeat the calibration's first reading, 132 / 2 - 41 + 128 / 512 = 25.25
    // degrees, whose reference is 25.0. The curve takes off about 0.2527.
    f.log[0] = 132;
    f.log[1] = 128;
    f.temperatureAlarms = 0x03;
    f.lowThreshold = 120;
    f.highThreshold = 150;
    const RecordPtr r = MakeRecord(BuildDS1922File(f));
    EXPECT_EQ(r->GetTemperature(0), 25.0f);  // 24.99734 to two decimals
    float degrees = 0;
    EXPECT_TRUE(r->GetLowTemperatureAlarm(&degrees));
    // The plain conversion without the curve: 120 / 2 - 41 = 19, and likewise 150 / 2 - 41 = 34
    // for the high threshold.
    EXPECT_EQ(degrees, 19.0f);
    EXPECT_TRUE(r->GetHighTemperatureAlarm(&degrees));
    EXPECT_EQ(degrees, 34.0f);
    int low = 0, high = 0;
    EXPECT_TRUE(r->GetRangeLow(&low) && r->GetRangeHigh(&high));
    EXPECT_EQ(low, -20);
    EXPECT_EQ(high, 85);
}

// Each mission control byte places the channels differently in the log. Sample 1 of each logged
// channel is written where the layout puts it; blank calibration leaves the codes' own values.
TEST(DS1923Record, ChannelLayouts)
{
    struct Case {
        unsigned char missionControl;
        float temperatureCapacity, humidityCapacity;
        int channels;
        int temperatureAt;  // log byte of temperature sample 1, -1 when not logged
        int humidityAt;     // log byte of humidity sample 1
    };
    // Humidity starts where the temperature area ends. Channels of equal width get half the log
    // each; with mixed widths both hold 2560 samples. For 0x07 temperature fills 2560 * 2 = 5120
    // bytes, so humidity sample 1 is at 5121.
    const Case cases[] = {
        {0x00, 0, 0, 0, -1, -1},          {0x02, 0, 8192, 2, -1, 1},        {0x0A, 0, 4096, 2, -1, 2},
        {0x01, 8192, 0, 1, 1, -1},        {0x03, 4096, 4096, 3, 1, 4097},   {0x0B, 2560, 2560, 3, 1, 2562},
        {0x05, 4096, 0, 1, 2, -1},        {0x07, 2560, 2560, 3, 2, 5121},   {0x0F, 2048, 2048, 3, 2, 4098},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.missionControl));
        DS1922FileFields f = Mission(c.missionControl, 3);
        const bool temperature16 = c.missionControl & 0x04;
        if (c.temperatureAt >= 0) {
            f.log[c.temperatureAt] = 132;
            f.log[c.temperatureAt + 1] = temperature16 ? 128 : 0;
        }
        if (c.humidityAt >= 0)
            f.log[c.humidityAt] = 0x7A;
        const RecordPtr r = MakeRecord(BuildDS1922File(f));
        EXPECT_EQ(r->GetTemperatureCapacity(), c.temperatureCapacity);
        EXPECT_EQ(r->GetHumidityCapacity(), c.humidityCapacity);
        // The value is a set of bits, not a count: 1 for temperature, 2 for humidity, 3 for both.
        EXPECT_EQ(r->GetChannels(), c.channels);
        EXPECT_EQ(r->GetTemperature(1), c.temperatureAt < 0 ? -273.0f : temperature16 ? 25.25f : 25.0f);
        if (c.humidityAt < 0)
            EXPECT_EQ(r->GetHumidity(1), -100.0f);
        else
            EXPECT_NEAR(r->GetHumidity(1), k7AHumidity, 1e-4);
    }
}

TEST(DS1923Record, RolledOverChannelsStartAtTheOldestSample)
{
    // The five samples beyond the capacity of 2560 overwrote positions 0 to 4, so index 0 means
    // position 5, five one-minute steps after the start.
    DS1922FileFields f = Mission(0x17, 2560 + 5);  // 16-bit temperature, 8-bit humidity, roll-over
    f.sampleRate = 1;
    f.missionStamp = {0x00, 0x00, 0x00, 0x01, 0x01, 0x20};
    f.log[10] = 132;     // temperature at position 5
    f.log[5120 + 5] = 0x7A;  // humidity at position 5
    const RecordPtr r = MakeRecord(BuildDS1922File(f));
    EXPECT_EQ(r->GetTemperature(0), 25.0f);
    EXPECT_NEAR(r->GetHumidity(0), k7AHumidity, 1e-4);
    EXPECT_EQ(SampleTime(*r, 0), (Moment{2020, 1, 1, 0, 5, 0}));
}

TEST(DS1923Record, SamplesNotHeldAnswerTheMarkers)
{
    DS1922FileFields f = Mission(0x03, 4);
    // With this fill a stray read would give 20 degrees instead of the marker. Index 4096 equals
    // the capacity, so taking it modulo the log size would land on sample 0, which is held.
    f.log.assign(8192, 0x7A);
    const RecordPtr r = MakeRecord(BuildDS1922File(f));
    for (const int index : {-1, 4, 5, 4096}) {
        EXPECT_EQ(r->GetTemperature(index), -273.0f) << index;
        EXPECT_EQ(r->GetHumidity(index), -100.0f) << index;
    }
}

TEST(DS1923Record, HumidityOnlyMissionTestsNoTemperature)
{
    DS1922FileFields f = Mission(0x02, 6);
    f.sampleRate = 10;
    f.highSpeed = true;
    f.log.assign(8192, 0x40);  // about 10 %RH: 60 seconds below the dry threshold
    f.humidityAlarms = 0x01;
    f.lowHumidityThreshold = 0x7A;
    f.temperatureAlarms = 0x01;  // every temperature is the -273 marker: it must not count as cold
    f.lowThreshold = 100;
    const devices::Bytes image = BuildDS1922File(f);
    GraceDrive lenient(1, 1);  // dry grace 1 minute: not exceeded
    GraceDrive strict(0, 0);
    const RecordPtr r = MakeRecord(image);
    // A grace period has to be exceeded, not just reached, and six samples 10 seconds apart make
    // exactly one minute. Without grace the dry flag 4 must stand alone; a cold alarm would add 1.
    EXPECT_EQ(r->GetAlarmFlags(lenient.reader.get()), 0);
    EXPECT_EQ(r->GetAlarmFlags(strict.reader.get()), 4);
    EXPECT_TRUE(r->IsAlarm(strict.reader.get()));
}

TEST(DS1923Record, BlankHumidityCalibrationLeavesReadingsUncorrected)
{
    DS1922FileFields f = Mission(0x02, 1);
    // Zero codes make all three reference points the same, and no single parabola is fixed by
    // that.
    f.humidityCalibration.fill(0);
    f.log[0] = 0x7A;
    EXPECT_NEAR(MakeRecord(BuildDS1922File(f))->GetHumidity(0), k7AHumidity, 1e-4);
}

}  // namespace
