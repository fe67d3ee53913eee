// The program used as a person uses it on a real display: keys and clicks synthesized through
// the X server reach the program's dialogs, menus and popups, and what they did is read back.
#include "program_on_display.h"

#include "../adaptor_fixture.h"
#include "devices/logger_image.h"
#include "dialog_support.h"
#include "logger_memory.h"
#include "main_window.h"
#include "port_slots.h"
#include "program_start.h"
#include "service_edition.h"
#include "setup_dialogs.h"
#include "side_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <wx/textctrl.h>

#include <unistd.h>

namespace {

using namespace win;
namespace fs = std::filesystem;

// A step that waits for a dialog of the program by its caption, until the screen shows it.
XSteps::Step WaitForDialog(const WxBackend& backend, const char* caption, HWND& dialog)
{
    return [&backend, caption, &dialog] {
        dialog = FindWindow(nullptr, caption);
        return OnTheScreen(backend, dialog);
    };
}

// A step that waits for a message box and reads its text.
XSteps::Step WaitForMessageBox(std::string& text)
{
    return [&text] {
        GtkWidget* box = ShownMessageBox();
        if (box)
            text = MessageBoxText(box);
        return box != nullptr;
    };
}

// A step that waits until the program has started and the first port's icon shows.
bool PortIconShown()
{
    return MainWindow != nullptr && StartupTicks >= 4 && IsWindowVisible(GetDlgItem(MainWindow, 1001));
}

class InputOnTheDisplay : public ProgramOnTheDisplay {
protected:
    // The frame's size as the X server has it.
    wxSize FrameSize(HWND dialog) const
    {
        wxWindow* frame = wxGetTopLevelParent(backend_->ClientOf(dialog));
        GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(frame->GetHandle()));
        return {gdk_window_get_width(window), gdk_window_get_height(window)};
    }

    // The password typed into its field and then entered by the press given; it reads back as
    // typed and unlocks.
    // Types the password into its field, then takes the steps that press "Enter".
    void EnterPassword(const std::function<std::vector<XSteps::Step>(HWND&)>& press)
    {
        setenv(ServicePasswordSetting, "Hello world", 1);
        HWND dialog = nullptr;
        std::string typed;
        std::vector<XSteps::Step> steps{WaitForDialog(*backend_, "Password", dialog),
                                        Do([&] { ClickControl(*backend_, dialog, 113); }),
                                        Do([] { TypeText("Hello world"); }), [&] {
                                            typed = ControlText(dialog, 113);
                                            return typed.size() == std::string("Hello world").size();
                                        }};
        std::ranges::move(press(dialog), std::back_inserter(steps));
        steps_->Run(std::move(steps));
        EXPECT_EQ(AskServicePassword(nullptr), 1);
        EXPECT_TRUE(steps_->Done());
        EXPECT_EQ(typed, "Hello world");
        unsetenv(ServicePasswordSetting);
    }
};

TEST_F(InputOnTheDisplay, TypedPasswordReadsBackAsTypedAndUnlocks)
{
    EnterPassword([this](HWND& dialog) { return std::vector<XSteps::Step>{Do([&] { ClickControl(*backend_, dialog, 301); })}; });
}

// Return in the password field presses the dialog's default button, "Enter".
TEST_F(InputOnTheDisplay, ReturnEntersThePassword)
{
    EnterPassword([](HWND&) { return std::vector<XSteps::Step>{Do([] { PressKey("Return"); })}; });
}

// Tab moves on to "Enter", and Space presses the button that has the focus.
TEST_F(InputOnTheDisplay, SpacePressesTheFocusedButton)
{
    EnterPassword([](HWND& dialog) {
        return std::vector<XSteps::Step>{Do([] { PressKey("Tab"); }),
                                         [&] { return GetFocus() == GetDlgItem(dialog, 301); },
                                         Do([] { PressKey("space"); })};
    });
}

// The start dialog on a logger served behind the simulated adaptor: a comment typed, the day
// moved on by the picture button, the question answered.
TEST_F(InputOnTheDisplay, StartDialogTakesTypedCommentsAndItsArrowButtons)
{
    ServedAdaptorLogger adaptor;

    HWND dialog = nullptr;
    std::string currentDay, startDay, question;
    steps_->Run({WaitForDialog(*backend_, "Start Logger", dialog), Do([&] { ClickControl(*backend_, dialog, 103); }),
                Do([] { TypeText("Dialog line"); }), Do([&] { ClickControl(*backend_, dialog, 850); }),
                // The comment is typed in full and the arrow has chosen a delayed start.
                [&] { return ControlText(dialog, 103) == "Dialog line" && IsDlgButtonChecked(dialog, 138) == BST_CHECKED; },
                Do([&] {
                    currentDay = ControlText(dialog, 765);
                    startDay = ControlText(dialog, 757);
                    ClickControl(*backend_, dialog, 137);
                }),
                WaitForMessageBox(question),
                Do([] { ClickAt(ScreenCentre(MessageBoxButton(ShownMessageBox(), "Yes"))); }),
                [] { return OpenMessageBox() == nullptr; }, Do([&] { ClickControl(*backend_, dialog, 102); })});
    StartLoggerDialog(adaptor.slot);

    EXPECT_TRUE(steps_->Done());
    EXPECT_NE(startDay, currentDay) << "the day's up arrow chooses a delayed start";
    EXPECT_EQ(question, "Start Logger on USB-COM:7?");
    const auto& memory = adaptor.logger->Memory();
    EXPECT_EQ(std::string(memory.begin() + 54, memory.begin() + 66), "Dialog line\r");
}

// A 40-character comment line saved by the start dialog: Setup Logger, whose fields take 30
// typed characters, shows it whole; typing at its end adds nothing, and Save Settings keeps it.
TEST_F(InputOnTheDisplay, SetupShowsALongerCommentWholeAndSavesIt)
{
    const std::string line = "1234567890abcdefghijklmnopqrstuvwxyz=40=";
    LoggerSettings saved;
    saved.commentLines[0] = line;
    ASSERT_TRUE(WriteLoggerSettings(SideFilePathCreate(SideFileLoggerSettings), saved, std::tm{}));

    HWND dialog = nullptr;
    std::string shown;
    steps_->Run({WaitForDialog(*backend_, "Setup  Logger", dialog),
                Do([&] {
                    shown = static_cast<wxTextCtrl*>(backend_->WidgetOf(GetDlgItem(dialog, 103)))->GetValue().ToStdString();
                    ClickControl(*backend_, dialog, 103);
                }),
                Do([] {
                    PressKey("End");
                    TypeText("Z");
                }),
                Do([&] { ClickControl(*backend_, dialog, 101); })});
    SetupLoggerDialog();

    EXPECT_TRUE(steps_->Done());
    EXPECT_EQ(shown, line);
    LoggerSettings read;
    ASSERT_TRUE(ReadLoggerSettings(SideFilePath(SideFileLoggerSettings), read));
    EXPECT_EQ(read.commentLines[0], line);
}

// A logging logger stopped through its port's popup: the question answered, the logger is
// sent the stop.
TEST_F(InputOnTheDisplay, StopLoggerFromThePortPopupStopsTheLogger)
{
    ServedAdaptorLogger adaptor;
    devices::LoggerImageFields logging;
    logging.memorySize = 32768;
    logging.firmwareVersion = 45;
    logging.stateByte = 0x20;
    adaptor.logger->Memory() = devices::BuildLoggerImage(logging);
    const auto& memory = adaptor.logger->Memory();

    std::string question;
    steps_->Run({PortIconShown, ClickPortIcon(), PickMenuItem("Stop Logger"),
                WaitForMessageBox(question),
                Do([] { ClickAt(ScreenCentre(MessageBoxButton(ShownMessageBox(), "Yes"))); }),
                [&] { return memory[HeaderOffset::CommandByte] == CommandStop; },
                Do([] { PostMessage(MainWindow, WM_CLOSE, 0, 0); })});
    EXPECT_EQ(RunProgram(7), 0);
    EXPECT_TRUE(steps_->Done());
    EXPECT_EQ(question, "Do you really want to stop logger 7?");
    EXPECT_EQ(memory[HeaderOffset::CommandByte], CommandStop);
}

// The temperature calibration of the calibration edition, opened from the port's popup and
// driven by the keyboard and the mouse: the values typed into its
// fields reach the logger as its new scale. Equal new values first get "Values too close", a box
// owned by the main window that must stand above the dialog; Return closes it and the second
// value, selected again, is typed anew. A logger at its defaults takes the new values as the
// readings at the ends of its range: 12.5 and 81.25, in hundredths form.
TEST_F(InputOnTheDisplay, TemperatureCalibrationWritesTheTypedScale)
{
    ServedAdaptorLogger adaptor;
    devices::LoggerImageFields pt100;
    pt100.typeLetter = 'P';
    pt100.memorySize = 32768;
    pt100.firmwareVersion = 55;
    pt100.sensorNumber = 2;
    adaptor.logger->Memory() = devices::BuildLoggerImage(pt100);
    const auto& memory = adaptor.logger->Memory();

    HWND dialog = nullptr;
    std::string refusal;
    bool boxAbove = false;
    const auto typeInto = [&](int id, const char* text) {
        return Do([&, id, text] {
            ClickControl(*backend_, dialog, id);
            TypeText(text);
        });
    };
    steps_->Run({PortIconShown, ClickPortIcon(), PickMenuItem("Logger for Temperature", true), PickMenuItem("Calibrate from measurements"),
                WaitForDialog(*backend_, "Z-KEL Calib  - Calibrate from Measurements", dialog),
                [&] { return ControlText(dialog, 201).rfind("P", 0) == 0; },  // the logger has been read
                typeInto(113, "10"), typeInto(105, "12.5"), typeInto(115, "80"), typeInto(114, "12.5"),
                Do([&] { ClickControl(*backend_, dialog, 301); }),
                [&] {
                    GtkWidget* box = ShownMessageBox();
                    if (box) {
                        refusal = MessageBoxText(box);
                        boxAbove = x11::StacksAbove(wxGetX11Display(), x11::WindowOf(box), XWindowOf(*backend_, dialog));
                    }
                    return box != nullptr;
                },
                Do([] { PressKey("Return"); }), [] { return OpenMessageBox() == nullptr; },
                Do([] { TypeText("81.25"); }), [&] { return ControlText(dialog, 114) == "81.25"; },
                Do([&] { ClickControl(*backend_, dialog, 301); }),
                [&] { return memory[32] != 0; },
                Do([&] { ClickControl(*backend_, dialog, 102); }), [&] { return !IsWindow(dialog); },
                Do([] { PostMessage(MainWindow, WM_CLOSE, 0, 0); })});
    EXPECT_EQ(RunProgram(7, CalibrationEdition), 0);

    EXPECT_TRUE(steps_->Done());
    EXPECT_EQ(refusal, "Values too close");
    EXPECT_TRUE(boxAbove) << "the box waiting for its answer lies under the dialog";
    EXPECT_EQ(std::vector<int>(memory.begin() + 32, memory.begin() + 36), (std::vector<int>{0x80 | 50, 12, 0x80 | 25, 81}));
}

// Options > Dump Memory picked from the menu bar, a port's popup opened on its icon and an
// item picked from it: the frame keeps its size and the popup stands centred on the icon.
TEST_F(InputOnTheDisplay, MenuAndPopupPickedWithTheMouse)
{
    wxSize before, after;
    wxRect popup;
    wxPoint icon;
    steps_->Run({[] { return MainWindow != nullptr && StartupTicks >= 4; },
                Do([&] {
                    before = FrameSize(MainWindow);
                    ClickAt(ScreenCentre(ShownMenuItem("Options")));
                }),
                [] { return ShownMenuItem("Dump Memory") != nullptr; },
                Do([] { ClickAt(ScreenCentre(ShownMenuItem("Dump Memory"))); }), [] { return DumpMemory == 1; },
                Do([&] {
                    after = FrameSize(MainWindow);
                    icon = ScreenCentre(*backend_->WidgetOf(GetDlgItem(MainWindow, 1001)));
                    ClickAt(icon);
                }),
                [] { return ShownMenuItem("Show Resistance") != nullptr; },
                Do([&] {
                    GtkWidget* item = ShownMenuItem("Show Resistance");
                    GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(item));
                    gdk_window_get_origin(shown, &popup.x, &popup.y);
                    popup.width = gdk_window_get_width(shown);
                    ClickAt(ScreenCentre(item));
                }),
                [] { return PortSlots[0].showResistance == 1; },
                Do([] { PostMessage(MainWindow, WM_CLOSE, 0, 0); })});
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(steps_->Done());
    EXPECT_EQ(after, before) << "a check mark must not resize the frame";
    EXPECT_GT(before.x, 400);
    EXPECT_NEAR(popup.x + popup.width / 2, icon.x, 2) << "the popup is centred on the icon";
    EXPECT_NEAR(popup.y, icon.y, 30);
}

// Each of twenty single clicks on a port icon opens the port's popup: the click's release reaches
// the main window, which had its press, whatever the presses and releases before it on the popup
// did. "Show Resistance" is picked from each popup, and the next click waits until the program has
// switched it, its popup gone.
TEST_F(InputOnTheDisplay, EverySingleClickOnAPortIconOpensItsPopup)
{
    int shown = 0;
    const XSteps::Step pick = PickMenuItem("Show Resistance");
    std::vector<XSteps::Step> steps{PortIconShown};
    for (int click = 1; click <= 20; ++click) {
        steps.push_back(ClickPortIcon());
        // Picked as soon as the popup shows: a click that opened none never gets past here.
        steps.push_back([&] {
            shown = PortSlots[0].showResistance;
            return pick();
        });
        steps.push_back([&] { return PortSlots[0].showResistance != shown; });
    }
    steps.push_back(Do([] { PostMessage(MainWindow, WM_CLOSE, 0, 0); }));
    steps_->Run(std::move(steps));
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(steps_->Done());
}

// The file list of the file dialog on the screen, once it lists the one file of its folder;
// null before.
GtkTreeView* ShownFileList()
{
    GtkWidget* list = FindShownAnywhere([](GtkWidget* widget) {
        return GTK_IS_TREE_VIEW(widget) && gtk_widget_get_ancestor(widget, GTK_TYPE_FILE_CHOOSER_DIALOG);
    });
    if (!list || !gtk_tree_view_get_model(GTK_TREE_VIEW(list)))
        return nullptr;
    return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(list)), nullptr) == 1 ? GTK_TREE_VIEW(list)
                                                                                                     : nullptr;
}

// The middle of the first row's name on the screen.
wxPoint FirstRow(GtkTreeView* list)
{
    GtkTreePath* first = gtk_tree_path_new_first();
    GdkRectangle name;
    gtk_tree_view_get_cell_area(list, first, gtk_tree_view_get_column(list, 0), &name);
    gtk_tree_path_free(first);
    int x = 0, y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(list, name.x + name.width / 2, name.y + name.height / 2, &x, &y);
    return OnTheScreenAt(GTK_WIDGET(list), x, y);
}

// Choose Sensor's file dialog lies over the port icon, and a file is chosen by a double-click
// whose second press is held: the dialog takes the file at that press and goes, and the release
// lands on the icon under it. That press went to the dialog, so the release is no click on the
// main window: the port's popup does not open again.
TEST_F(InputOnTheDisplay, AReleaseWhosePressWentToTheGoneFileDialogClicksNothing)
{
    const fs::path folder = data_ / "sensors";
    fs::create_directories(folder);
    const std::string probe = folder / "probe.sda";
    std::ofstream(probe) << "0 1 2 3 4\n";
    const fs::path started = fs::current_path();
    fs::current_path(folder);  // where the sensor's file dialog opens

    GtkTreeView* list = nullptr;
    wxPoint row;
    platform::Process doubleClick;
    bool popupAgain = true;
    steps_->Run({PortIconShown, ClickPortIcon(), PickMenuItem("Choose Sensor"),
                [&] { return (list = ShownFileList()) != nullptr; },
                // The main window moves until its port icon lies under the file's row.
                [&] {
                    row = FirstRow(list);
                    const wxPoint iconToRow = row - ScreenCentre(*backend_->WidgetOf(GetDlgItem(MainWindow, PortIconId)));
                    if (std::abs(iconToRow.x) <= 1 && std::abs(iconToRow.y) <= 1)
                        return true;
                    wxWindow* frame = wxGetTopLevelParent(backend_->ClientOf(MainWindow));
                    frame->Move(frame->GetPosition() + iconToRow);
                    return false;
                },
                Do([&] {
                    const std::string x = std::to_string(row.x), y = std::to_string(row.y);
                    // Started, not waited for: the program takes the press while the button is down.
                    doubleClick = StartXdotool(
                        {"mousemove", x, y, "sleep", "0.2", "click", "1", "mousedown", "1", "sleep", "0.4", "mouseup", "1"});
                }),
                [&] { return !platform::IsRunning(doubleClick); },
                [&] { return PortSlots[0].sensorFile == probe; },
                // Every event the server has sent so far, the release's with them, has been handled.
                [] {
                    gdk_display_sync(gdk_display_get_default());
                    return !gdk_events_pending();
                },
                Do([&] {
                    popupAgain = OpenMenuItem("Choose Sensor", false) != nullptr;
                    if (popupAgain)
                        PressKey("Escape");
                }),
                Do([] { PostMessage(MainWindow, WM_CLOSE, 0, 0); })});
    EXPECT_EQ(RunProgram(), 0);
    fs::current_path(started);
    EXPECT_TRUE(steps_->Done());
    EXPECT_EQ(PortSlots[0].sensorFile, probe);
    EXPECT_FALSE(popupAgain) << "the release of the press that chose the file opened the port's popup";
}

// F1 with no help viewer installed gives the box that says so; after it, a dialog opened from
// the menu stands above the main window and takes the clicks meant for it.
TEST_F(InputOnTheDisplay, HelpBoxThenADialogAboveTheMainWindow)
{
    std::string helpBox;
    HWND ports = nullptr;
    bool portsAbove = false;
    steps_->Run({[] { return MainWindow != nullptr && StartupTicks >= 4; },
                Do([this] { ClickAt(ScreenCentre(*backend_->ClientOf(MainWindow))); }), Do([] { PressKey("F1"); }),
                [&] {
                    GtkWidget* box = ShownMessageBox();
                    if (box)
                        helpBox = MessageBoxText(box);
                    return box != nullptr;
                },
                // F1 in the program's own loop asks for help twice (the loop posts the help
                // command and the accelerator gives it too), so the failing viewer is reported
                // in two boxes, one after the other: OK is clicked until no box is left.
                [] {
                    if (!OpenMessageBox())
                        return true;
                    if (GtkWidget* box = ShownMessageBox())
                        ClickAt(ScreenCentre(MessageBoxButton(box, "OK")));
                    return false;
                },
                Do([] { ClickAt(ScreenCentre(ShownMenuItem("Options"))); }),
                [] { return ShownMenuItem("Port Configuration") != nullptr; },
                Do([] { ClickAt(ScreenCentre(ShownMenuItem("Port Configuration"))); }),
                WaitForDialog(*backend_, "Ports Configuration", ports),
                Do([&] {
                    portsAbove = x11::StacksAbove(wxGetX11Display(), XWindowOf(*backend_, ports), XWindowOf(*backend_, MainWindow));
                    ClickControl(*backend_, ports, 102);
                }),
                [&] { return !IsWindow(ports); }, Do([] { PostMessage(MainWindow, WM_CLOSE, 0, 0); })});
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(steps_->Done());
    EXPECT_EQ(helpBox.rfind("Unable to open help viewer: CreateProcess error 2 when trying to execute", 0), 0u) << helpBox;
    EXPECT_TRUE(portsAbove);
}

// The X windows of this process that the screen shows, in order.
std::vector<std::uint64_t> ShownWindows()
{
    gdk_display_sync(gdk_display_get_default());
    std::vector<std::uint64_t> shown;
    for (const ForeignWindow& window : x11::ShownWindowsOf(static_cast<DWORD>(getpid())))
        shown.push_back(window.id);
    std::ranges::sort(shown);
    return shown;
}

class OnlyItsOwnWindowsShown : public InputOnTheDisplay, public ::testing::WithParamInterface<Edition> {};

// Every edition starts with its main window alone on the screen, and a dialog opened from the
// menu bar adds only itself: no window that a person did not ask for covers the menu bar.
TEST_P(OnlyItsOwnWindowsShown, MainWindowAndItsOpenDialogsOnly)
{
    HWND ports = nullptr;
    std::vector<std::uint64_t> alone, withDialog;
    const auto shownAre = [](std::vector<std::uint64_t>& seen, std::vector<std::uint64_t> expected) {
        std::ranges::sort(expected);
        seen = ShownWindows();
        return seen == expected;
    };
    steps_->Run({PortIconShown, [&] { return shownAre(alone, {XWindowOf(*backend_, MainWindow)}); },
                Do([] { ClickAt(ScreenCentre(ShownMenuItem("Options"))); }),
                [] { return ShownMenuItem("Port Configuration") != nullptr; },
                Do([] { ClickAt(ScreenCentre(ShownMenuItem("Port Configuration"))); }),
                WaitForDialog(*backend_, "Ports Configuration", ports),
                [&] { return shownAre(withDialog, {XWindowOf(*backend_, MainWindow), XWindowOf(*backend_, ports)}); },
                Do([&] { ClickControl(*backend_, ports, 102); }), [&] { return !IsWindow(ports); },
                Do([] { PostMessage(MainWindow, WM_CLOSE, 0, 0); })});
    EXPECT_EQ(RunProgram(5, GetParam()), 0);
    EXPECT_TRUE(steps_->Done()) << "shown alone: " << ::testing::PrintToString(alone)
                                << ", with the dialog: " << ::testing::PrintToString(withDialog);
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, OnlyItsOwnWindowsShown,
                         ::testing::Values(CommunicationsEdition, CalibrationEdition, ServiceEdition));

}  // namespace
