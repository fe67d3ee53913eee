// The main window and its reader dialogs against a simulated reader behind the simulated USB
// adaptor, served on a pseudo-terminal and reached as COM5 through the real library.
#include "progress_box_look.h"

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>

#include <wx/combobox.h>
#include <wx/regex.h>
#include <wx/spinctrl.h>

#include "../fakes.h"
#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/reader_simulator.h"
#include "grace_dialog.h"
#include "gui_fixture.h"
#include "port_config_dialog.h"
#include "platform/clock/clock.h"
#include "sample_reader.h"
#include "simulated_library.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Progress texts laid out to be measured or drawn, by the program or the toolkit.
int progressTextsLaidOut = 0;

}  // namespace

// Pango's own, counting the progress texts: every text measured or drawn is laid out through it.
extern "C" void pango_layout_set_text(PangoLayout* layout, const char* text, int length)
{
    using SetText = void (*)(PangoLayout*, const char*, int);
    static const auto pango = reinterpret_cast<SetText>(dlsym(RTLD_NEXT, "pango_layout_set_text"));
    if (text != nullptr &&
        std::string_view(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length)).starts_with("Downloaded record"))
        ++progressTextsLaidOut;
    pango(layout, text, length);
}

namespace {

class WatchingLibrary : public SimulatedLibrary {
public:
    using SimulatedLibrary::SimulatedLibrary;
    ZKEL::KalveroR* CreateReader(ZKEL::USBAdaptor* adaptor) override
    {
        return new WatchedReader(SimulatedLibrary::CreateReader(adaptor));
    }
};

class ReaderOverAdaptorTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        reader.AttachTo(adaptor);
        reader.Load(sim::ReaderRecords(5), 30, 60, 12, 0xBEEF);
        reader.controller.SetBatteryMeasurement(800);  // 3.2 V
        host = std::make_unique<sim::AdaptorPtyHost>(adaptor);
        setenv("KALV_COM_MAP", ("COM5=" + host->DevicePath()).c_str(), 1);
        BuildSampleReader(drive.path().string(), 2, std::time(nullptr));
        std::filesystem::create_directory(empty / "stick");
        world.drives = {drive.path().string() + "/", empty / "stick/"};
        world.adaptorPort = "COM5";
    }

    void TearDown() override
    {
        GuiTest::TearDown();
        unsetenv("KALV_COM_MAP");
    }

    // Grace periods as the reader keeps them in its flash: cold, hot.
    std::pair<int, int> StoredGracePeriods()
    {
        const auto& flash = reader.controller.Flash();
        const auto word = [&](std::size_t at) { return flash[at] * 256 + flash[at + 1]; };
        return {word(sim::ReaderFlashMap::ColdGrace), word(sim::ReaderFlashMap::HotGrace)};
    }

    sim::AdaptorSimulator adaptor;
    sim::ReaderSimulator reader;
    std::unique_ptr<sim::AdaptorPtyHost> host;
    TempFolder drive{"kalveror reader"};
    TempFolder empty{"kalveror drive"};
    fake::World world;
    SimulatedLibrary library{world};
};

TEST_F(ReaderOverAdaptorTest, DownloadFillsTheListFromTheConfiguredPort)
{
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    OpenFrame(library);
    Press(ID_DOWNLOAD_READER);
    Settle();

    ASSERT_EQ(frame->recordList->GetItemCount(), 5);
    EXPECT_THAT(Info().utf8_string(), testing::MatchesRegex("Downloaded 5 records in [0-9]+\\.[0-9] seconds"));
    EXPECT_EQ(log->Count(wxLOG_Error), 0);
    EXPECT_THAT(RowOrder(), ElementsAre(0, 1, 2, 3, 4));
    std::set<wxString> serials;
    for (long row = 0; row < 5; ++row) {
        EXPECT_EQ(Cell(row, SerialColumn).length(), 12u) << row;
        EXPECT_FALSE(Cell(row, TimeColumn).empty()) << row;
        serials.insert(Cell(row, SerialColumn));
    }
    EXPECT_EQ(serials.size(), 5u);
    EXPECT_TRUE(Enabled(ID_SELECT_ALL));
    EXPECT_GE(reader.controller.FlashReads(), 1);
}

// A reader pulled away in the middle gives the communications error, never a summary that
// could pass for a whole download.
TEST_F(ReaderOverAdaptorTest, ReaderLostInTheMiddleOfADownloadIsReported)
{
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    reader.controller.StopAtFlashRead(2);  // the record count and the first chunk, then silence
    OpenFrame(library);
    Press(ID_DOWNLOAD_READER);
    Settle();

    EXPECT_EQ(frame->recordList->GetItemCount(), 0);
    EXPECT_EQ(Info(), "");
    ASSERT_EQ(log->Count(wxLOG_Error), 1);
    EXPECT_THAT(log->messages.back().text.utf8_string(), HasSubstr("A communications error has occured."));
}

// Every row's alarm mark asks the reader for its grace periods; a listing reads them once. So
// what a download puts on the wire beyond the library's own fetch of the records stays the
// same, however many records there are.
TEST_F(ReaderOverAdaptorTest, DownloadMakesNoWireTransactionPerRow)
{
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    OpenFrame(library);
    Press(ID_DOWNLOAD_READER);  // connects; the downloads below use the reader it holds
    Settle();
    const auto transactionsBeyondTheFetch = [&](int records) {
        reader.Load(sim::ReaderRecords(records), 30, 60, 12, 0xBEEF);
        std::size_t before = adaptor.TransactionsSeen();
        Owned<ZKEL::USBAdaptor> ownAdaptor(ZKELCreateUSBAdaptor("COM5"));
        Owned<ZKEL::KalveroR> ownReader(ZKELCreateKalveroR(ownAdaptor.get()));
        EXPECT_TRUE(ownReader->DownloadRecords(nullptr, nullptr));
        const std::size_t fetch = adaptor.TransactionsSeen() - before;

        before = adaptor.TransactionsSeen();
        Press(ID_DOWNLOAD_READER);
        Settle();
        EXPECT_EQ(frame->recordList->GetItemCount(), records);
        return adaptor.TransactionsSeen() - before - fetch;
    };
    EXPECT_EQ(transactionsBeyondTheFetch(2), transactionsBeyondTheFetch(20));
}

TEST_F(ReaderOverAdaptorTest, CheckReaderShowsWhatTheReaderReportsAndEmptiesTheList)
{
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    OpenFrame(library);
    Press(ID_DOWNLOAD_READER);
    Settle();
    ASSERT_EQ(frame->recordList->GetItemCount(), 5);

    Press(ID_CHECK_READER);
    EXPECT_EQ(Info(), "Reader Information\nSerial Number: 48879\nRecords Available: 5\n"
                      "Cold Grace Period: 30 minutes\nHot Grace Period: 60 minutes\nBattery Voltage: 3.20 V\n");
    EXPECT_EQ(frame->recordList->GetItemCount(), 0);
    EXPECT_FALSE(Enabled(ID_SELECT_ALL));
    EXPECT_EQ(log->Count(wxLOG_Error), 0);
}

TEST_F(ReaderOverAdaptorTest, CheckReaderWithTheAdaptorSilentIsReported)
{
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    adaptor.SetFaults({.silent = true});
    world.drives.clear();  // nothing else to find either
    OpenFrame(library);
    Press(ID_CHECK_READER);
    EXPECT_EQ(Info(), "");
    ASSERT_EQ(log->Count(wxLOG_Error), 1);
    EXPECT_THAT(log->messages.back().text.utf8_string(), HasSubstr("Please check your connection and try again."));
}

TEST_F(ReaderOverAdaptorTest, EraseDialogSendsTheGracePeriodsAndTheCheckReadsThemBack)
{
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    wxConfigBase::Get()->Write(GracePeriodColdKey, 15L);
    OpenFrame(library);
    DialogAnswers answers({InLoop<GraceDialog>([](GraceDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Erase Reader and Set Grace Periods");
        EXPECT_EQ(dialog.coldControl()->GetValue(), 15);  // stored earlier
        EXPECT_EQ(dialog.hotControl()->GetValue(), 0);    // never stored
        dialog.coldControl()->SetValue(20);
        dialog.hotControl()->SetValue(999);
        Click(dialog, wxID_OK);
    })});
    Press(ID_RESET_READER);

    EXPECT_EQ(reader.controller.Erasures(), 1);
    EXPECT_EQ(reader.RecordCount(), 0);
    EXPECT_EQ(StoredGracePeriods(), std::make_pair(20, 999));
    EXPECT_THAT(Info().utf8_string(), HasSubstr("Records Available: 0\nCold Grace Period: 20 minutes\n"
                                                "Hot Grace Period: 999 minutes\n"));
    const Settings settings = frame->settings();
    EXPECT_EQ(settings.Number(GracePeriodColdKey), 20);
    EXPECT_EQ(settings.Number(GracePeriodHotKey), 999);
    EXPECT_EQ(log->Count(wxLOG_Error), 0);
}

TEST_F(ReaderOverAdaptorTest, EraseThatFindsNoReaderKeepsTheDialogOpenAndStoresNothing)
{
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    adaptor.SetFaults({.silent = true});
    world.drives.clear();
    OpenFrame(library);
    DialogAnswers answers({InLoop<GraceDialog>([&](GraceDialog& dialog) {
        dialog.coldControl()->SetValue(20);
        Click(dialog, wxID_OK);
        EXPECT_TRUE(dialog.IsModal());
        ASSERT_EQ(log->Count(wxLOG_Error), 1);
        EXPECT_EQ(log->messages.back().text, "A communications error has occurred. ");
        Click(dialog, wxID_CANCEL);
    })});
    Press(ID_RESET_READER);

    EXPECT_EQ(reader.controller.Erasures(), 0);
    EXPECT_EQ(reader.RecordCount(), 5);
    EXPECT_FALSE(frame->settings().Number(GracePeriodColdKey));
    EXPECT_EQ(Info(), "");  // no check after a cancel
}

TEST_F(ReaderOverAdaptorTest, PortDialogListsDrivesThenTheAdaptorAndStoresTheChoiceThatAnswers)
{
    wxConfigBase::Get()->Write(PortPathKey, "com5");
    OpenFrame(library);
    DialogAnswers answers({InLoop<PortConfigDialog>([&](PortConfigDialog& dialog) {
        wxComboBox* ports = dialog.portList();
        const wxArrayString entries = ports->GetStrings();
        EXPECT_THAT(std::vector<wxString>(entries.begin(), entries.end()),
                    ElementsAre(wxString(world.drives[0]), wxString(world.drives[1]), "COM5"));
        EXPECT_EQ(ports->GetSelection(), 2);  // the stored port, whatever its case

        ports->SetSelection(1);  // a drive without a reader: said so, and nothing is stored
        Click(dialog, wxID_OK);
        EXPECT_TRUE(dialog.IsModal());
        ASSERT_EQ(log->Count(wxLOG_Error), 1);
        EXPECT_EQ(log->messages.back().text, "No Reader was found on that port. ");
        EXPECT_EQ(frame->settings().Text(PortPathKey), "com5");

        ports->SetSelection(2);
        Click(dialog, wxID_OK);
    })});
    Press(ID_PORT_CONFIGURATION);

    EXPECT_EQ(frame->settings().Text(PortPathKey), "COM5");
    EXPECT_THAT(Info().utf8_string(), testing::StartsWith("Reader Information\nSerial Number: 48879\n"));
    EXPECT_EQ(log->Count(wxLOG_Error), 1);
}

TEST_F(ReaderOverAdaptorTest, PortDialogStoresAReaderDriveAsListed)
{
    OpenFrame(library);
    DialogAnswers answers({InLoop<PortConfigDialog>([](PortConfigDialog& dialog) {
        EXPECT_EQ(dialog.portList()->GetSelection(), 0);  // nothing stored: the first entry
        Click(dialog, wxID_OK);
    })});
    Press(ID_PORT_CONFIGURATION);

    EXPECT_EQ(frame->settings().Text(PortPathKey), wxString::FromUTF8(world.drives[0]));
    EXPECT_THAT(Info().utf8_string(), HasSubstr("Records Available: 2\n"));
    EXPECT_EQ(log->Count(wxLOG_Error), 0);
}

TEST_F(ReaderOverAdaptorTest, CancelledPortDialogKeepsTheRecords)
{
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    OpenFrame(library);
    Press(ID_DOWNLOAD_READER);
    Settle();
    DialogAnswers answers({InLoop<PortConfigDialog>([](PortConfigDialog& dialog) { Click(dialog, wxID_CANCEL); })});
    Press(ID_PORT_CONFIGURATION);
    EXPECT_EQ(frame->recordList->GetItemCount(), 5);
    EXPECT_EQ(frame->settings().Text(PortPathKey), "COM5");
}

// During a download of 24 records over the adaptor the progress box is on the screen from the
// first report on, painted, and shows its whole text at every look, beside a bar as far along as
// the text says: never blank, never cut when the record number gains a digit, never a report
// behind.
TEST_F(ReaderOverAdaptorTest, TheProgressBoxShowsItsWholeTextBesideItsBarAtEveryLook)
{
    wxInitAllImageHandlers();
    reader.Load(sim::ReaderRecords(24), 30, 60, 12, 0xBEEF);
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    // Each look lets the time of a shown text pass, so that every report is shown.
    platform::VirtualClock clock;
    platform::ScopedClock onClock(clock);
    ProgressBoxWatch watch("progress");
    WatchedReader::look = [&] {
        watch.Look();
        clock.Advance(1000);
    };
    WatchingLibrary watching(world);
    OpenFrame(watching);
    Press(ID_DOWNLOAD_READER);
    Settle();
    WatchedReader::look = nullptr;

    ASSERT_EQ(frame->recordList->GetItemCount(), 24);
    ASSERT_GE(watch.looks().size(), 3u);
    ExpectEachLookWholeAndInStep(watch, 24);
    EXPECT_TRUE(std::any_of(watch.looks().begin(), watch.looks().end(), [](const ProgressLook& look) {
        return wxRegEx("record [0-9]{2} of").Matches(look.text);
    })) << "a record number of two digits was shown";
}

// A reader announcing 65,535 records, more than its memory holds, is refused at once: no progress
// text is measured for a download that shows none. The texts of a download the reader makes are
// counted the same way.
TEST_F(ReaderOverAdaptorTest, ACountTheReaderCannotHoldIsRefusedWithNoProgressTextMeasured)
{
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    OpenFrame(library);
    std::vector<std::uint8_t>& flash = reader.controller.Flash();
    flash[sim::ReaderFlashMap::RecordCount] = 0xFF;
    flash[sim::ReaderFlashMap::RecordCount + 1] = 0xFF;
    progressTextsLaidOut = 0;
    Press(ID_DOWNLOAD_READER);
    Settle();

    EXPECT_EQ(progressTextsLaidOut, 0);
    EXPECT_EQ(frame->recordList->GetItemCount(), 0);
    ASSERT_EQ(log->Count(wxLOG_Error), 1);
    EXPECT_THAT(log->messages.back().text.utf8_string(), HasSubstr("A communications error has occured."));

    reader.Load(sim::ReaderRecords(5), 30, 60, 12, 0xBEEF);
    Press(ID_DOWNLOAD_READER);
    Settle();
    EXPECT_EQ(frame->recordList->GetItemCount(), 5);
    EXPECT_GT(progressTextsLaidOut, 0) << "the texts a download shows are counted";
}

}  // namespace
