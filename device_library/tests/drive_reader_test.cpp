/*
 * Exercises the reader that is created without an adaptor and works on a folder of files, as on a
 * mounted drive. A test builds the folder with ZKEL, GRACE and record files, points the reader at
 * it with Probe, then checks the answers, the files written and the callbacks made. Outside a
 * download the reader goes back to the files for each question, so tests change them between calls
 * without probing again. The callbacks log into one shared list of events, and hooks set by a test
 * can damage or remove the folder in the middle of a download.
 */
#include "drive_reader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "devices/reader_drive.h"
#include "devices/record_file_images.h"
#include "platform/clock/clock.h"
#include "record_test_support.h"

namespace {

namespace fs = std::filesystem;
using devices::Bytes;

// A file that cannot be opened gives empty bytes, so a missing file shows up as a failed
// comparison.
Bytes ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A single sample is enough for a record that opens. The file is 8860 bytes long, the size that
// later tests expect.
Bytes ValidRecordFile()
{
    devices::DS1922FileFields f;
    f.sampleCount = 1;
    return devices::BuildDS1922File(f);
}

class DriveReader : public ::testing::Test {
protected:
    // Only writes the files. The reader knows nothing of the folder until Probe is called.
    void Build(devices::ReaderDriveFields fields)
    {
        devices::BuildReaderDrive(folder.Root(), fields);
    }

    devices::TempFolder folder;
    // Passing no adaptor is what selects the drive reader; its name is checked in the first test.
    ReaderPtr reader{ZKELCreateKalveroR(nullptr)};
};

TEST_F(DriveReader, WithoutAFolderEveryFileOperationFails)
{
    int value = 0;
    float volts = 0;
    EXPECT_STREQ(reader->GetName(), "USBKalveroR");
    EXPECT_FALSE(reader->GetRecordCount(&value));
    EXPECT_FALSE(reader->GetStatus(&value));
    EXPECT_FALSE(reader->GetGracePeriods(&value, &value));
    EXPECT_FALSE(reader->GetBatteryVoltage(&volts));
    EXPECT_FALSE(reader->SetClock());
    EXPECT_FALSE(reader->SetGracePeriods(1, 2));
    EXPECT_FALSE(reader->DownloadRecords(nullptr, nullptr));
    EXPECT_EQ(reader->GetRecord(0), nullptr);
    EXPECT_EQ(reader->GetRecordSize(0), 0);
    // The failed queries above shared this variable, so one check shows that none of them wrote to
    // it.
    EXPECT_EQ(value, 0);
}

TEST_F(DriveReader, ProbeNeedsZkelButKeepsTheFolder)
{
    Build({std::nullopt, std::nullopt, {{"a.QVD", ValidRecordFile()}}});
    EXPECT_FALSE(reader->Probe(folder.Root().c_str()));
    int count = 0;
    // The folder is remembered although Probe answered false, so the record files can be counted
    // without a ZKEL.
    EXPECT_TRUE(reader->GetRecordCount(&count));
    EXPECT_EQ(count, 1);
    devices::WriteFile(folder.Root() + "ZKEL", devices::ZkelFile({}));
    EXPECT_TRUE(reader->Probe(folder.Root().c_str()));
}

TEST_F(DriveReader, DeviceStateFromZkel)
{
    // In order: serial number, status, cold and hot periods, battery measurement. As with the
    // adaptor reader, 0x0100 stands for 10 volts.
    devices::ZkelFields zkel{0xBEEF, 0x5A, 30, 60, 0x0100};
    Build({devices::ZkelFile(zkel), std::nullopt, {}});
    ASSERT_TRUE(reader->Probe(folder.Root().c_str()));
    int serial = 0, status = 0, cold = 0, hot = 0, dry = 0, wet = 0;
    float volts = 0;
    EXPECT_TRUE(reader->GetSerialNumber(&serial));
    EXPECT_TRUE(reader->GetStatus(&status));
    EXPECT_TRUE(reader->GetBatteryVoltage(&volts));
    EXPECT_TRUE(reader->GetGracePeriods(&cold, &hot));  // no GRACE: from ZKEL
    // The drive reader answers dry and wet with the same pair as cold and hot, where the adaptor
    // reader refuses this query.
    EXPECT_TRUE(reader->GetDryWetGracePeriods(&dry, &wet));
    EXPECT_EQ(serial, 0xBEEF);
    EXPECT_EQ(status, 0x5A);
    EXPECT_EQ(volts, 10.0f);
    EXPECT_EQ((std::array{cold, hot, dry, wet}), (std::array{30, 60, 30, 60}));
    EXPECT_FALSE(reader->SendCommand(nullptr, 0));

    zkel.battery = 0;
    // No new Probe follows, so the changed measurement can only come from reading the file again.
    devices::WriteFile(folder.Root() + "ZKEL", devices::ZkelFile(zkel));
    EXPECT_TRUE(reader->GetBatteryVoltage(&volts));
    // A measurement of zero is still an answer: the call succeeds and gives positive infinity, so
    // callers must expect a value that is not finite.
    EXPECT_TRUE(std::isinf(volts) && volts > 0);
}

TEST_F(DriveReader, ShortZkelAnswersOnlyWhatItHolds)
{
    struct Case {
        std::size_t length;
        bool status, serial, grace, battery;
    };
    // Each length ends where one more field is complete: the serial number at 2 bytes, the status
    // at 4, both periods at 8 and the battery at 10. A short file fails only the questions whose
    // bytes are missing.
    for (const Case c : {Case{0, false, false, false, false}, Case{2, false, true, false, false},
                         Case{4, true, true, false, false}, Case{8, true, true, true, false},
                         Case{10, true, true, true, true}}) {
        Bytes zkel = devices::ZkelFile({});
        zkel.resize(c.length);
        Build({zkel, std::nullopt, {}});
        ASSERT_TRUE(reader->Probe(folder.Root().c_str()));
        int value = -7, other = -7;
        float volts = -7;
        EXPECT_EQ(reader->GetStatus(&value), c.status) << c.length;
        EXPECT_EQ(reader->GetSerialNumber(&value), c.serial) << c.length;
        EXPECT_EQ(reader->GetGracePeriods(&value, &other), c.grace) << c.length;
        EXPECT_EQ(reader->GetBatteryVoltage(&volts), c.battery) << c.length;
        if (!c.battery) {
            EXPECT_EQ(volts, -7);  // untouched on failure
        }
    }
}

TEST_F(DriveReader, GraceFileOverridesZkelAndMustBeSixBytes)
{
    struct Case {
        std::optional<Bytes> grace;
        bool answers;
        int cold, hot;
    };
    // Cold comes first, then hot, each high byte first: 00 05 is 5 and 01 00 is 256. The last two
    // bytes carry no period, but the length must still be exactly six.
    const Case cases[] = {
        {std::nullopt, true, 30, 60},
        {Bytes{0x00, 0x05, 0x01, 0x00, 0, 0}, true, 5, 256},
        {Bytes{0x00, 0x05, 0x01, 0x00, 0}, false, -1, -1},  // damaged: no falling back to ZKEL
        {Bytes{0x00, 0x05, 0x01, 0x00, 0, 0, 0}, false, -1, -1},
    };
    for (const Case& c : cases) {
        // Keeps a GRACE left by the case before from answering for this one.
        fs::remove(folder.Root() + "GRACE");
        Build({devices::ZkelFile({}), c.grace, {}});
        ASSERT_TRUE(reader->Probe(folder.Root().c_str()));
        int cold = -1, hot = -1, dry = -1, wet = -1;
        EXPECT_EQ(reader->GetGracePeriods(&cold, &hot), c.answers);
        EXPECT_EQ(reader->GetDryWetGracePeriods(&dry, &wet), c.answers);
        // In the damaged cases all four values must still be the -1 they started with.
        EXPECT_EQ((std::array{cold, hot, dry, wet}), (std::array{c.cold, c.hot, c.cold, c.hot}));
    }
}

// Outside a download every question reads the drive: what another reader object wrote is
// seen at once, and a GRACE damaged after a good read fails.
TEST_F(DriveReader, GracePeriodsAreReadFromTheDriveAtEveryCall)
{
    Build({devices::ZkelFile({}), Bytes{0, 30, 0, 60, 0, 0}, {{"a.QVD", ValidRecordFile()}}});
    const std::string root = folder.Root();
    ASSERT_TRUE(reader->Probe(root.c_str()));
    ReaderPtr other(ZKELCreateKalveroR(nullptr));
    ASSERT_TRUE(other->Probe(root.c_str()));
    int cold = 0, hot = 0, dry = 0, wet = 0;
    ASSERT_TRUE(reader->GetGracePeriods(&cold, &hot));
    EXPECT_EQ(std::pair(cold, hot), std::pair(30, 60));

    ASSERT_TRUE(other->SetGracePeriods(45, 90));
    ASSERT_TRUE(reader->GetGracePeriods(&cold, &hot));
    ASSERT_TRUE(reader->GetDryWetGracePeriods(&dry, &wet));
    EXPECT_EQ((std::array{cold, hot, dry, wet}), (std::array{45, 90, 45, 90}));

    ASSERT_TRUE(reader->DownloadRecords(nullptr, nullptr));
    // One byte short of six. The file is refused, so an answer of true could only come from
    // periods kept since an earlier read.
    devices::WriteFile(root + "GRACE", Bytes{0, 5, 0, 10, 0});
    EXPECT_FALSE(reader->GetGracePeriods(&cold, &hot)) << "nothing kept past a download";
    EXPECT_FALSE(reader->GetDryWetGracePeriods(&dry, &wet));
}

TEST_F(DriveReader, WritesGraceAndTimedata)
{
    // Even the default fields must produce a ZKEL, since Probe answers true only when there is
    // one.
    Build({});
    ASSERT_TRUE(reader->Probe(folder.Root().c_str()));
    EXPECT_TRUE(reader->SetGracePeriods(30, 60));
    EXPECT_EQ(ReadWhole(folder.Root() + "GRACE"), (Bytes{0x00, 0x1E, 0x00, 0x3C, 0x00, 0x00}));
    EXPECT_TRUE(reader->SetClock());
    const Bytes timedata = ReadWhole(folder.Root() + "TIMEDATA");
    // Six digits and a newline.
    ASSERT_EQ(timedata.size(), 7u);
    EXPECT_EQ(timedata.back(), '\n');
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(std::isdigit(timedata[i]));
}

TEST_F(DriveReader, RecordFilesMatchQvdInAnyCase)
{
    // The name alone decides what counts as a record file: the extension must be exactly .qvd in
    // any case, and the entry must not be a directory. QVD without a dot and d.QVDX are left out,
    // while the one-byte c.Qvd is counted.
    Build({devices::ZkelFile({}), std::nullopt,
           {{"a.QVD", ValidRecordFile()}, {"b.qvd", Bytes(2844)}, {"c.Qvd", Bytes(1)},
            {"d.QVDX", ValidRecordFile()}, {"QVD", ValidRecordFile()}, {"e.txt", ValidRecordFile()}}});
    fs::create_directory(folder.Root() + "f.QVD");
    ASSERT_TRUE(reader->Probe(folder.Root().c_str()));
    int count = 0;
    EXPECT_TRUE(reader->GetRecordCount(&count));
    EXPECT_EQ(count, 3);

    // The three in directory order: one each of 8860, 2844 and 1 bytes.
    std::vector<int> sizes;
    int records = 0;
    for (int i = 0; i < count; ++i) {
        sizes.push_back(reader->GetRecordSize(i));
        // The file of one byte has a size but gives no record, so two of the three open: the valid
        // one and the 2844 zero bytes.
        if (const RecordPtr r{reader->GetRecord(i)}) {
            ++records;
            EXPECT_EQ(r->GetRawDataSize(), sizes.back());
        }
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{1, 2844, 8860}));
    EXPECT_EQ(records, 2);
    EXPECT_EQ(reader->GetRecord(3), nullptr);
    EXPECT_EQ(reader->GetRecord(-1), nullptr);
    EXPECT_EQ(reader->GetRecordSize(3), 0);
}

// Progress and records go into one list, so that a test can check their order relative to each
// other.
std::vector<std::string> events;
void OnProgress(int count) { events.push_back("progress " + std::to_string(count)); }
void OnRecord(ZKEL::KalveroRRecord* record)
{
    events.push_back("record " + std::to_string(record->GetRawDataSize()));
    record->Destroy();
}

TEST_F(DriveReader, DownloadSkipsWhatItCannotOpenAndDeliversEachRecordAfterItsFile)
{
    Build({devices::ZkelFile({}), std::nullopt, {{"short.QVD", Bytes(100)}, {"good.QVD", ValidRecordFile()}}});
    // A link without a target is listed and counted by its name but fails to open, even for root,
    // whom file permissions would not stop.
    fs::create_symlink("nowhere", folder.Root() + "locked.QVD");  // cannot be opened
    ASSERT_TRUE(reader->Probe(folder.Root().c_str()));
    int count = 0;
    EXPECT_TRUE(reader->GetRecordCount(&count));
    EXPECT_EQ(count, 3);

    events.clear();
    EXPECT_TRUE(reader->DownloadRecords(OnProgress, OnRecord));
    // Directory order is not fixed, so both orders are accepted. In either, a record comes before
    // the progress call of its own file, the short file counts as progress without a record, and
    // the link adds no progress at all.
    const std::vector<std::string> goodFirst = {"record 8860", "progress 1", "progress 2"};
    const std::vector<std::string> shortFirst = {"progress 1", "record 8860", "progress 2"};
    EXPECT_TRUE(events == goodFirst || events == shortFirst) << ::testing::PrintToString(events);
    // Opening the link for writing would have created its target, so this shows that the download
    // only tried to read.
    EXPECT_FALSE(fs::exists(folder.Root() + "nowhere"));

    EXPECT_TRUE(reader->DownloadRecords(nullptr, nullptr));
}

// What happens to the drive once the first record file has been handled.
std::function<void()> afterFirstFile;
void OnProgressThenAct(int count)
{
    OnProgress(count);
    // An empty function means that the case leaves the drive alone. Progress counts handled files,
    // so 1 comes exactly once, after the first of them.
    if (count == 1 && afterFirstFile)
        afterFirstFile();
}

// A reader that goes away in the middle fails the download; files that name no record are
// passed over and the download still succeeds.
TEST_F(DriveReader, DownloadFailsOnlyWhenTheReaderGoesAway)
{
    const std::string root = folder.Root();
    // Files of 100, 0 or 2845 bytes are passed over without failing the download. Once the files
    // vanish, the result is false even if the folder itself remains, and only the record handled
    // before that is delivered.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, Bytes>> files;
        std::function<void()> act;
        bool result;
        int records;
    } cases[] = {
        {"all good", {{"a.QVD", ValidRecordFile()}, {"b.QVD", ValidRecordFile()}, {"c.QVD", ValidRecordFile()}},
         nullptr, true, 3},
        {"damaged files", {{"a.QVD", ValidRecordFile()}, {"b.QVD", Bytes(100)}, {"c.QVD", Bytes()}, {"d.QVD", Bytes(2845)}},
         nullptr, true, 1},
        {"drive unplugged", {{"a.QVD", ValidRecordFile()}, {"b.QVD", ValidRecordFile()}, {"c.QVD", ValidRecordFile()}},
         [&] { fs::remove_all(root); }, false, 1},
        {"files taken away", {{"a.QVD", ValidRecordFile()}, {"b.QVD", ValidRecordFile()}, {"c.QVD", ValidRecordFile()}},
         [&] {
             for (const auto& entry : fs::directory_iterator(root))
                 fs::remove(entry.path());
         },
         false, 1},
    };
    for (const auto& c : cases) {
        // Clears what the case before left behind, so that the folder holds only this case's
        // files.
        fs::remove_all(root);
        Build({devices::ZkelFile({}), std::nullopt, c.files});
        ASSERT_TRUE(reader->Probe(root.c_str())) << c.name;
        events.clear();
        afterFirstFile = c.act;
        EXPECT_EQ(reader->DownloadRecords(OnProgressThenAct, OnRecord), c.result) << c.name;
        afterFirstFile = nullptr;
        // Only the records are counted, since the number of progress calls differs from case to
        // case.
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("record"); }),
                  c.records)
            << c.name;
    }

    // Gone before the download began: nothing to list.
    fs::remove_all(root);
    events.clear();
    EXPECT_FALSE(reader->DownloadRecords(OnProgress, OnRecord));
    EXPECT_TRUE(events.empty());
}

// What the records' alarm test asks during a download; the drive changes after each asking.
ZKEL::KalveroR* downloading = nullptr;
std::function<void()> afterAsking;
void AskGracePeriods(ZKEL::KalveroRRecord* record)
{
    int cold = -1, hot = -1, dry = -1, wet = -1;
    // The second query is made only if the first succeeds; otherwise dry and wet stay -1 and the
    // event is marked as failed.
    const bool answered = downloading->GetGracePeriods(&cold, &hot) && downloading->GetDryWetGracePeriods(&dry, &wet);
    events.push_back(std::string(answered ? "" : "failed ") + std::to_string(cold) + " " + std::to_string(hot) + " " +
                     std::to_string(dry) + " " + std::to_string(wet));
    // Runs after the answer is logged: the first record asks while the drive is still whole, later
    // ones after it has changed.
    afterAsking();
    record->Destroy();
}

// A download reads the grace periods at its start and answers them to its records' alarm tests
// until it ends, whatever happens to the drive meanwhile: a GRACE damaged, the drive gone.
TEST_F(DriveReader, DownloadAnswersThePeriodsReadAtItsStartToItsRecords)
{
    const std::string root = folder.Root();
    const struct {
        const char* name;
        std::function<void()> act;
        bool result;
        int records;
    } cases[] = {
        {"GRACE damaged", [&] { devices::WriteFile(root + "GRACE", Bytes{0, 5, 0}); }, true, 3},
        {"drive unplugged", [&] { fs::remove_all(root); }, false, 1},
    };
    downloading = reader.get();
    for (const auto& c : cases) {
        fs::remove_all(root);
        Build({devices::ZkelFile({}), Bytes{0, 30, 0, 60, 0, 0},
               {{"a.QVD", ValidRecordFile()}, {"b.QVD", ValidRecordFile()}, {"c.QVD", ValidRecordFile()}}});
        ASSERT_TRUE(reader->Probe(root.c_str())) << c.name;
        events.clear();
        afterAsking = c.act;
        EXPECT_EQ(reader->DownloadRecords(nullptr, AskGracePeriods), c.result) << c.name;
        // One identical line for each record delivered: three when only GRACE is damaged, one when
        // the drive is gone.
        EXPECT_EQ(events, std::vector<std::string>(static_cast<std::size_t>(c.records), "30 60 30 60")) << c.name;
        int cold = 0, hot = 0;
        EXPECT_FALSE(reader->GetGracePeriods(&cold, &hot)) << c.name << ": read again once the download ended";
    }
}

TEST_F(DriveReader, EmptyDriveDownloadsNothing)
{
    Build({});
    ASSERT_TRUE(reader->Probe(folder.Root().c_str()));
    int count = -1;
    EXPECT_TRUE(reader->GetRecordCount(&count));
    EXPECT_EQ(count, 0);
    events.clear();
    // Having no records is a success without callbacks, unlike a folder that has disappeared,
    // where the download fails.
    EXPECT_TRUE(reader->DownloadRecords(OnProgress, OnRecord));
    EXPECT_TRUE(events.empty());
}

TEST_F(DriveReader, EraseWritesGraceDeletesRecordsAndSetsTheClock)
{
    Build({devices::ZkelFile({}), std::nullopt, {{"a.QVD", ValidRecordFile()}, {"b.qvd", Bytes(3)}}});
    ASSERT_TRUE(reader->Probe(folder.Root().c_str()));
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    // 0x1001E keeps only its low 16 bits, 0x001E, which is 30. This is why GRACE starts with 00 1E
    // below.
    EXPECT_TRUE(reader->EraseAndSetGracePeriods(0x1001E, 60));  // taken to 16 bits
    EXPECT_EQ(clock.TickCount(), 100u);
    int count = -1;
    EXPECT_TRUE(reader->GetRecordCount(&count));
    // Erasing goes by file name as well: b.qvd with its three bytes is no valid record but is
    // deleted all the same.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ReadWhole(folder.Root() + "GRACE"), (Bytes{0x00, 0x1E, 0x00, 0x3C, 0x00, 0x00}));
    EXPECT_EQ(ReadWhole(folder.Root() + "TIMEDATA").size(), 7u);
    EXPECT_EQ(ReadWhole(folder.Root() + "ZKEL"), devices::ZkelFile({}));
}

TEST_F(DriveReader, EraseWhoseGraceCannotBeWrittenStillErases)
{
    Build({devices::ZkelFile({}), std::nullopt, {{"a.QVD", ValidRecordFile()}}});
    fs::create_directory(folder.Root() + "GRACE");  // no file can be made under that name
    ASSERT_TRUE(reader->Probe(folder.Root().c_str()));
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    // The failure is remembered for the result but does not stop the sequence: the records are
    // still deleted and the clock is still set.
    EXPECT_FALSE(reader->EraseAndSetGracePeriods(30, 60));
    EXPECT_FALSE(fs::exists(folder.Root() + "a.QVD"));
    EXPECT_TRUE(fs::exists(folder.Root() + "TIMEDATA"));
}

TEST_F(DriveReader, FolderPathsOfAnyLength)
{
    std::string root = folder.Root();
    // Grows in steps of 61 characters until the path has at least 600, while each folder name
    // stays well below the usual limit of 255 bytes.
    while (root.size() < 600)
        root += std::string(60, 'd') + "/";
    Build({});
    // Only the deep folder holds a record, so a count of 1 shows that the reader used the whole
    // path and not a shortened one.
    devices::BuildReaderDrive(root, {devices::ZkelFile({}), std::nullopt, {{"a.QVD", ValidRecordFile()}}});
    ASSERT_TRUE(reader->Probe(root.c_str()));
    int count = 0;
    EXPECT_TRUE(reader->GetRecordCount(&count));
    EXPECT_EQ(count, 1);
    // The temporary owner releases the record at the end of the statement.
    EXPECT_TRUE(RecordPtr(reader->GetRecord(0)));
}

}  // namespace
