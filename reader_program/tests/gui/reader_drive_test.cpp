// A download through the real library from a simulated reader drive folder.
#include "progress_box_look.h"

#include <gmock/gmock.h>

#include <set>

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "devices/disk_full.h"
#include "devices/reader_drive.h"
#include "devices/record_file_images.h"
#include "forwarding_reader.h"
#include "gui_fixture.h"
#include "multisave_dialog.h"
#include "platform/clock/clock.h"
#include "sample_reader.h"

using testing::HasSubstr;

namespace {

// The library's own reader and converter. No detective: the configured drive is found first.
class DriveLibrary : public Library {
public:
    ZKEL::USBAdaptor* CreateAdaptor(const char* portName) override { return ZKELCreateUSBAdaptor(portName); }
    ZKEL::KalveroR* CreateReader(ZKEL::USBAdaptor* adaptor) override { return ZKELCreateKalveroR(adaptor); }
    ZKEL::USBPortDetective* CreateDetective() override
    {
        ADD_FAILURE() << "the configured reader drive should have answered";
        return nullptr;
    }
    ZKEL::Converter* CreateConverter() override { return ZKELCreateConverter("DTA"); }
};

// Where and when a reader drive is pulled out: once the given number of records has arrived
// in a download (never for 0), its folder goes.
struct Pull {
    std::filesystem::path drive;
    int afterRecords = 0;
};

// The library's drive reader, pulled out as the test says.
class PulledReader : public ForwardingReader {
public:
    explicit PulledReader(const Pull& pull) : ForwardingReader(ZKELCreateKalveroR(nullptr)), pull_(pull) {}
    bool DownloadRecords(ZKEL::ProgressCallback progress, ZKEL::RecordCallback onRecord) override
    {
        pulling = this;
        forward = onRecord;
        arrived = 0;
        return reader_->DownloadRecords(progress, Arrived);
    }

private:
    // The library's record callback carries no context.
    static void Arrived(ZKEL::KalveroRRecord* record)
    {
        forward(record);
        if (++arrived == pulling->pull_.afterRecords)
            std::filesystem::remove_all(pulling->pull_.drive);
    }

    static inline PulledReader* pulling = nullptr;
    static inline ZKEL::RecordCallback forward = nullptr;
    static inline int arrived = 0;
    const Pull& pull_;
};

class PullingLibrary : public DriveLibrary {
public:
    explicit PullingLibrary(const Pull& pull) : pull_(pull) {}
    ZKEL::KalveroR* CreateReader(ZKEL::USBAdaptor*) override { return new PulledReader(pull_); }

private:
    const Pull& pull_;
};

// The library's drive reader, looked at as it reports its progress.
class WatchingLibrary : public DriveLibrary {
public:
    ZKEL::KalveroR* CreateReader(ZKEL::USBAdaptor* adaptor) override
    {
        return new WatchedReader(DriveLibrary::CreateReader(adaptor));
    }
};

// DS1921 records 20 minutes below their low threshold: no alarm against the reader's 30-minute
// cold grace period, an alarm against none.
void BuildColdDrive(const std::filesystem::path& drive, int records)
{
    devices::ReaderDriveFields fields;
    fields.zkel = devices::ZkelFile({.coldGrace = 30});
    for (int i = 0; i < records; ++i) {
        devices::DS1921FileFields f;
        f.mission.serial = 0x064000000200 + static_cast<unsigned>(i);
        f.mission.sampleRateMinutes = 10;
        f.mission.lowThreshold = 80;  // 0 degrees
        f.mission.samples = {90, 70, 70, 90, 90};  // 5, -5, -5, 5, 5 degrees
        fields.recordFiles.emplace_back(std::string("C").append(std::to_string(i)).append(".QVD"),
                                        devices::BuildDS1921File(f));
    }
    devices::BuildReaderDrive(drive.string() + "/", fields);
}

// The sample drive's moment of making, midnight at the start of 8 January 2012 where the test
// runs: its record times are the same in every test and in every time zone.
std::time_t MadeAt()
{
    std::tm t{.tm_mday = 8, .tm_year = 112, .tm_isdst = -1};
    return std::mktime(&t);
}

class ReaderDriveTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        BuildSampleReader(drive.path().string(), 12, MadeAt());
        wxConfigBase::Get()->Write(PortPathKey, wxString::FromUTF8(drive.path().string() + "/"));
        WriteFile(viewer / "z-kelw", "");
        wxConfigBase::Get()->Write(ViewerDirectoryKey, viewerFolder);
        OpenFrame(library);
    }

    void Download()
    {
        Press(ID_DOWNLOAD_READER);
        Settle();
    }

    // The .dta files below the viewer folder, as paths relative to it.
    std::set<std::string> SavedFiles()
    {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(viewer.path()))
            if (entry.path().extension() == ".dta")
                files.insert(entry.path().lexically_relative(viewer.path()).string());
        return files;
    }

    TempFolder drive{"kalveror reader"};
    TempFolder viewer{"kalveror viewer"};
    wxString viewerFolder = wxString::FromUTF8(viewer.path().string());
    DriveLibrary library;
};

TEST_F(ReaderDriveTest, DownloadsEveryRecordFile)
{
    Press(ID_DOWNLOAD_READER);
    Settle();

    ASSERT_EQ(frame->recordList->GetItemCount(), 12);
    EXPECT_THAT(Info().utf8_string(), testing::MatchesRegex("Downloaded 12 records in [0-9]+\\.[0-9] seconds"));
    EXPECT_EQ(log->Count(wxLOG_Error), 0);
    int alarms = 0, trucks = 0;
    for (long row = 0; row < 12; ++row) {
        EXPECT_FALSE(Cell(row, SerialColumn).empty()) << row;
        EXPECT_FALSE(Cell(row, TimeColumn).empty()) << row;
        alarms += Cell(row, AlarmColumn) == "*";
        trucks += Cell(row, 3) == "Truck 7/North" && Cell(row, 4) == "Driver: Ann";
    }
    EXPECT_EQ(alarms, 2);  // the DS1921 records 0 and 6 ran cold for an hour
    EXPECT_EQ(trucks, 3);
    // Nothing cut short: each column at least as wide as its cells, and never narrower than set.
    for (int column : {SerialColumn, TimeColumn})
        for (long row = 0; row < 12; ++row)
            EXPECT_GT(frame->recordList->GetColumnWidth(column), frame->recordList->GetTextExtent(Cell(row, column)).x);
    EXPECT_EQ(frame->recordList->GetColumnWidth(AlarmColumn), 50);
    Screenshot(wxFileName(wxGetCwd(), "kalveror_main_window.png").GetFullPath());

    // Oldest first: the first sample record, read a week before the drive was made.
    ClickColumn(TimeColumn);
    EXPECT_EQ(Cell(0, TimeColumn), "Sun Jan 01 10:34:36 2012");
    frame->recordList->Select(0);
    Settle();
    const wxString index = wxString::Format("%ld", frame->recordList->GetItemData(0) + 1);
    EXPECT_THAT(Info().utf8_string(), testing::StartsWith("Selected Record: " + index + " of 12\nCold store 1\nShelf 3\nAlarm Warning\n"));
}

// A download cut short shows the rows that did arrive with the marks a whole download gives
// them: each record is judged while the reader still answers.
TEST_F(ReaderDriveTest, ReaderPulledOutInTheMiddleMarksNoRowAWholeDownloadDoesNotMark)
{
    TempFolder cold{"kalveror cold reader"};
    Pull pull{cold.path()};
    PullingLibrary pulling(pull);
    wxConfigBase::Get()->Write(PortPathKey, wxString::FromUTF8(cold.path().string() + "/"));
    frame->Destroy();
    OpenFrame(pulling);
    for (int pulledAfter : {0, 2}) {
        BuildColdDrive(cold.path(), 4);
        pull.afterRecords = pulledAfter;
        Download();

        const int rows = pulledAfter ? pulledAfter : 4;
        ASSERT_EQ(frame->recordList->GetItemCount(), rows) << "pulled after " << pulledAfter;
        EXPECT_EQ(log->Count(wxLOG_Error), pulledAfter ? 1 : 0);
        for (long row = 0; row < rows; ++row)
            EXPECT_EQ(Cell(row, AlarmColumn), "") << "pulled after " << pulledAfter << ", row " << row;
        frame->recordList->Select(0);
        Settle();
        EXPECT_THAT(Info().utf8_string(), testing::Not(HasSubstr("Alarm Warning"))) << "pulled after " << pulledAfter;
    }
}

// A drive of 3000 records read twice, the second time as fast as the system gives files it has
// read before: at each text the progress box shows, its bar is as far as the text says. That
// is the last text too, shown once the reader has read its last file, which stays on the screen
// while the rows go in.
TEST_F(ReaderDriveTest, TheProgressBarKeepsUpWithItsTextInALargeDownload)
{
    wxInitAllImageHandlers();
    BuildSampleReader(drive.path().string(), 3000, std::time(nullptr));
    // Time passes at a few reports, so those are shown, but not at the last.
    platform::VirtualClock clock;
    platform::ScopedClock onClock(clock);
    WatchingLibrary watching;
    frame->Destroy();
    OpenFrame(watching);
    for (int reading : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "reading " << reading);
        ProgressBoxWatch watch("drive-" + std::to_string(reading));
        int reports = 0;
        WatchedReader::look = [&] {
            watch.Look();
            if (++reports % 700 == 0)
                clock.Advance(1000);
        };
        Download();
        WatchedReader::look = nullptr;

        ASSERT_EQ(frame->recordList->GetItemCount(), 3000);
        // The box's first text, records 701, 1401, 2101 and 2801, and 3000 as the box goes.
        ASSERT_EQ(watch.looks().size(), 6u);
        EXPECT_EQ(watch.looks().back().text, "Downloaded record 3000 of 3000");
        ExpectEachLookWholeAndInStep(watch, 3000);
    }
}

// The toolkit's font for the windows drawn while it lives.
class ScopedFont {
public:
    explicit ScopedFont(const char* name)
    {
        g_object_get(gtk_settings_get_default(), "gtk-font-name", &previous_, nullptr);
        g_object_set(gtk_settings_get_default(), "gtk-font-name", name, nullptr);
    }
    ~ScopedFont()
    {
        g_object_set(gtk_settings_get_default(), "gtk-font-name", previous_, nullptr);
        g_free(previous_);
    }

private:
    gchar* previous_ = nullptr;
};

// In a font so large that the progress texts need a wider box than the toolkit makes, the box
// grows for each text that needs it before showing it: every text whole, the bar with it.
TEST_F(ReaderDriveTest, TheProgressBoxGrowsForTheTextsOfALargeFont)
{
    wxInitAllImageHandlers();
    const ScopedFont large("Sans 22");
    // Each look lets the time of a shown text pass, so that every report is shown.
    platform::VirtualClock clock;
    platform::ScopedClock onClock(clock);
    ProgressBoxWatch watch("large-font");
    WatchedReader::look = [&] {
        watch.Look();
        clock.Advance(1000);
    };
    WatchingLibrary watching;
    frame->Destroy();
    OpenFrame(watching);
    Download();
    WatchedReader::look = nullptr;

    ASSERT_EQ(frame->recordList->GetItemCount(), 12);
    // The box's first text, each report from the second on (no time has passed at the first),
    // and the last again as the box goes.
    ASSERT_EQ(watch.looks().size(), 13u);
    ExpectEachLookWholeAndInStep(watch, 12);
}

// Record files the library cannot make a record of are counted, not shown: the summary says
// how many, so that nobody erases the reader believing everything was downloaded.
TEST_F(ReaderDriveTest, DamagedRecordFilesAreNamedInTheSummary)
{
    WriteFile(drive / "DAMAGED1.QVD", std::string(100, '\x55'));
    WriteFile(drive / "DAMAGED2.QVD", "");
    WriteFile(drive / "DAMAGED3.QVD", std::string(2845, '\0'));
    Download();

    EXPECT_EQ(frame->recordList->GetItemCount(), 12);
    EXPECT_THAT(Info().utf8_string(),
                testing::MatchesRegex("Downloaded 12 records in [0-9]+\\.[0-9] seconds\n3 records could not be read"));
    EXPECT_EQ(log->Count(wxLOG_Error), 0);
}

TEST_F(ReaderDriveTest, CheckReaderShowsTheDrivesDryAndWetPeriods)
{
    Press(ID_CHECK_READER);
    EXPECT_EQ(Info(), "Reader Information\nSerial Number: 4660\nRecords Available: 12\n"
                      "Cold Grace Period: 30 minutes\nHot Grace Period: 60 minutes\n"
                      "Dry Grace Period: 30 minutes\nWet Grace Period: 60 minutes\nBattery Voltage: 3.05 V\n");
    EXPECT_EQ(log->Count(wxLOG_Error), 0);
}

TEST_F(ReaderDriveTest, SingleSaveWritesTheFileNamedInTheFileDialog)
{
    Download();
    frame->recordList->Select(3);
    Settle();
    const std::string path = viewer / "chosen name.dta";
    DialogAnswers answers({InLoop<wxFileDialog>([&](wxFileDialog& files) {
        // Proposed: the reading date and the serial number's last six characters.
        EXPECT_THAT(files.GetFilename().utf8_string(), testing::MatchesRegex("1201[0-9][0-9]-[0-9A-F]{6}\\.dta"));
        files.SetPath(wxString::FromUTF8(path));
        EXPECT_TRUE(WaitFor([&] { return files.GetPath() == wxString::FromUTF8(path); })) << files.GetPath();
        files.EndModal(wxID_OK);
    })});
    Press(ID_SAVE);

    EXPECT_THAT(ReadFile(path), testing::StartsWith("#DL SOFTWARE#\r\n"));
    EXPECT_THAT(Info().utf8_string(), testing::EndsWith("\nSaved to " + path));
    EXPECT_EQ(ReadFile(viewer / "z-kelw.aut"), path + "\n");  // for the viewer's next start
}

TEST_F(ReaderDriveTest, CancelledSingleSaveWritesNothing)
{
    Download();
    frame->recordList->Select(0);
    Settle();
    const wxString before = Info();
    DialogAnswers answers({[](wxDialog&) { return static_cast<int>(wxID_CANCEL); }});
    Press(ID_SAVE);
    EXPECT_EQ(Info(), before);
    EXPECT_TRUE(SavedFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(viewer / "z-kelw.aut"));
}

TEST_F(ReaderDriveTest, MultiSavePreviewsFoldersAndSavesEachRecordInItsOwn)
{
    Download();
    Press(ID_SELECT_ALL);
    Settle();
    // A file where one folder should go: its records cannot be saved, the others still are.
    WriteFile(viewer / "Pharmacy fridge", "");
    std::set<std::string> previewed;
    DialogAnswers answers({InLoop<MultisaveDialog>([&](MultisaveDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "The following files will be saved:");
        const SavePreview preview = PreviewOf(dialog);
        EXPECT_EQ(preview.root, viewerFolder);
        std::vector<wxString> folders;
        for (const SavePreview::Folder& folder : preview.folders) {
            folders.push_back(folder.name);
            for (const wxString& file : folder.files)
                previewed.insert((folder.name + "/" + file).utf8_string());
        }
        // Sorted; the slash of "Truck 7/North" cannot be part of a folder name.
        EXPECT_THAT(folders, testing::ElementsAre("Cold store 1", "Pharmacy fridge", "Truck 7-North", "others"));
        Click(dialog, wxID_OK);
    })});
    Press(ID_SAVE);

    ASSERT_EQ(previewed.size(), 12u);
    std::set<std::string> expected;
    int failures = 0;
    for (const std::string& file : previewed) {
        if (file.starts_with("Pharmacy fridge/")) {
            EXPECT_THAT(Info().utf8_string(), HasSubstr("\nUnable to save " + viewer / file)) << file;
            ++failures;
        } else {
            EXPECT_THAT(Info().utf8_string(), HasSubstr("\nSaved " + viewer / file)) << file;
            expected.insert(file);
        }
    }
    EXPECT_GT(failures, 0);
    EXPECT_EQ(SavedFiles(), expected) << "the preview shows where each file goes";
    EXPECT_EQ(log->Count(wxLOG_Error), 0);  // no message box: the lines say it
}

TEST_F(ReaderDriveTest, CancelledMultiSaveWritesNothing)
{
    Download();
    frame->recordList->Select(0);
    frame->recordList->Select(1);
    Settle();
    DialogAnswers answers({InLoop<MultisaveDialog>([](MultisaveDialog& dialog) { Click(dialog, wxID_CANCEL); })});
    Press(ID_SAVE);
    EXPECT_TRUE(SavedFiles().empty());
}

// On a full disk no record is saved, and no folder that the save made stays behind empty; a
// folder that was there before stays.
TEST_F(ReaderDriveTest, MultiSaveOntoAFullDiskLeavesNoEmptyFolder)
{
    Download();
    Press(ID_SELECT_ALL);
    Settle();
    std::filesystem::create_directory(viewer / "Cold store 1");
    DialogAnswers answers({InLoop<MultisaveDialog>([](MultisaveDialog& dialog) { Click(dialog, wxID_OK); })});
    {
        const DiskFullAfter full(64);
        Press(ID_SAVE);
    }
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(viewer.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"Cold store 1", "z-kelw"}));
    EXPECT_TRUE(std::filesystem::is_empty(viewer / "Cold store 1"));
    const std::string info = Info().utf8_string();
    EXPECT_THAT(info, testing::Not(HasSubstr("\nSaved ")));
    std::size_t failures = 0;
    for (std::size_t at = info.find("\nUnable to save "); at != std::string::npos; at = info.find("\nUnable to save ", at + 1))
        ++failures;
    EXPECT_EQ(failures, 12u);
}

}  // namespace
