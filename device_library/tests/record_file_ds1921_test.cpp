/*
 * Checks the record made from a DS1921 file image: its raw bytes, reading time, grace periods,
 * samples, alarms and copies. Mission supplies samples whose values follow from their index,
 * BuildDS1921File turns the fields into a 2844-byte image, and MakeRecord hands that to the
 * factory. One test also builds the 2830-byte reader image from the same mission and compares the
 * two records index by index, so a change in how one of them decodes the mission shows up there.
 */
#include "record_file_ds1921.h"

#include <gtest/gtest.h>

#include "devices/ds1921_image.h"
#include "devices/record_file_images.h"
#include "record_test_support.h"

namespace {

using devices::BuildDS1921File;
using devices::DS1921FileFields;

// Samples of raw value 100 + k (variant 0x064: raw / 2 - 40 degrees).
DS1921FileFields Mission(unsigned samples, bool rollover = false)
{
    DS1921FileFields f;
    f.mission.rollover = rollover;
    // The cast keeps the low eight bits, so the values wrap: sample 155 is 255 and sample 156 is
    // 0.
    for (unsigned k = 0; k < samples; ++k)
        f.mission.samples.push_back(static_cast<unsigned char>(100 + k));
    return f;
}

TEST(DS1921File, FactoryMakesTheFileKind)
{
    DS1921FileFields f = Mission(1);
    f.mission.comment = "Cold room\n";
    const devices::Bytes image = BuildDS1921File(f);
    ASSERT_EQ(image.size(), 2844u);
    const RecordPtr r = MakeRecord(image);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetRawDataSize(), 2844);
    // GetRawData is given no length, so the buffer must already have the size that GetRawDataSize
    // reports.
    devices::Bytes copy(2844);
    EXPECT_TRUE(r->GetRawData(copy.data()));
    EXPECT_EQ(copy, image);
    // The newline stored after the comment is not part of the returned text.
    EXPECT_STREQ(r->GetComment(), "Cold room");
    EXPECT_EQ(r->GetTemperatureCapacity(), 2048.0f);
}

TEST(DS1921File, ReadingTimeReplacesValuesOutOfBounds)
{
    struct Case {
        std::array<unsigned char, 6> bytes;
        Moment expected;
    };
    // The bytes are plain binary, seconds first, with the year counted from 2000. A value beyond
    // its upper bound becomes 1, so year byte 200 gives year 1, not 2001. Hour 24 and month 0
    // count as within bounds and come back unchanged.
    const Case cases[] = {
        {{61, 30, 12, 15, 6, 12}, {2012, 6, 15, 12, 30, 1}},
        {{0, 0, 25, 1, 1, 12}, {2012, 1, 1, 1, 0, 0}},
        {{0, 0, 24, 1, 0, 12}, {2012, 0, 1, 24, 0, 0}},
        {{59, 59, 23, 32, 13, 200}, {1, 1, 1, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        DS1921FileFields f = Mission(0);
        f.readingTime = c.bytes;
        EXPECT_EQ(ReadingTime(*MakeRecord(BuildDS1921File(f))), c.expected);
    }
}

TEST(DS1921File, StoredGracePeriods)
{
    DS1921FileFields f = Mission(0);
    f.coldGrace = 0x001E;
    f.hotGrace = 0x003C;
    const RecordPtr r = MakeRecord(BuildDS1921File(f));
    int cold = 0, hot = 0, dry = 0, wet = 0;
    EXPECT_TRUE(r->GetColdGracePeriod(&cold) && r->GetHotGracePeriod(&hot));
    EXPECT_TRUE(r->GetDryGracePeriod(&dry) && r->GetWetGracePeriod(&wet));
    // The file stores two periods, and each serves two alarms: the cold one also answers for dry,
    // the hot one for wet.
    EXPECT_EQ((std::array{cold, hot, dry, wet}), (std::array{30, 60, 30, 60}));
}

TEST(DS1921File, SampleIndices)
{
    struct Case {
        unsigned samples;
        int index;
        float degrees;  // 0: not held
    };
    // Held samples are picked so that none reads 0 degrees, which raw value 80 would do: index 999
    // has raw value 75, or -2.5 degrees, and index 5000 becomes 904 with raw value 236, or 78
    // degrees. An index equal to the log size is not wrapped to sample 0.
    const Case cases[] = {
        {1000, 999, (100 + 999) % 256 / 2.0f - 40}, {1000, 1000, 0}, {1000, 1001, 0}, {1000, -1, 0},
        {1000, 5000, (100 + 904) % 256 / 2.0f - 40},  // an index beyond the log is taken modulo 2048
        {1000, 6000, 0},                              // 1904: beyond the samples taken
        {2048, 2048, 0},
    };
    for (const Case& c : cases) {
        const RecordPtr r = MakeRecord(BuildDS1921File(Mission(c.samples)));
        EXPECT_EQ(r->GetTemperature(c.index), c.degrees) << c.samples << ' ' << c.index;
    }
}

// The file holds the same DS1921 image as the reader record, so a mission read through the
// drive must give the readings and times it gives over the adaptor, with roll-over on or off.
TEST(DS1921File, ReadsAMissionAsTheReaderRecordDoes)
{
    struct Case {
        bool rollover;
        Moment first;  // the time of index 0: with roll-over off the mission's first sample
    };
    // With roll-over the log keeps the last 2048 of 3000 samples, so index 0 is sample 952. That
    // is 15 hours 52 minutes after 14:30, or 6:22 the next day.
    const Case cases[] = {{false, {2012, 5, 3, 14, 30, 0}}, {true, {2012, 5, 4, 6, 22, 0}}};
    for (const Case& c : cases) {
        DS1921FileFields f = Mission(3000, c.rollover);
        f.mission.sampleRateMinutes = 1;
        f.mission.missionStart = {2012, 5, 3, 14, 30, 0};
        const RecordPtr file = MakeRecord(BuildDS1921File(f));
        const RecordPtr adaptor = MakeRecord(devices::BuildDS1921ReaderImage(f.mission));
        ASSERT_EQ(file->GetRawDataSize(), 2844);
        ASSERT_EQ(adaptor->GetRawDataSize(), 2830);
        EXPECT_EQ(SampleTime(*file, 0), c.first);
        for (int index = 0; index < 2048; ++index) {
            ASSERT_EQ(file->GetTemperature(index), adaptor->GetTemperature(index)) << c.rollover << ' ' << index;
            ASSERT_EQ(SampleTime(*file, index), SampleTime(*adaptor, index)) << c.rollover << ' ' << index;
        }
    }
}

TEST(DS1921File, ColdAlarmAgainstTheReadersGracePeriod)
{
    DS1921FileFields f = Mission(0);
    f.mission.sampleRateMinutes = 10;
    f.mission.lowThreshold = 100;  // 10 degrees
    // The top raw value, 87.5 degrees, keeps the hot alarm out of the result, although both drives
    // have a hot grace of 0.
    f.mission.highThreshold = 255;
    f.mission.samples = {90, 90, 90, 90, 120, 120};  // four samples below: 40 minutes
    const devices::Bytes image = BuildDS1921File(f);
    GraceDrive thirty(30, 0);
    GraceDrive forty(40, 0);
    EXPECT_TRUE(MakeRecord(image)->IsAlarm(thirty.reader.get()));
    // Forty minutes below the threshold do not exceed a grace of forty, so the limit itself raises
    // no alarm.
    EXPECT_FALSE(MakeRecord(image)->IsAlarm(forty.reader.get()));
    EXPECT_EQ(MakeRecord(image)->GetAlarmFlags(thirty.reader.get()), 1);
}

TEST(DS1921File, CloneKeepsTheFileKind)
{
    DS1921FileFields f = Mission(3);
    f.coldGrace = 7;
    RecordPtr original = MakeRecord(BuildDS1921File(f));
    const RecordPtr clone(original->Clone());
    // The original is destroyed before the clone is asked, so a clone that still pointed into its
    // data would be caught.
    original.reset();
    int cold = 0;
    EXPECT_TRUE(clone->GetColdGracePeriod(&cold));
    EXPECT_EQ(cold, 7);
    EXPECT_EQ(clone->GetRawDataSize(), 2844);
    EXPECT_EQ(clone->GetTemperature(2), 102 / 2.0f - 40);
}

}  // namespace
