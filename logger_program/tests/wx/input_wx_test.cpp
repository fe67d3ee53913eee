// The program used as a person uses it on a real display: keys and clicks synthesized through
// the X server reach the program's dialogs, menus and popups, and what they did is read back.
#include "display_fixture.h"
#include "x_input.h"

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
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using namespace win;
namespace fs = std::filesystem;

// A step that waits for a dialog of the program by its caption.
XSteps::Step WaitForDialog(const char* caption, HWND& dialog)
{
    return [caption, &dialog] {
        dialog = FindWindow(nullptr, caption);
        return dialog != nullptr && IsWindowVisible(dialog);
    };
}

XSteps::Step Do(std::function<void()> action)
{
    return [action] {
        action();
        return true;
    };
}

class InputOnTheDisplay : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        data_ = fs::temp_directory_path() / ("zkdlw_input_" + std::to_string(getpid()));
        fs::create_directories(data_);
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        ProgramInstance = &ProgramResources();
        steps_ = std::make_unique<XSteps>();  // a timer needs the toolkit started
    }
    void TearDown() override
    {
        steps_.reset();
        DisplayTest::TearDown();
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(data_);
    }

    // The frame's size as the X server has it.
    wxSize FrameSize(HWND dialog) const
    {
        wxWindow* frame = wxGetTopLevelParent(backend_->ClientOf(dialog));
        GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(frame->GetHandle()));
        return {gdk_window_get_width(window), gdk_window_get_height(window)};
    }

    // Whether the first dialog's window lies above the second's in the X server's stacking order.
    bool Above(HWND upper, HWND lower) const
    {
        const std::vector<std::uint64_t> order = x11::StackingOrder(wxGetX11Display());
        const auto at = [&order](std::uint64_t window) { return std::find(order.begin(), order.end(), window); };
        return at(XWindowOf(*backend_, upper)) > at(XWindowOf(*backend_, lower));
    }

    // The program as its entry point starts it: slot 1 on the adaptor at COM5, no search at start.
    int RunProgram()
    {
        std::ofstream(SideFilePathCreate(SideFilePortConfiguration), std::ios::binary)
            << "0 100 1 0 0 0 0 0 0 0 1 0 0 0 5 2 3 4\r\n";
        return AppMain(CommunicationsEdition, &ProgramResources(), nullptr, "", SW_SHOWNORMAL);
    }

    fs::path data_;
    std::unique_ptr<XSteps> steps_;
};

TEST_F(InputOnTheDisplay, TypedPasswordReadsBackAsTypedAndUnlocks)
{
    setenv(ServicePasswordSetting, "Hello world", 1);
    HWND dialog = nullptr;
    std::string typed;
    steps_->Run({WaitForDialog("Password", dialog), Do([&] { ClickControl(*backend_, dialog, 113); }),
                Do([] { TypeText("Hello world"); }), [&] {
                    typed = ControlText(dialog, 113);
                    return typed.size() == std::string("Hello world").size();
                },
                Do([&] { ClickControl(*backend_, dialog, 301); })},
               [&] { PostMessage(dialog, WM_COMMAND, 102, 0); });
    EXPECT_EQ(AskServicePassword(nullptr), 1);
    EXPECT_TRUE(steps_->Done());
    EXPECT_EQ(typed, "Hello world");
    unsetenv(ServicePasswordSetting);
}

// The start dialog on a logger served behind the simulated adaptor: a comment typed, the day
// moved on by the picture button, the question answered.
TEST_F(InputOnTheDisplay, StartDialogTakesTypedCommentsAndItsArrowButtons)
{
    ServedAdaptorLogger adaptor;

    HWND dialog = nullptr;
    std::string currentDay, startDay, question;
    steps_->Run({WaitForDialog("Start Logger", dialog), Do([&] { ClickControl(*backend_, dialog, 103); }),
                Do([] { TypeText("Dialog line"); }), Do([&] { ClickControl(*backend_, dialog, 850); }),
                // The comment is typed in full and the arrow has chosen a delayed start.
                [&] { return ControlText(dialog, 103) == "Dialog line" && IsDlgButtonChecked(dialog, 138) == BST_CHECKED; },
                Do([&] {
                    currentDay = ControlText(dialog, 765);
                    startDay = ControlText(dialog, 757);
                    ClickControl(*backend_, dialog, 137);
                }),
                [&] {
                    GtkWidget* box = ShownMessageBox();
                    if (box)
                        question = MessageBoxText(box);
                    return box != nullptr;
                },
                Do([] { ClickAt(ScreenCentre(MessageBoxButton(ShownMessageBox(), "Yes"))); }),
                [] { return ShownMessageBox() == nullptr; }, Do([&] { ClickControl(*backend_, dialog, 102); })},
               [&] { PostMessage(dialog, WM_COMMAND, 102, 0); });
    StartLoggerDialog(adaptor.slot);

    EXPECT_TRUE(steps_->Done());
    EXPECT_NE(startDay, currentDay) << "the day's up arrow chooses a delayed start";
    EXPECT_EQ(question, "Start Logger on USB-COM:7?");
    const auto& memory = adaptor.logger->Memory();
    EXPECT_EQ(std::string(memory.begin() + 54, memory.begin() + 66), "Dialog line\r");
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
                Do([] { PostMessage(MainWindow, WM_CLOSE, 0, 0); })},
               [] { PostMessage(MainWindow, WM_CLOSE, 0, 0); });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(steps_->Done());
    EXPECT_EQ(after, before) << "a check mark must not resize the frame";
    EXPECT_GT(before.x, 400);
    EXPECT_NEAR(popup.x + popup.width / 2, icon.x, 2) << "the popup is centred on the icon";
    EXPECT_NEAR(popup.y, icon.y, 30);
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
                // This box (it has no owner) lets its first click go by on the bare Xvfb display
                // (no window manager): the click is given again until the box is gone.
                [] {
                    if (GtkWidget* box = ShownMessageBox()) {
                        ClickAt(ScreenCentre(MessageBoxButton(box, "OK")));
                        return false;
                    }
                    return true;
                },
                Do([] { ClickAt(ScreenCentre(ShownMenuItem("Options"))); }),
                [] { return ShownMenuItem("Port Configuration") != nullptr; },
                Do([] { ClickAt(ScreenCentre(ShownMenuItem("Port Configuration"))); }),
                WaitForDialog("Ports Configuration", ports),
                Do([&] {
                    portsAbove = Above(ports, MainWindow);
                    ClickControl(*backend_, ports, 102);
                }),
                [&] { return !IsWindow(ports); }, Do([] { PostMessage(MainWindow, WM_CLOSE, 0, 0); })},
               [&] {
                   if (IsWindow(ports))
                       PostMessage(ports, WM_COMMAND, IDCANCEL, 0);
                   PostMessage(MainWindow, WM_CLOSE, 0, 0);
               });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(steps_->Done());
    EXPECT_EQ(helpBox.rfind("Unable to open help viewer: CreateProcess error 2 when trying to execute", 0), 0u) << helpBox;
    EXPECT_TRUE(portsAbove);
}

}  // namespace
