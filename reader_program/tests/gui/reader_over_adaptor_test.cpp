// The main window and its reader dialogs against a simulated reader behind the simulated USB
// adaptor, served on a pseudo-terminal and reached as COM5 through the real library.
// First: its windowing names (TRUE, FALSE) would meet the toolkit's macros of the same names.
#include "platform/win/wx/x11_windows.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/progdlg.h>
#include <wx/regex.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "../fakes.h"
#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/reader_simulator.h"
#include "forwarding_reader.h"
#include "grace_dialog.h"
#include "gui_fixture.h"
#include "port_config_dialog.h"
#include "platform/clock/clock.h"
#include "sample_reader.h"
#include "simulated_library.h"

// GTK and Xlib last: their macros (TRUE, None, ...) would clash with the names above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The library's reader over the adaptor, with a look taken at every progress report it makes,
// after the program has shown it and before the reader reads on.
class WatchedReader : public ForwardingReader {
public:
    using ForwardingReader::ForwardingReader;
    bool DownloadRecords(ZKEL::ProgressCallback progress, ZKEL::RecordCallback onRecord) override
    {
        forward = progress;
        return reader_->DownloadRecords(Reported, onRecord);
    }
    static inline std::function<void()> look;

private:
    // The library's progress callback carries no context.
    static void Reported(int k)
    {
        forward(k);
        look();
    }
    static inline ZKEL::ProgressCallback forward = nullptr;
};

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
        BuildSampleReader(drive.path().string(), 2);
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

// What the screen shows of the progress box while the reader reads on.
struct ProgressLook {
    wxString text;
    int allocatedWidth = 0;
    int naturalWidth = 0;
    bool painted = false;   // the label's text is drawn in the box as the server shows it
    bool endDrawn = false;  // and so is the end of its text
};

wxGenericProgressDialog* ShownProgressBox()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* box = dynamic_cast<wxGenericProgressDialog*>(window); box && box->IsShown())
            return box;
    return nullptr;
}

// Dark pixels, as text is drawn, in the columns from left to right of the rows of the area.
bool HasText(const win::x11::Pixels& shot, const wxRect& area, int left, int right)
{
    for (int y = std::max(area.GetTop(), 0); y <= area.GetBottom() && y < shot.height; ++y)
        for (int x = std::max(left, 0); x < right && x < shot.width; ++x) {
            const std::uint8_t* pixel = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            if (pixel[0] + pixel[1] + pixel[2] < 3 * 100)
                return true;
        }
    return false;
}

// The box's message as the toolkit has laid it out, and as the X server shows it; a screenshot
// of the box goes to the file named.
ProgressLook LookAtProgressBox(const std::string& screenshot)
{
    ProgressLook look;
    wxGenericProgressDialog* box = ShownProgressBox();
    if (!box)
        return look;
    wxStaticText* label = nullptr;
    for (wxWindow* child : box->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->GetLabel() == box->GetMessage())
            label = text;
    if (!label)
        return look;
    look.text = label->GetLabel();
    GtkWidget* widget = label->GetHandle();
    look.allocatedWidth = gtk_widget_get_allocated_width(widget);
    // The width GTK draws the text in: the label's own preferred width may be what it was told.
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, look.text.utf8_str());
    pango_layout_get_pixel_size(layout, &look.naturalWidth, nullptr);
    g_object_unref(layout);
    GtkAllocation place;
    gtk_widget_get_allocation(widget, &place);

    GdkWindow* window = gtk_widget_get_window(box->GetHandle());
    const win::x11::Pixels shot =
        win::x11::CaptureWindow(GDK_WINDOW_XDISPLAY(window), win::x11::WindowOf(box->GetHandle()));
    const wxRect area(place.x, place.y, place.width, place.height);
    look.painted = HasText(shot, area, place.x, place.x + look.naturalWidth);
    look.endDrawn = HasText(shot, area, place.x + look.naturalWidth * 85 / 100, place.x + look.naturalWidth);
    if (!shot.rgb.empty()) {
        wxImage image(shot.width, shot.height);
        std::copy(shot.rgb.begin(), shot.rgb.end(), image.GetData());
        image.SaveFile(screenshot, wxBITMAP_TYPE_PNG);
    }
    return look;
}

// During a download of 24 records over the adaptor the progress box is on the screen from the
// first report on, painted, and shows its whole text at every look: never blank, never cut when
// the record number gains a digit.
TEST_F(ReaderOverAdaptorTest, TheProgressBoxShowsItsWholeTextAtEveryLook)
{
    wxInitAllImageHandlers();
    reader.Load(sim::ReaderRecords(24), 30, 60, 12, 0xBEEF);
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    // Each look lets the time of a shown text pass, so that every report is shown.
    platform::VirtualClock clock;
    platform::ScopedClock onClock(clock);
    const std::filesystem::path shots =
        std::filesystem::temp_directory_path() / ("kalveror-progress-" + std::to_string(getpid()));
    std::filesystem::create_directories(shots);
    std::vector<ProgressLook> looks;
    WatchedReader::look = [&] {
        looks.push_back(LookAtProgressBox((shots / ("look-" + std::to_string(looks.size()) + ".png")).string()));
        clock.Advance(1000);
    };
    WatchingLibrary watching(world);
    OpenFrame(watching);
    Press(ID_DOWNLOAD_READER);
    Settle();
    WatchedReader::look = nullptr;

    ASSERT_EQ(frame->recordList->GetItemCount(), 24);
    ASSERT_GE(looks.size(), 3u);
    const wxRegEx shownText("^(Downloading Records|Downloaded record [0-9]+ of 24)$");
    for (std::size_t n = 0; n < looks.size(); ++n) {
        const ProgressLook& look = looks[n];
        SCOPED_TRACE(testing::Message() << "look " << n << " \"" << look.text << "\", " << look.allocatedWidth
                                        << " of " << look.naturalWidth << " pixels, screenshot in " << shots);
        EXPECT_TRUE(shownText.Matches(look.text));
        EXPECT_GE(look.allocatedWidth, look.naturalWidth);
        EXPECT_TRUE(look.painted) << "a blank box";
        EXPECT_TRUE(look.endDrawn) << "a cut text";
    }
    EXPECT_TRUE(std::any_of(looks.begin(), looks.end(), [](const ProgressLook& look) {
        return wxRegEx("record [0-9]{2} of").Matches(look.text);
    })) << "a record number of two digits was shown";
    if (!HasFailure())
        std::filesystem::remove_all(shots);  // kept to be looked at when a look failed
}

}  // namespace
