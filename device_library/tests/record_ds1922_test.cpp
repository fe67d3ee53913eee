/*
 * Checks the record made from a DS1922 file image of 8860 bytes. A helper sets up a mission from
 * the configuration byte, the mission control byte and the sample count; each test adjusts further
 * fields, builds the file and compares what the record answers. Covered are sample conversion and
 * calibration, limits and ranges, roll-over order, index bounds, clock and reading times, alarms
 * and clones.
 */
#include "record_ds1922.h"

#include <cmath>
#include <gtest/gtest.h>

#include "devices/record_file_images.h"
#include "record_test_support.h"

namespace {

using devices::BuildDS1922File;
using devices::DS1922FileFields;

DS1922FileFields Mission(unsigned char configuration, unsigned char missionControl, unsigned count)
{
    DS1922FileFields f;
    f.configuration = configuration;
    f.missionControl = missionControl;
    f.sampleCount = count;
    // The log is filled to its full 8192 bytes, so tests can set any single position, such as 808,
    // without resizing it.
    f.log.assign(8192, 0);
    return f;
}

TEST(DS1922Conversion, DatasheetCodes)
{
    struct Case {
        unsigned char configuration;
        unsigned char missionControl;
        unsigned char hi, lo;
        float degrees;
    };
    // 8-bit code 0x54 on the L and the E kind; a 16-bit E sample is not calibrated.
    for (const Case c : {Case{0x40, 0x01, 0x54, 0, 1.0f}, Case{0x80, 0x01, 0x54, 0, 56.0f},
                         Case{0x80, 0x05, 0x17, 0x60, 25.6875f}, Case{0x60, 0x01, 100, 0, 49.0f},
                         Case{0x80, 0x05, 0x20, 0x80, 30.25f}}) {
        DS1922FileFields f = Mission(c.configuration, c.missionControl, 1);
        f.log[0] = c.hi;
        f.log[1] = c.lo;
        const RecordPtr r = MakeRecord(BuildDS1922File(f));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetTemperature(0), c.degrees) << std::hex << int(c.configuration) << ' ' << int(c.hi);
    }
}

TEST(DS1922Calibration, DatasheetCorrectionExample)
{
    // The curve describes the sensor's error, which Correct subtracts: at 22.5 degrees the error
    // is about -0.147275, so the result is 22.647275.
    const ZKEL::ErrorCurve curve = ZKEL::TemperatureCurve(60, -10.1297f, -10.0625f, 24.6483f, 24.5f);
    EXPECT_NEAR(curve.b, -0.008741, 1e-6);
    EXPECT_NEAR(curve.a, 0.000175, 1e-6);
    EXPECT_NEAR(curve.c, -0.039332, 1e-6);
    EXPECT_NEAR(curve.Correct(22.5f), 22.647275, 1e-5);
}

TEST(DS1922Calibration, CoefficientsFromTheImageCorrect16BitSamplesOnly)
{
    DS1922FileFields f = Mission(0x40, 0x05, 2);
    f.temperatureCalibration = {132, 0, 132, 128, 62, 0, 61, 0};  // Tr2 25, Tc2 25.25, Tr3 -10, Tc3 -10.5
    f.log[0] = 132;
    f.log[1] = 128;
    // The sample 132, 128 reads as 25.25, the same as the sensor's own value at the 25 degree
    // reference, so the correction brings it back close to 25.
    RecordPtr r = MakeRecord(BuildDS1922File(f));
    EXPECT_NEAR(r->GetTemperature(0), 24.99734f, 1e-5);

    f.missionControl = 0x01;  // the same code as an 8-bit sample stays as it is
    r = MakeRecord(BuildDS1922File(f));
    EXPECT_EQ(r->GetTemperature(0), 25.0f);
}

TEST(DS1922Calibration, BlankCalibrationLeavesSamplesUncorrected)
{
    // With all eight bytes alike the two reference points coincide and describe no curve, so the
    // reading must stay at 25.25.
    for (const unsigned char blank : {0x00, 0xFF}) {
        DS1922FileFields f = Mission(0x40, 0x05, 1);
        f.temperatureCalibration.fill(blank);
        f.log[0] = 132;
        f.log[1] = 128;
        const RecordPtr r = MakeRecord(BuildDS1922File(f));
        EXPECT_EQ(r->GetTemperature(0), 25.25f) << int(blank);
    }
}

TEST(DS1922Record, VariantThresholdsAndRanges)
{
    struct Case {
        unsigned char configuration;
        float high;
        int rangeLow, rangeHigh;
    };
    for (const Case c : {Case{0x40, 34, -40, 85}, Case{0x60, 74, 0, 125}, Case{0x80, 89, 15, 140}}) {
        DS1922FileFields f = Mission(c.configuration, 0x01, 0);
        f.temperatureAlarms = 0x02;  // high only
        // Code 150 is 75 degrees before the offset of the kind: -41, -1 or +14 gives 34, 74 or 89.
        f.highThreshold = 150;
        f.lowThreshold = 10;
        const RecordPtr r = MakeRecord(BuildDS1922File(f));
        float degrees = 0;
        EXPECT_TRUE(r->GetHighTemperatureAlarm(&degrees));
        EXPECT_EQ(degrees, c.high);
        // The disabled low limit answers false and overwrites the earlier value with the -273
        // marker; humidity uses -100.
        EXPECT_FALSE(r->GetLowTemperatureAlarm(&degrees));
        EXPECT_EQ(degrees, -273.0f);
        EXPECT_FALSE(r->GetHighHumidityAlarm(&degrees));
        EXPECT_EQ(degrees, -100.0f);
        int low = 0, high = 0;
        EXPECT_TRUE(r->GetRangeLow(&low) && r->GetRangeHigh(&high));
        EXPECT_EQ(low, c.rangeLow);
        EXPECT_EQ(high, c.rangeHigh);
        EXPECT_EQ(r->GetDeviceVariant(), c.configuration);
        EXPECT_EQ(r->GetHumidity(0), -1.0f);
    }
}

TEST(DS1922Record, UnknownConfigurationMakesNoRecord)
{
    // The file has the right size but its configuration byte names no supported kind, so the
    // factory returns null.
    EXPECT_FALSE(MakeRecord(BuildDS1922File(Mission(0x00, 0x01, 0))));
}

TEST(DS1922Record, SampleIntervalHonoursHighSpeed)
{
    DS1922FileFields f = Mission(0x40, 0x01, 0);
    // The same rate of 10 means minutes in normal mode, 600 seconds, and plain seconds in
    // high-speed mode.
    f.sampleRate = 10;
    EXPECT_EQ(MakeRecord(BuildDS1922File(f))->GetSampleInterval(), 600);
    f.highSpeed = true;
    EXPECT_EQ(MakeRecord(BuildDS1922File(f))->GetSampleInterval(), 10);
}

TEST(DS1922Record, RolledOverLogStartsAtOldestSurvivingSample)
{
    DS1922FileFields f = Mission(0x40, 0x11, 9000);  // 8-bit, roll-over
    f.clock = {0x00, 0x00, 0x00, 0x01, 0x01, 0x20};
    f.missionStamp = {0x00, 0x00, 0x00, 0x01, 0x01, 0x20};  // 2020-01-01 00:00:00
    // Of 9000 samples the first 808 are overwritten. Index 0 is position 808, 100 / 2 - 41 = 9
    // degrees, and index 8191 wraps to 8999 - 8192 = 807, 120 / 2 - 41 = 19 degrees.
    f.log[808] = 100;
    f.log[807] = 120;
    const RecordPtr r = MakeRecord(BuildDS1922File(f));
    EXPECT_EQ(r->GetTemperatureCapacity(), 8192.0f);
    EXPECT_TRUE(r->IsRollover());
    EXPECT_EQ(r->GetTemperature(0), 9.0f);      // position 808
    EXPECT_EQ(r->GetTemperature(8191), 19.0f);  // the newest, position 807
    // Sample 0 is sample 808 of the mission, 808 minutes after the start.
    EXPECT_EQ(SampleTime(*r, 0), (Moment{2020, 1, 1, 13, 28, 0}));
}

TEST(DS1922Record, IndicesOutsideTheHeldSamplesAnswerTheMarker)
{
    struct Case {
        unsigned char missionControl;
        unsigned count;
        int index;
    };
    for (const Case c : {Case{0x01, 10, -1}, Case{0x01, 10, 10}, Case{0x01, 10, 11},
                         Case{0x05, 4096, 4096}, Case{0x01, 8192, 8192}, Case{0x05, 0xFFFFFF, 4096},
                         Case{0x00, 10, 0}}) {
        DS1922FileFields f = Mission(0x40, c.missionControl, c.count);
        // Filled with 0xFF, the log would give a real temperature if it were read, so only a
        // refused index can answer -273. The rows cover a negative index, the count, the 8-bit and
        // 16-bit capacities, and a mission that logs no channel.
        f.log.assign(8192, 0xFF);
        const RecordPtr r = MakeRecord(BuildDS1922File(f));
        EXPECT_EQ(r->GetTemperature(c.index), -273.0f) << int(c.missionControl) << ' ' << c.count << ' ' << c.index;
    }
}

TEST(DS1922Record, NothingLoggedHasNoChannelAndTheSmallerCapacity)
{
    const RecordPtr r = MakeRecord(BuildDS1922File(Mission(0x40, 0x00, 5)));
    EXPECT_EQ(r->GetChannels(), 0);
    EXPECT_EQ(r->GetTemperatureCapacity(), 4096.0f);
    EXPECT_EQ(r->GetHumidityCapacity(), 0.0f);
}

TEST(DS1922Record, ClockRegistersDecode)
{
    struct Case {
        unsigned char hours, month, year;
        int hour, monthNumber, yearNumber;
    };
    // Here a set top bit in the month byte means 21xx, the reverse of the DS1921 record: 0x86 with
    // year 0x11 is June 2111.
    for (const Case c : {Case{0x52, 0x06, 0x11, 0, 6, 2011}, Case{0x72, 0x06, 0x11, 12, 6, 2011},
                         Case{0x61, 0x86, 0x11, 13, 6, 2111}, Case{0x23, 0x12, 0x99, 23, 12, 2099}}) {
        DS1922FileFields f = Mission(0x40, 0x01, 0);
        f.clock = {0x59, 0x07, c.hours, 0x31, c.month, c.year};
        const RecordPtr r = MakeRecord(BuildDS1922File(f));
        EXPECT_EQ(LoggerTime(*r), (Moment{c.yearNumber, c.monthNumber, 31, c.hour, 7, 59}));
    }
}

TEST(DS1922Record, MissionWithoutTimeStampStartsAtTheDeviceClock)
{
    DS1922FileFields f = Mission(0x40, 0x01, 2);
    // The start keeps the clock's seconds, 08:30:15, while the DS1921 record moves on to the next
    // whole minute. Index 2 equals the count and still has a time, 20 seconds later.
    f.clock = {0x15, 0x30, 0x08, 0x12, 0x06, 0x11};
    f.sampleRate = 10;
    f.highSpeed = true;
    const RecordPtr r = MakeRecord(BuildDS1922File(f));
    EXPECT_EQ(SampleTime(*r, 0), (Moment{2011, 6, 12, 8, 30, 15}));
    EXPECT_EQ(SampleTime(*r, 2), (Moment{2011, 6, 12, 8, 30, 35}));
    EXPECT_EQ(SampleTime(*r, 3), (Moment{}));  // beyond the samples taken
}

TEST(DS1922Record, ReadingTimeReplacesValuesOutOfBounds)
{
    DS1922FileFields f = Mission(0x40, 0x01, 0);
    // The fields run from seconds to year, and a value above its bound becomes 1: second 61, day
    // 40 and month 13 do, while hour 24 is still accepted. Zero passes for day and month.
    f.readingTime = {61, 5, 24, 40, 13, 12};
    EXPECT_EQ(ReadingTime(*MakeRecord(BuildDS1922File(f))), (Moment{2012, 1, 1, 24, 5, 1}));
    f.readingTime = {0, 0, 25, 0, 0, 200};  // year 2200 lies in the future
    EXPECT_EQ(ReadingTime(*MakeRecord(BuildDS1922File(f))), (Moment{1, 0, 0, 1, 0, 0}));
}

TEST(DS1922Record, StoredGracePeriodsSerialAndComment)
{
    DS1922FileFields f = Mission(0x40, 0x01, 0);
    // The file stores only two grace periods; dry repeats the cold one and wet the hot one. The
    // serial bytes are stored lowest first, so the text shows them in reverse.
    f.coldGrace = 30;
    f.hotGrace = 60;
    f.serial = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    f.comment = "Freezer 3\nShelf A\n";
    const RecordPtr r = MakeRecord(BuildDS1922File(f));
    int cold = 0, hot = 0, dry = 0, wet = 0;
    EXPECT_TRUE(r->GetColdGracePeriod(&cold) && r->GetHotGracePeriod(&hot));
    EXPECT_TRUE(r->GetDryGracePeriod(&dry) && r->GetWetGracePeriod(&wet));
    EXPECT_EQ(cold, 30);
    EXPECT_EQ(dry, 30);
    EXPECT_EQ(hot, 60);
    EXPECT_EQ(wet, 60);
    EXPECT_STREQ(r->GetSerialNumber(), "060504030201");
    EXPECT_STREQ(r->GetComment(), "Freezer 3");
    EXPECT_STREQ(r->GetCommentLine(1), "Shelf A");
    EXPECT_EQ(r->GetRawDataSize(), 8860);
}

TEST(DS1922Record, ColdTimeAgainstTheReadersGracePeriod)
{
    DS1922FileFields f = Mission(0x40, 0x01, 7);
    f.sampleRate = 10;
    f.highSpeed = true;
    f.temperatureAlarms = 0x01;  // low only
    f.lowThreshold = 100;        // 9 degrees
    // Code 0 is -41 degrees, which each sample exceeds, so testing this limit although it is
    // disabled would add the hot flag.
    f.highThreshold = 0;         // would be exceeded, but is not enabled
    for (int i = 0; i < 7; ++i)
        f.log[i] = 90;  // 4 degrees: 70 seconds below
    const devices::Bytes image = BuildDS1922File(f);
    GraceDrive oneMinute(1, 0);
    GraceDrive twoMinutes(2, 0);
    const RecordPtr r = MakeRecord(image);
    EXPECT_EQ(r->GetAlarmFlags(oneMinute.reader.get()), 1);
    EXPECT_EQ(r->GetAlarmFlags(twoMinutes.reader.get()), 0);
    // The one-minute reader must be asked first: its true is kept, although the two-minute reader
    // has no flags of its own.
    EXPECT_TRUE(r->IsAlarm(oneMinute.reader.get()));
    EXPECT_TRUE(r->IsAlarm(twoMinutes.reader.get()));  // the first answer is kept
}

TEST(DS1922Record, CloneOutlivesTheOriginal)
{
    DS1922FileFields f = Mission(0x60, 0x01, 1);
    f.log[0] = 100;
    RecordPtr original = MakeRecord(BuildDS1922File(f));
    const RecordPtr clone(original->Clone());
    // The original ends before the clone is read, so the clone needs its own log and serial text.
    original.reset();
    EXPECT_EQ(clone->GetTemperature(0), 49.0f);
    EXPECT_STREQ(clone->GetSerialNumber(), "060504030201");
}

}  // namespace
