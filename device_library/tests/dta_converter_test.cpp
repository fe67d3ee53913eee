/*
 * Runs the converter that ZKELCreateConverter("dta") returns and compares the bytes of the file it
 * writes: a header, a checksum, four comment lines and numbered readings. A test fills a
 * FakeRecord or builds a DS1921 image, converts the record into a temporary folder of its own, and
 * reads the raw bytes back to match them whole or in part. The tests up to the rollover one look
 * at the content, those after it at the destination: failures, symbolic links, permissions and a
 * pipe.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "devices/attached_pipe.h"
#include "devices/disk_full.h"
#include "devices/ds1921_image.h"
#include "fake_record.h"
#include "libkalv.h"

namespace fs = std::filesystem;
using ZKEL::KalveroRRecord;

namespace {

// Initialised before main starts the tests, so the zone is fixed before a test body runs. tzset
// makes the C library drop a zone it may have cached.
const bool kUtc = [] {
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
}();

// Ends the converter through its own Destroy, where the default deleter would call delete on an
// object this test did not allocate.
struct ConverterDeleter {
    void operator()(ZKEL::Converter* c) const { c->Destroy(); }
};

class DtaFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/dta_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const char* name = "out.dta") const { return (dir_ / name).string(); }

    bool Convert(KalveroRRecord& record, const std::string& path)
    {
        return converter_->Convert(&record, path.c_str());
    }

    // Binary mode keeps each CR LF as it stands. A file that cannot be opened yields an empty
    // string, not an error.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The expected text: every line ends with CR LF.
    static std::string Lines(std::initializer_list<const char*> lines)
    {
        std::string text;
        for (const char* line : lines)
            text.append(line).append("\r\n");
        return text;
    }

    fs::path dir_;
    std::unique_ptr<ZKEL::Converter, ConverterDeleter> converter_{ZKELCreateConverter("dta")};
};

}  // namespace

// The checksum 3702 adds the time fields 2012 + 5 + 3 + 14 + 30 + 0 = 2064, the count 2, the
// interval value 10, the character codes of the serial (617), of "min" (324) and of "Fridge 3"
// (676), and the readings' sum 9.75 cut to 9.
TEST_F(DtaFileTest, WritesTheSmallExampleByteForByte)
{
    FakeRecord record;
    // Starts away from 0, because the field's default of 0 would pass even if GetSampleTime were
    // not called.
    record.sampleTimeIndex = 99;
    ASSERT_TRUE(Convert(record, Path()));
    EXPECT_EQ(0u, record.sampleTimeIndex) << "the first sample's time";
    EXPECT_EQ(Lines({"#DL SOFTWARE#", "21000000AB12", "min", "10", "2", "2012", "5", "3", "14", "30",
                     "0", "3702", "Fridge 3", "", "", "", "#Endcom", "1 4.5", "2 5.25"}),
              Read(Path()));
}

TEST_F(DtaFileTest, WritesADS1921RecordFromItsImage)
{
    devices::DS1921Fields f;
    f.serial = 0x21000000AB12;
    f.missionStart = {2012, 5, 3, 14, 30, 0};
    f.sampleRateMinutes = 10;
    f.samples = {0x55, 0x7E, 0x4F};  // 2.5, 23 and -0.5 °C
    // The line break reaches neither the file nor the checksum: 676 covers the eight characters
    // alone.
    f.comment = "Fridge 3\n";
    const std::vector<unsigned char> image = devices::BuildDS1921ReaderImage(f);
    KalveroRRecord* record = ZKELCreateKalveroRRecord(image.data(), 2830.0f);
    ASSERT_TRUE(Convert(*record, Path()));
    record->Destroy();
    // Checksum: 2064 (time) + 3 + 10 + 617 (serial) + 324 ("min") + 676 ("Fridge 3") + 25.
    EXPECT_EQ(Lines({"#DL SOFTWARE#", "21000000AB12", "min", "10", "3", "2012", "5", "3", "14", "30",
                     "0", "3719", "Fridge 3", "", "", "", "#Endcom", "1 2.5", "2 23", "3 -0.5"}),
              Read(Path()));
}

TEST_F(DtaFileTest, NumbersStayClassicUnderADecimalCommaLocale)
{
    FakeRecord record;
    record.temperatures = {4.5f, -1234.56f};
    ASSERT_TRUE(Convert(record, Path("classic.dta")));

    // Copied, because a later setlocale call may overwrite the storage behind the returned
    // pointer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(nullptr, std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) << "scripts/install-deps makes it";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 1.5);
    // The locale belongs to the whole process, so the result is only stored here and checked once
    // the old locale is back. A failed assertion in between would leave the comma to later tests.
    const bool converted = Convert(record, Path("comma.dta"));
    std::setlocale(LC_NUMERIC, previous.c_str());

    EXPECT_STREQ("1,5", probe) << "the locale is in force";
    EXPECT_TRUE(converted);
    EXPECT_NE(std::string::npos, Read(Path("comma.dta")).find("2 -1234.56\r\n"));
    EXPECT_EQ(Read(Path("classic.dta")), Read(Path("comma.dta")));
}

// A unit is taken only when it divides the interval without remainder: 5400 s is 1.5 hours and
// becomes 90 min, while 3601 s stays in seconds. Zero would fit each unit, yet is written as 0
// sec.
TEST_F(DtaFileTest, ChoosesTheLargestWholeIntervalUnit)
{
    struct Case {
        int seconds;
        const char* unit;
        const char* value;
    } cases[] = {
        {0, "sec", "0"},    {59, "sec", "59"},   {90, "sec", "90"},     {600, "min", "10"},
        {3600, "hrs", "1"}, {5400, "min", "90"}, {3601, "sec", "3601"}, {86400, "hrs", "24"},
        {7200, "hrs", "2"}, {3660, "min", "61"},
    };
    for (const Case& c : cases) {
        FakeRecord record;
        record.interval = c.seconds;
        ASSERT_TRUE(Convert(record, Path()));
        const std::string text = Read(Path());
        // Skips the first line, 13 characters plus CR LF = 15, then cuts out the serial (12 + 2),
        // the three-letter unit (3 + 2) and the value with its CR LF. For 600 s that is 14 + 5 + 4
        // = 23 characters.
        EXPECT_EQ(std::string("21000000AB12\r\n") + c.unit + "\r\n" + c.value + "\r\n",
                  text.substr(15, 14 + 5 + std::string(c.value).size() + 2))
            << c.seconds;
    }
}

TEST_F(DtaFileTest, ChannelsChooseThePrefixTheCountAndTheColumns)
{
    FakeRecord humidityOnly;
    humidityOnly.channels = 2;
    humidityOnly.temperatureCapacity = 0;
    // The record still claims two samples, but this capacity limits the output to one. Reading a
    // second humidity would throw from at().
    humidityOnly.humidityCapacity = 1;
    humidityOnly.humidities = {45.123f};
    ASSERT_TRUE(Convert(humidityOnly, Path()));
    std::string text = Read(Path());
    EXPECT_EQ(0u, text.find("#DL SOFTWARE#\r\nH21000000AB12\r\n"));
    EXPECT_NE(std::string::npos, text.find("\r\n1\r\n2012\r\n")) << "count from the humidity capacity";
    EXPECT_TRUE(text.ends_with("\r\n#Endcom\r\n1 45.12\r\n"));

    // humidityCapacity stays 0 and the row is still written, so with both channels on it does not
    // bring the count to zero.
    FakeRecord both;
    both.channels = 3;
    both.count = 1;
    both.temperatures = {21.5f};
    both.humidities = {45.12f};
    ASSERT_TRUE(Convert(both, Path()));
    text = Read(Path());
    EXPECT_EQ(0u, text.find("#DL SOFTWARE#\r\nC21000000AB12\r\n"));
    EXPECT_TRUE(text.ends_with("\r\n#Endcom\r\n1 21.5 45.12\r\n"));
}

TEST_F(DtaFileTest, ChecksumCountsBytesSignedAndTheTruncatedSum)
{
    FakeRecord plain;
    plain.comments[0] = "";
    plain.temperatures = {-0.004f, 0.04f};
    ASSERT_TRUE(Convert(plain, Path()));
    const std::string base = Read(Path());
    EXPECT_NE(std::string::npos, base.find("\r\n1 0\r\n2 0.04\r\n")) << "never -0";

    // As a signed byte 0xE9 counts as -23, so the comment adds 67 + 97 + 102 - 23 = 243 and 3017
    // becomes 3260. Counted as unsigned 233 it would give 3516.
    FakeRecord cafe = plain;
    cafe.comments[2] = "Caf\xE9";
    ASSERT_TRUE(Convert(cafe, Path()));
    const std::string withCafe = Read(Path());
    // 2076 + 617 + 324 + 0 (sum 0.04) = 3017; "Café" in an 8-bit code page adds 243.
    EXPECT_NE(std::string::npos, base.find("\r\n3017\r\n"));
    EXPECT_NE(std::string::npos, withCafe.find("\r\n3260\r\n\r\n\r\nCaf\xE9\r\n"));

    // The sum is cut towards zero: 3017 - 7 = 3010, where rounding down to -8 would give 3009.
    FakeRecord negative = plain;
    negative.temperatures = {-5.06f, -2.69f};  // sum -7.75 adds -7
    ASSERT_TRUE(Convert(negative, Path()));
    EXPECT_NE(std::string::npos, Read(Path()).find("\r\n3010\r\n"));
}

TEST_F(DtaFileTest, ReadingsThatAreNoNumberDoNotReachTheChecksum)
{
    FakeRecord record;
    // The NaN comes first, so a plain running sum would become NaN and lose the 9.75 too.
    record.temperatures = {NAN, 9.75f};
    record.count = 2;
    ASSERT_TRUE(Convert(record, Path()));
    const std::string text = Read(Path());
    // 2076 + 617 + 324 + 676 + 9: the NaN adds nothing.
    EXPECT_NE(std::string::npos, text.find("\r\n3702\r\n"));

    record.temperatures = {3e38f, 3e38f};  // a sum beyond any integer
    ASSERT_TRUE(Convert(record, Path()));
    EXPECT_NE(std::string::npos, Read(Path()).find("\r\n2 3e+38\r\n"));
}

// False does not mean an untouched file here: the header is written up to its count line. No
// samples, no channel, a capacity of 0 and a NaN capacity each bring the count to 0.
TEST_F(DtaFileTest, NoSamplesGiveFalseAndTheFiveHeaderLines)
{
    struct Case {
        int channels;
        unsigned count;
        float capacity;
        const char* countLine;
    } cases[] = {{1, 0, 2048, "0"}, {0, 5, 2048, "0"}, {1, 5, 0, "0"}, {1, 5, NAN, "0"}};
    for (const Case& c : cases) {
        FakeRecord record;
        record.channels = c.channels;
        record.count = c.count;
        record.temperatureCapacity = c.capacity;
        EXPECT_FALSE(Convert(record, Path()));
        EXPECT_EQ(Lines({"#DL SOFTWARE#", "21000000AB12", "min", "10", c.countLine}), Read(Path()));
    }
}

TEST_F(DtaFileTest, ARolledOverMissionWritesWhatTheLogHolds)
{
    devices::DS1921Fields f;
    f.samples.assign(5000, 0x7E);
    f.rollover = true;
    const std::vector<unsigned char> image = devices::BuildDS1921ReaderImage(f);
    KalveroRRecord* record = ZKELCreateKalveroRRecord(image.data(), 2830.0f);
    ASSERT_TRUE(Convert(*record, Path()));
    ASSERT_TRUE(Convert(*record, Path("again.dta")));
    record->Destroy();
    const std::string text = Read(Path());
    // The mission took 5000 samples but the log keeps 2048. This search cannot match a row,
    // because a row has its reading after the number.
    EXPECT_NE(std::string::npos, text.find("\r\n2048\r\n"));
    EXPECT_TRUE(text.ends_with("\r\n2047 23\r\n2048 23\r\n"));
    EXPECT_EQ(text, Read(Path("again.dta"))) << "the same record twice gives the same bytes";
}

TEST_F(DtaFileTest, FailuresAnswerFalseAndKeepWhatWasThere)
{
    FakeRecord record;
    EXPECT_FALSE(converter_->Convert(nullptr, Path().c_str()));
    EXPECT_FALSE(converter_->Convert(&record, nullptr));
    EXPECT_FALSE(fs::exists(Path()));
    EXPECT_FALSE(Convert(record, Path("missing/out.dta")));
    EXPECT_FALSE(Convert(record, dir_.string())) << "a folder is no file";

    // A write that runs out of room mid-file: the earlier file stays whole, nothing else is left.
    {
        std::ofstream(Path()) << "earlier";
    }
    record.count = 2000;
    record.temperatureCapacity = 2048;
    // 2000 rows such as "1 12.34" take 22893 bytes, so the text cannot fit in the 4096 given to
    // DiskFullAfter.
    record.temperatures.assign(2000, 12.34f);
    bool converted = true;
    {
        const DiskFullAfter full(4096);
        converted = Convert(record, Path());
    }

    EXPECT_FALSE(converted);
    EXPECT_EQ("earlier", Read(Path()));
    // The single entry is the earlier file, so the refused paths above left nothing in the folder
    // either.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
}

// Writing through a symbolic link leaves the link as it was and puts the whole file where it
// points, also when nothing is there yet.
TEST_F(DtaFileTest, ALinkStaysALinkAndItsTargetIsWhole)
{
    FakeRecord record;
    ASSERT_TRUE(Convert(record, Path("plain.dta")));
    const std::string expected = Read(Path("plain.dta"));
    fs::create_directory(dir_ / "data");
    std::ofstream(dir_ / "data" / "old.dta") << "old";
    std::ofstream(dir_ / "data" / "absolute.dta") << "old";
    fs::create_symlink("data/old.dta", dir_ / "relative.dta");
    fs::create_symlink(dir_ / "data" / "absolute.dta", dir_ / "absolute.dta");
    fs::create_symlink("relative.dta", dir_ / "chain.dta");
    fs::create_symlink("data/new.dta", dir_ / "dangling.dta");

    const struct {
        const char* link;
        const char* target;
    } cases[] = {{"relative.dta", "data/old.dta"},
                 {"absolute.dta", "data/absolute.dta"},
                 {"chain.dta", "data/old.dta"},
                 {"dangling.dta", "data/new.dta"}};
    for (const auto& c : cases) {
        // old.dta is the target of two cases and already holds the expected text when chain.dta
        // starts. The added word makes it differ and grow, so a conversion that wrote nothing or
        // kept the old tail would fail.
        std::ofstream(dir_ / c.target, std::ios::app) << "stale";
        const fs::path linkText = fs::read_symlink(dir_ / c.link);
        EXPECT_TRUE(Convert(record, Path(c.link))) << c.link;
        EXPECT_TRUE(fs::is_symlink(dir_ / c.link)) << c.link;
        EXPECT_EQ(linkText, fs::read_symlink(dir_ / c.link)) << c.link;
        EXPECT_EQ(expected, Read((dir_ / c.target).string())) << c.link;
    }
    EXPECT_EQ(3, std::distance(fs::directory_iterator(dir_ / "data"), fs::directory_iterator()))
        << "old.dta, absolute.dta and new.dta, nothing left beside them";
}

TEST_F(DtaFileTest, AnExistingFileKeepsItsPermissions)
{
    FakeRecord record;
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0664), fs::perms(0640)}) {
        {
            std::ofstream(Path()) << "earlier";
        }
        // Set after creation, because the umask applies to new files: a common umask of 022 would
        // strip the group write bit from 0664.
        fs::permissions(Path(), mode);
        EXPECT_TRUE(Convert(record, Path()));
        EXPECT_EQ(mode, fs::status(Path()).permissions() & fs::perms::all);
        EXPECT_NE("earlier", Read(Path()));
    }
}

// A pipe (or any other file that is not a regular one) receives the text where it is and stays
// what it was.
TEST_F(DtaFileTest, APipeIsWrittenInPlace)
{
    FakeRecord record;
    ASSERT_TRUE(Convert(record, Path("plain.dta")));
    const std::string pipe = Path("pipe.dta");
    // A blocking open of a pipe for writing waits for a reader, so the reader is attached before
    // the conversion.
    AttachedPipe reader(pipe);
    ASSERT_TRUE(reader.Ready());
    EXPECT_TRUE(Convert(record, pipe));
    EXPECT_EQ(Read(Path("plain.dta")), reader.Received());
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(2, std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
}
