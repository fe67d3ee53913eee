/*
 * Checks the record made from a 2830-byte DS1921 reader image, through the public factory and
 * record interface. Tests describe a mission in a field structure, have it built into an image,
 * and compare what the record answers: conversions, clock and sample times, roll-over order,
 * alarms, comments and clones. The helpers own the records and gather the separate time outputs
 * into one comparable value. The time zone is set to UTC during static initialisation, before the
 * tests run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "devices/ds1921_image.h"
#include "fake_reader.h"
#include "libkalv.h"

using ZKEL::KalveroR;
using ZKEL::KalveroRRecord;
using devices::DS1921Fields;

namespace {

// Sample times are local calendar times; pin the zone so that the expected dates hold.
const bool kUtc = [] {
    // The variable alone is not enough once the C library has read the zone; tzset makes it read
    // TZ again.
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
}();

// Records are ended through their own Destroy, not by delete, so each smart pointer in these tests
// needs this deleter. It is not run for a null pointer, which the factory may return.
struct RecordDeleter {
    void operator()(KalveroRRecord* r) const { r->Destroy(); }
};
using Record = std::unique_ptr<KalveroRRecord, RecordDeleter>;

// The factory takes the length as a float; an image size of 2830 is represented exactly, so the
// cast loses nothing.
Record Make(const std::vector<unsigned char>& image)
{
    return Record(ZKELCreateKalveroRRecord(image.data(), static_cast<float>(image.size())));
}

Record Make(const DS1921Fields& fields) { return Make(devices::BuildDS1921ReaderImage(fields)); }

struct Time {
    int year, month, day, hour, minute, second;
    bool operator==(const Time&) const = default;
};

// GoogleTest finds this operator through the type's namespace and prints both times in readable
// form when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Time& t)
{
    return os << t.year << '-' << t.month << '-' << t.day << ' ' << t.hour << ':' << t.minute << ':'
              << t.second;
}

Time SampleTime(KalveroRRecord& r, unsigned index)
{
    // Starting from zeros gives refused indices a definite result: a call that supplies no time
    // compares equal to Time{}.
    Time t{};
    r.GetSampleTime(&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, index);
    return t;
}

Time LoggerTime(KalveroRRecord& r)
{
    Time t{};
    r.GetLoggerTime(&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    return t;
}

DS1921Fields WithVariant(unsigned code)
{
    DS1921Fields f;
    // The variant is the top 12 bits of the 48-bit serial number: 0x4F2 gives 4F2000001234. The
    // cast must come before the shift, because shifting a 32-bit value by 36 is undefined.
    f.serial = static_cast<std::uint64_t>(code) << 36 | 0x1234;
    return f;
}

}  // namespace

TEST(RecordFactory, TheTruncatedLengthNamesTheKind)
{
    // 9000 bytes cover both lengths that name a kind, 2830 and 8860, so the calls below stay
    // inside the buffer whichever kind is chosen.
    const std::vector<unsigned char> image(9000, 0);
    struct Case {
        float length;
        bool record;
    } cases[] = {
        {2830.0f, true}, {2830.7f, true}, {2829.0f, true}, {2828.9f, false}, {2831.0f, false},
        {2845.0f, false}, {0.0f, false}, {-2830.0f, false}, {1e30f, false}, {NAN, false},
        {INFINITY, false},
    };
    // 2830.7 truncates to 2830 and is accepted, while 2828.9 becomes 2828 and is refused. NAN,
    // INFINITY and 1e30 have no integer value to truncate to, so they must be refused without a
    // plain cast. A length of 2829 still reports a raw size of 2830.
    for (const Case& c : cases) {
        Record r(ZKELCreateKalveroRRecord(image.data(), c.length));
        EXPECT_EQ(c.record, r != nullptr) << c.length;
        if (r) {
            EXPECT_EQ(2830, r->GetRawDataSize());
        }
    }
    EXPECT_EQ(nullptr, ZKELCreateKalveroRRecord(nullptr, 2830.0f));
    EXPECT_EQ(nullptr, ZKELCreateKalveroRRecord(image.data(), 8860.0f)) << "configuration byte 0";
}

TEST(DS1921Record, ShortImageIsCopiedAsGivenWithBaseYearZero)
{
    // Only 2829 bytes exist behind the pointer: the record must not read a 2830th.
    DS1921Fields f;
    f.baseYear = 12;
    const std::vector<unsigned char> full = devices::BuildDS1921ReaderImage(f);
    // A heap block of exactly 2829 bytes lets a memory checker notice a read of one byte too many.
    // It is freed before the record is used, so the record must hold its own copy.
    auto* shortImage = new unsigned char[2829];
    std::copy_n(full.begin(), 2829, shortImage);
    Record r(ZKELCreateKalveroRRecord(shortImage, 2829.0f));
    delete[] shortImage;
    ASSERT_TRUE(r);
    // The 0xEE fill shows that the last byte is really written as 0 and not just left alone.
    std::vector<unsigned char> copy(2830, 0xEE);
    EXPECT_TRUE(r->GetRawData(copy.data()));
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + 2829, copy.begin()));
    EXPECT_EQ(0, copy[2829]);
}

TEST(DS1921Record, ConvertsRawBytesAsTheDatasheetGivesPerVariant)
{
    // Datasheet figures: G (halves from -40 °C), H (eighths from +14.5 °C), Z (eighths from -5.5 °C).
    struct Case {
        unsigned variant;
        unsigned char raw;
        float degrees;
        int rangeLow, rangeHigh;
    } cases[] = {
        {0x064, 0x7E, 23.0f, -40, 85},   {0x064, 0x00, -40.0f, -40, 85},  {0x064, 0xFA, 85.0f, -40, 85},
        {0x123, 0xFF, 87.5f, -40, 85},   {0x34C, 0x7E, 23.0f, -10, 85},   {0x254, 0x51, 0.5f, -20, 85},
        {0x15C, 0x4F, -0.5f, -30, 85},   {0x4F2, 0x00, 14.5f, 15, 46},    {0x4F2, 0x04, 15.0f, 15, 46},
        {0x4F2, 0xFF, 46.375f, 15, 46},  {0x4F2, 0x45, 23.125f, 15, 46},  {0x3B2, 0x00, -5.5f, -5, 26},
        {0x3B2, 0x2C, 0.0f, -5, 26},     {0x3B2, 0x2D, 0.125f, -5, 26},   {0x3B2, 0xFF, 26.375f, -5, 26},
    };
    for (const Case& c : cases) {
        // The same raw byte serves as sample and as both thresholds, so one row checks three
        // conversions. For 0x4F2, raw 0x45 is 69 / 8 + 14.5 = 23.125. Halves and eighths are exact
        // in binary, which is why plain equality works.
        DS1921Fields f = WithVariant(c.variant);
        f.samples = {c.raw};
        f.lowThreshold = c.raw;
        f.highThreshold = c.raw;
        Record r = Make(f);
        float low = 0, high = 0;
        int rangeLow = 0, rangeHigh = 0;
        EXPECT_EQ(static_cast<float>(c.variant), r->GetDeviceVariant());
        EXPECT_EQ(c.degrees, r->GetTemperature(0)) << std::hex << c.variant << " raw " << +c.raw;
        EXPECT_TRUE(r->GetLowTemperatureAlarm(&low));
        EXPECT_TRUE(r->GetHighTemperatureAlarm(&high));
        EXPECT_EQ(c.degrees, low);
        EXPECT_EQ(c.degrees, high);
        EXPECT_TRUE(r->GetRangeLow(&rangeLow));
        EXPECT_TRUE(r->GetRangeHigh(&rangeHigh));
        // The range is reported by variant and does not clamp readings: raw 0xFF on 0x123 gives
        // 87.5 although the range ends at 85.
        EXPECT_EQ(c.rangeLow, rangeLow);
        EXPECT_EQ(c.rangeHigh, rangeHigh);
    }
}

TEST(DS1921Record, AnswersItsFixedFields)
{
    DS1921Fields f;
    f.serial = 0x060504030201;
    f.sampleRateMinutes = 15;
    // Three different bytes reveal a wrong byte order. The value is also far above the 2048
    // samples the log holds, so the count must be reported uncapped.
    f.sampleCount = 0x123456;
    f.startDelayMinutes = 0x0102;
    f.rollover = true;
    Record r = Make(f);
    EXPECT_STREQ("060504030201", r->GetSerialNumber());
    EXPECT_EQ(0x060, r->GetDeviceVariant());
    EXPECT_EQ(0x21, r->GetFamilyCode());
    EXPECT_EQ(900, r->GetSampleInterval());
    EXPECT_EQ(0x123456u, r->GetSampleCount());
    EXPECT_EQ(0x0102u, r->GetStartDelay());
    EXPECT_TRUE(r->IsRollover());
    EXPECT_EQ(1, r->GetChannels());
    EXPECT_EQ(2048.0f, r->GetTemperatureCapacity());
    EXPECT_EQ(0.0f, r->GetHumidityCapacity());
    EXPECT_EQ(-1.0f, r->GetHumidity(0));

    // A getter that answers false still writes its output: -100 for humidity limits and, further
    // down, 0 for grace periods. The start values 0 and 99 make that visible.
    float percent = 0;
    EXPECT_FALSE(r->GetLowHumidityAlarm(&percent));
    EXPECT_EQ(-100.0f, percent);
    EXPECT_FALSE(r->GetHighHumidityAlarm(&percent));
    EXPECT_EQ(-100.0f, percent);
    using Grace = bool (KalveroRRecord::*)(int*);
    for (Grace grace : {&KalveroRRecord::GetColdGracePeriod, &KalveroRRecord::GetHotGracePeriod,
                        &KalveroRRecord::GetDryGracePeriod, &KalveroRRecord::GetWetGracePeriod}) {
        int minutes = 99;
        EXPECT_FALSE(((*r).*grace)(&minutes));
        EXPECT_EQ(0, minutes);
    }
}

TEST(DS1921Record, DecodesTheLoggerClockRegisters)
{
    struct Case {
        unsigned char hours, month, year;
        int expectedHour, expectedYear;
    } cases[] = {
        {0x52, 0x86, 0x12, 0, 2012},   // 12-hour mode, 12 AM
        {0x72, 0x86, 0x12, 12, 2012},  // 12-hour mode, 12 PM
        {0x61, 0x86, 0x12, 13, 2012},  // 12-hour mode, 1 PM
        {0x51, 0x86, 0x12, 11, 2012},  // 12-hour mode, 11 AM
        {0x23, 0x86, 0x12, 23, 2012},  // 24-hour mode
        {0x00, 0x06, 0x12, 0, 2112},   // century bit clear
    };
    // Registers are binary-coded decimal, so 0x59 is 59 seconds. In the hour byte, 0x40 marks
    // 12-hour mode and 0x20 the afternoon: 0x61 is 1 PM, hour 13. A set top bit in the month byte
    // means 20xx, a clear one 21xx. The 31st of June comes back unchanged, so the date is not
    // normalised.
    for (const Case& c : cases) {
        std::vector<unsigned char> image = devices::BuildDS1921ReaderImage({});
        image[8] = 0x59;
        image[9] = 0x07;
        image[10] = c.hours;
        image[12] = 0x31;
        image[13] = c.month;
        image[14] = c.year;
        EXPECT_EQ((Time{c.expectedYear, 6, 31, c.expectedHour, 7, 59}), LoggerTime(*Make(image)))
            << std::hex << "hours " << +c.hours << " month " << +c.month;
    }
}

TEST(DS1921Record, ReadingTimeIsTheReaderStampWithItsBaseYear)
{
    DS1921Fields f;
    f.readingTime = {2014, 8, 15, 13, 45, 30};
    f.baseYear = 12;
    Time t{};
    Make(f)->GetReadingTime(&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    EXPECT_EQ((Time{2014, 8, 15, 13, 45, 30}), t);
}

TEST(DS1921Record, MissionStartWithoutTimeStampIsTheNextWholeMinuteOfTheClock)
{
    DS1921Fields f;
    f.missionStamped = false;
    // Twenty seconds before the new year, rounding up to the next minute has to carry through
    // every field up to the year. The 12-hour setting makes the same test cover an evening hour in
    // that format.
    f.clock = {2012, 12, 31, 23, 59, 40};
    f.clock12Hour = true;
    f.sampleCount = 5;
    f.sampleRateMinutes = 5;
    Record r = Make(f);
    EXPECT_EQ((Time{2013, 1, 1, 0, 0, 0}), SampleTime(*r, 0));
    EXPECT_EQ((Time{2013, 1, 1, 0, 5, 0}), SampleTime(*r, 1));
}

TEST(DS1921Record, RollOverPutsTheOldestSurvivingSampleFirst)
{
    DS1921Fields f;
    f.missionStart = {2012, 5, 3, 14, 30, 0};
    f.sampleRateMinutes = 1;
    // 251 does not divide 2048, so samples one log length apart differ: sample 0 has value 0 and
    // sample 2048 has 40. A mix-up between overwritten and surviving samples therefore shows.
    for (int k = 0; k < 3000; ++k)
        f.samples.push_back(static_cast<unsigned char>(k % 251));
    f.rollover = true;
    Record rolled = Make(f);
    // 3000 samples in a 2048-byte log: sample 952 is the oldest left, at position 952.
    EXPECT_EQ(952 % 251 / 2.0f - 40, rolled->GetTemperature(0));
    // Index i stands for sample 952 + i at position (952 + i) % 2048. Index 1095 is position 2047,
    // index 1096 wraps to position 0, and index 2047 ends at position 951.
    EXPECT_EQ(2047 % 251 / 2.0f - 40, rolled->GetTemperature(1095));   // last before the wrap
    EXPECT_EQ(2048 % 251 / 2.0f - 40, rolled->GetTemperature(1096));   // first after the wrap
    EXPECT_EQ(2999 % 251 / 2.0f - 40, rolled->GetTemperature(2047));   // newest
    EXPECT_EQ((Time{2012, 5, 4, 6, 22, 0}), SampleTime(*rolled, 0)) << "start + 952 minutes";
    EXPECT_EQ((Time{2012, 5, 4, 6, 23, 0}), SampleTime(*rolled, 1));
    EXPECT_EQ((Time{2012, 5, 4, 6, 23, 0}), SampleTime(*rolled, 2049)) << "2049 reads as 1";
    EXPECT_EQ((Time{2012, 5, 5, 16, 29, 0}), SampleTime(*rolled, 2047));  // sample 2999

    // Without roll-over the log is read from position 0 and dated from the mission's first
    // sample, whatever the counter says: each reading keeps its own time.
    f.rollover = false;
    // The image was still filled with all 3000 samples, so position 0 holds sample 2048, value 40,
    // which is -20 degrees. Without the roll-over flag the record does not reorder it.
    Record stopped = Make(f);
    EXPECT_EQ(2048 % 251 / 2.0f - 40, stopped->GetTemperature(0)) << "position 0 as it stands";
    EXPECT_EQ((Time{2012, 5, 3, 14, 30, 0}), SampleTime(*stopped, 0)) << "the mission start";
    EXPECT_EQ((Time{2012, 5, 5, 0, 37, 0}), SampleTime(*stopped, 2047)) << "start + 2047 minutes";
}

TEST(DS1921Record, SampleTimesWithinTheCount)
{
    DS1921Fields f;
    f.missionStart = {2012, 5, 3, 14, 30, 0};
    f.sampleRateMinutes = 10;
    f.samples = {1, 2, 3};
    Record r = Make(f);
    EXPECT_EQ((Time{2012, 5, 3, 14, 30, 0}), SampleTime(*r, 0));
    EXPECT_EQ((Time{2012, 5, 3, 14, 50, 0}), SampleTime(*r, 2));
    // Times are accepted up to and including the count, here 3 x 10 minutes after the start; index
    // 4 leaves all fields zero. With an empty mission, index 0 equals the count and gives the
    // start.
    EXPECT_EQ((Time{2012, 5, 3, 15, 0, 0}), SampleTime(*r, 3)) << "the count itself still has a time";
    EXPECT_EQ((Time{}), SampleTime(*r, 4));

    f.samples.clear();
    EXPECT_EQ((Time{2012, 5, 3, 14, 30, 0}), SampleTime(*Make(f), 0)) << "no samples: the start";

    // The largest mission the counter allows must not overflow the minute arithmetic.
    f.sampleCount = 0xFFFFFF;
    f.sampleRateMinutes = 255;
    EXPECT_NE(0, SampleTime(*Make(f), 2048).year);
}

TEST(DS1921Record, TemperatureOutsideTheLogIsNotHeld)
{
    DS1921Fields f;
    f.samples.assign(2048, 0x7E);
    // Both reading orders are tried, because adding a roll-over offset to INT_MAX before the range
    // check would overflow.
    for (bool rollover : {false, true}) {
        f.rollover = rollover;
        Record r = Make(f);
        for (int index : {-1, INT_MIN, 2048, 5000, INT_MAX})
            EXPECT_EQ(-273.0f, r->GetTemperature(index)) << index;
        EXPECT_EQ(23.0f, r->GetTemperature(2047));
    }
}

TEST(DS1921Record, AlarmNeedsMoreTimeBeyondAThresholdThanTheGracePeriod)
{
    // Interval 10 minutes; thresholds 0 °C and 25 °C (raw 80 and 130).
    struct Case {
        std::vector<unsigned char> samples;
        int cold, hot;
        int flags;
    } cases[] = {
        {{79, 79, 79, 79}, 30, 30, 1},       // 40 minutes cold
        {{79, 79, 79}, 30, 30, 0},           // exactly the grace period
        {{80, 80, 80, 80}, 0, 0, 0},         // at the threshold is not beyond it
        {{131, 131, 131, 79}, 20, 20, 2},    // 30 minutes hot, 10 cold
        {{131, 79, 131, 79}, 10, 10, 3},     // 20 each
        {{}, 0, 0, 0},                       // no samples
    };
    // Time adds up over all samples and need not be continuous: in 131, 79, 131, 79 each side
    // collects 20 minutes against a grace of 10, giving cold (1) plus hot (2). A new record per
    // row is needed because IsAlarm remembers its answer.
    for (const Case& c : cases) {
        DS1921Fields f;
        f.sampleRateMinutes = 10;
        f.lowThreshold = 80;
        f.highThreshold = 130;
        f.samples = c.samples;
        Record r = Make(f);
        GraceReader reader(c.cold, c.hot);
        EXPECT_EQ(c.flags, r->GetAlarmFlags(&reader)) << c.samples.size() << " samples";
        EXPECT_EQ(c.flags != 0, r->IsAlarm(&reader));
    }
}

TEST(DS1921Record, AlarmTestsAtMostTheLogAndAsksTheReader)
{
    DS1921Fields f;
    f.sampleRateMinutes = 1;
    f.lowThreshold = 100;
    f.samples.assign(5000, 0);  // every sample cold
    f.rollover = true;
    Record r = Make(f);
    // Only the 2048 samples in the log count. Were all 5000 counted, the second reader would
    // report an alarm too.
    GraceReader justBelow(2047, 0), exactly(2048, 0);
    EXPECT_EQ(1, r->GetAlarmFlags(&justBelow)) << "2048 minutes cold";
    EXPECT_EQ(0, r->GetAlarmFlags(&exactly));

    GraceReader silent(9999, 9999, false);
    EXPECT_EQ(1, r->GetAlarmFlags(&silent)) << "a reader that does not answer gives grace 0";
    EXPECT_EQ(0, r->GetAlarmFlags(nullptr));
}

TEST(DS1921Record, IsAlarmKeepsItsFirstAnswerAndClonesKeepIt)
{
    DS1921Fields f;
    f.lowThreshold = 100;
    f.samples = {0, 0, 0};
    GraceReader alarming(0, 0), quiet(1000, 1000);

    // Asking without a reader already fixes the answer to false, so the alarming reader comes too
    // late. The order of these calls is the point of the test.
    Record first = Make(f);
    EXPECT_FALSE(first->IsAlarm(nullptr));
    EXPECT_FALSE(first->IsAlarm(&alarming));
    EXPECT_EQ(1, first->GetAlarmFlags(&alarming)) << "the flags are never cached";

    Record second = Make(f);
    EXPECT_TRUE(second->IsAlarm(&alarming));
    // The clone is taken after the answer was fixed; computed afresh without a reader, it would be
    // false.
    Record clone(second->Clone());
    second.reset();
    EXPECT_TRUE(clone->IsAlarm(&quiet));
    EXPECT_TRUE(clone->IsAlarm(nullptr));
}

TEST(DS1921Record, CloneIsIndependentOfItsOriginal)
{
    DS1921Fields f;
    f.serial = 0x4F2000ABCDEF;
    f.comment = "Fridge 3\nsecond\n";
    f.samples = {0x10, 0x20};
    Record original = Make(f);
    Record clone(original->Clone());
    // Ending the original first means that any pointer the clone still shared with it would now
    // dangle. The comment lines, the serial text and the whole raw image are then read from the
    // clone alone.
    original.reset();
    EXPECT_STREQ("4F2000ABCDEF", clone->GetSerialNumber());
    EXPECT_STREQ("Fridge 3", clone->GetComment());
    EXPECT_STREQ("second", clone->GetCommentLine(1));
    EXPECT_EQ(0x20 / 8.0f + 14.5f, clone->GetTemperature(1));
    std::vector<unsigned char> raw(2830);
    clone->GetRawData(raw.data());
    EXPECT_EQ(devices::BuildDS1921ReaderImage(f), raw);
}

TEST(DS1921Record, CommentLinesComeFromTheUserMemory)
{
    DS1921Fields f;
    Record none = Make(f);
    EXPECT_STREQ("", none->GetComment());

    f.comment = "line 0\nline 1\nline 2\nline 3\n";
    Record r = Make(f);
    EXPECT_STREQ("line 0", r->GetComment());
    EXPECT_STREQ("line 3", r->GetCommentLine(3));
    // An index outside 0 to 3 must give an empty string and not null, since EXPECT_STREQ treats
    // the two as different.
    for (int outside : {-1, 4, INT_MIN, INT_MAX})
        EXPECT_STREQ("", r->GetCommentLine(outside)) << outside;
}
