#include "platform/process/process.h"
#include "platform/win/wx/testing/window_manager.h"
#include "platform/win/wx/testing/x_input.h"
#include "platform/win/wx/wx_backend.h"
#include "platform/win/wx/wx_host.h"
#include "platform/win/wx/x11_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/textctrl.h>
#include <wx/window.h>

// The display's libraries keep caches for the life of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libglib-2.0\nleak:libdbus-1\nleak:libgtk-3\nleak:libgdk-3\n";
}

namespace win {
namespace {

#include "logger_program/resources/b1880.xpm"
#include "logger_program/resources/zkdlwicomenu.xpm"

constexpr int kPlace = 880;

const ResourceTable& SmokeResources() {
    static const ResourceTable table{
        .dialogs = {{.name = "SMOKE", .caption = "Smoke", .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                     .x = 20, .y = 20, .cx = 220, .cy = 140,
                     .controls = {
                         {ControlKind::Icon, 1001, "ZKDLWICOMENU", 8, 6, 21, 20},
                         {ControlKind::Static, 201, "COM1", 40, 8, 56, 8, WS_VISIBLE | SS_CENTER},
                         {ControlKind::Picture, kPlace, "", 8, 30, 38, 41, 0},
                         {ControlKind::GroupBox, 300, "Interval", 100, 4, 112, 44},
                         {ControlKind::RadioButton, 301, "1 sec", 106, 14, 50, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                         {ControlKind::RadioButton, 302, "2 sec", 106, 28, 50, 10, WS_VISIBLE},
                         {ControlKind::CheckBox, 303, "Wrap  Around", 150, 14, 60, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_LEFTTEXT},
                         {ControlKind::Edit, 304, "10600", 100, 54, 50, 12, WS_VISIBLE | WS_TABSTOP | ES_NUMBER},
                         {ControlKind::Edit, 305, "sen1.sda", 156, 54, 56, 12, WS_VISIBLE | ES_READONLY},
                         {ControlKind::Edit, 306, "secret", 100, 70, 50, 12, WS_VISIBLE | WS_TABSTOP | ES_PASSWORD},
                         {ControlKind::DropDownList, 307, "", 156, 70, 56, 40, WS_VISIBLE | WS_TABSTOP},
                         {ControlKind::Progress, 308, "", 8, 96, 204, 11, WS_VISIBLE},
                         {ControlKind::Button, IDOK, "OK", 8, 116, 50, 14, WS_VISIBLE | WS_TABSTOP},
                     }}},
        .images = {{"B1880", b1880_xpm}, {"ZKDLWICOMENU", zkdlwicomenu_xpm}},
    };
    return table;
}

INT_PTR SmokeProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    SendDlgItemMessage(dialog, 307, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Com"));
    SendDlgItemMessage(dialog, 307, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Usb-Com"));
    SendDlgItemMessage(dialog, 307, CB_SETCURSEL, 1, 0);
    CheckDlgButton(dialog, 301, BST_CHECKED);
    CheckDlgButton(dialog, 303, BST_CHECKED);
    SendDlgItemMessage(dialog, 308, PBM_SETPOS, 40, 0);
    SetDlgItemText(dialog, 201, "USB-COM:5 \xB0" "C");  // a Windows-1252 degree sign
    return TRUE;
}

COLORREF PixelAt(const wxImage& image, int x, int y) {
    return RGB(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// One wx backend and host for each test, as the program has one for its whole run.
class OnTheDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the wx backend needs an X display (run under xvfb-run -a)";
        backend_ = std::make_unique<WxBackend>();
        host_ = std::make_unique<WxHost>(*backend_);
        SetBackend(backend_.get());
        SetHost(host_.get());
    }
    void TearDown() override {
        SetHost(nullptr);
        SetBackend(nullptr);
        ResetWindowing();
        host_.reset();
        backend_.reset();
    }

    std::unique_ptr<WxBackend> backend_;
    std::unique_ptr<WxHost> host_;
};

TEST_F(OnTheDisplay, ShowsADialogWithAPictureAndSavesAScreenshot) {
    HWND dialog = CreateDialog(&SmokeResources(), "SMOKE", nullptr, SmokeProc);
    ASSERT_NE(dialog, nullptr);
    HMENU bar = CreateMenu();
    HMENU help = CreatePopupMenu();
    AppendMenu(help, MF_STRING, 105, "Help");
    AppendMenu(help, MF_STRING | MF_CHECKED, 108, "Dump Memory");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "Help");
    SetMenu(dialog, bar);

    // The busy picture over its place, as the program draws it.
    RECT place;
    GetWindowRect(GetDlgItem(dialog, kPlace), &place);
    POINT at{place.left, place.top};
    ScreenToClient(dialog, &at);
    HBITMAP busy = LoadBitmap(&SmokeResources(), "B1880");
    ASSERT_NE(busy, nullptr);
    HDC dc = GetDC(dialog);
    const RECT area{at.x, at.y, at.x + busy->width, at.y + busy->height};
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    TransparentBlt(dc, at.x, at.y, busy, RGB(192, 192, 192));
    ReleaseDC(dialog, dc);

    // GetMessage waits in the wx event loop until the timer is due.
    SetTimer(dialog, 1, 200, nullptr);
    MSG msg;
    while (GetMessage(&msg) && msg.message != WM_TIMER) DispatchMessage(&msg);
    EXPECT_EQ(msg.hwnd, dialog);

    const wxImage image = backend_->Screenshot(dialog);
    ASSERT_TRUE(image.IsOk());
    EXPECT_TRUE(image.SaveFile("win_smoke.png", wxBITMAP_TYPE_PNG));
    // The picture's light grey is transparent and shows the face colour; its outline shows.
    EXPECT_EQ(PixelAt(image, at.x + 1, at.y + 1), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(PixelAt(image, at.x + 10, at.y + 10), RGB(0, 0, 0));

    DestroyWindow(dialog);
    EXPECT_EQ(backend_->ClientOf(dialog), nullptr);
    EXPECT_FALSE(backend_->Screenshot(dialog).IsOk());
}

const ResourceTable& PlainResources() {
    static const ResourceTable table{
        .dialogs = {{.name = "LEFT", .caption = "Left", .style = WS_POPUP | WS_CAPTION | WS_VISIBLE, .x = 10, .y = 10, .cx = 100, .cy = 50,
                     .controls = {{ControlKind::Static, 201, "Left", 4, 4, 40, 8, WS_VISIBLE}}},
                    {.name = "RIGHT", .caption = "Right", .style = WS_POPUP | WS_CAPTION | WS_VISIBLE, .x = 200, .y = 10, .cx = 100, .cy = 50,
                     .controls = {{ControlKind::Static, 201, "Right", 4, 4, 40, 8, WS_VISIBLE}}},
                    {.name = "CLASSED", .className = "ICONED", .caption = "Classed", .style = WS_POPUP | WS_CAPTION | WS_VISIBLE,
                     .x = 200, .y = 100, .cx = 100, .cy = 50}},
    };
    return table;
}

INT_PTR PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A dialog with a block of one colour drawn on it.
HWND OpenFilled(const char* name, COLORREF colour) {
    HWND dialog = CreateDialog(&PlainResources(), name, nullptr, PlainProc);
    HDC dc = GetDC(dialog);
    const RECT block{20, 30, 120, 70};
    FillRect(dc, &block, CreateSolidBrush(colour));
    ReleaseDC(dialog, dc);
    return dialog;
}

// The program opens its dialogs one after another in one process: each must show its own
// pixels, whether it follows a closed one, stands beside another, or takes a closed one's place.
TEST_F(OnTheDisplay, EachOfSeveralDialogsShowsItsOwnPixels) {
    const auto blockOf = [this](HWND dialog) {
        const wxImage shot = backend_->Screenshot(dialog);
        return shot.IsOk() ? PixelAt(shot, 60, 50) : COLORREF{0xFFFFFFFF};
    };
    HWND first = OpenFilled("LEFT", RGB(255, 0, 0));
    EXPECT_EQ(blockOf(first), RGB(255, 0, 0));
    DestroyWindow(first);

    HWND beside = OpenFilled("RIGHT", RGB(0, 0, 255));
    EXPECT_EQ(blockOf(beside), RGB(0, 0, 255));
    HWND inPlace = OpenFilled("LEFT", RGB(0, 160, 0));
    EXPECT_EQ(blockOf(inPlace), RGB(0, 160, 0));
    EXPECT_EQ(blockOf(beside), RGB(0, 0, 255));

    // Drawn over while open: the new colour shows, not the first one.
    HDC dc = GetDC(beside);
    const RECT block{20, 30, 120, 70};
    FillRect(dc, &block, CreateSolidBrush(RGB(255, 255, 0)));
    ReleaseDC(beside, dc);
    EXPECT_EQ(blockOf(beside), RGB(255, 255, 0));
}

// Only the program's own dialogs are on the screen: measuring the widgets of a template shows
// no window that a person could see or click, with a window manager or without one.
TEST_F(OnTheDisplay, NoWindowButTheDialogsIsShown) {
    HWND dialog = CreateDialog(&SmokeResources(), "SMOKE", nullptr, SmokeProc);
    ASSERT_TRUE(backend_->Screenshot(dialog).IsOk());  // shown and painted
    HWND hidden = CreateDialog(&PlainResources(), "LEFT", nullptr, PlainProc);
    ShowWindow(hidden, SW_HIDE);
    gdk_display_sync(gdk_display_get_default());

    std::vector<std::uint64_t> shown;
    for (const ForeignWindow& window : x11::ShownWindowsOf(static_cast<DWORD>(getpid()))) shown.push_back(window.id);
    const auto frame = static_cast<GtkWidget*>(wxGetTopLevelParent(backend_->ClientOf(dialog))->GetHandle());
    EXPECT_EQ(shown, std::vector<std::uint64_t>{x11::WindowOf(frame)});
}

// The width and height of the first picture a window offers a window manager for its title bar,
// task bar and window switcher; none when it offers none.
std::optional<std::pair<long, long>> IconSizeOf(std::uint64_t window) {
    Display* d = static_cast<Display*>(wxGetX11Display());
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_ICON", False), 0, 2, False, XA_CARDINAL, &type, &format, &count,
                       &after, &data);
    std::optional<std::pair<long, long>> size;
    if (type == XA_CARDINAL && count == 2) size.emplace(reinterpret_cast<long*>(data)[0], reinterpret_cast<long*>(data)[1]);
    if (data) XFree(data);
    return size;
}

// A window of a class with an icon gives it to the desktop. (A window manager may give a window
// without one a stand-in of its own, so only the class's own is asked for.)
TEST_F(OnTheDisplay, AWindowOfAClassWithAnIconShowsItOnTheDesktop) {
    const HICON icon = LoadIcon(&SmokeResources(), "ZKDLWICOMENU");
    RegisterClass({"ICONED", icon});
    HWND classed = CreateDialog(&PlainResources(), "CLASSED", nullptr, PlainProc);
    ASSERT_TRUE(backend_->Screenshot(classed).IsOk());
    EXPECT_EQ(IconSizeOf(XWindowOf(*backend_, classed)), std::make_pair(long{icon->width}, long{icon->height}));
}

// Other programs' windows come and go while the program looks at them, and a window manager that
// ended without tidying up leaves a client list naming windows that are gone: looking passes
// over such a window, and the program goes on.
TEST_F(OnTheDisplay, LookingAtOtherWindowsPassesOverAGoneOne) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window root = DefaultRootWindow(d);
    const Window gone = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d, gone);
    const Atom clientList = XInternAtom(d, "_NET_CLIENT_LIST", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* kept = nullptr;
    XGetWindowProperty(d, root, clientList, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after, &kept);
    const unsigned long listed[] = {gone};
    XChangeProperty(d, root, clientList, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(listed), 1);
    XSync(d, False);

    // Xlib's own handler, which ends the process on an error, as in a process without a toolkit.
    const XErrorHandler toolkits = XSetErrorHandler(nullptr);
    const std::vector<ForeignWindow> windows = x11::TopLevelWindows();
    XSetErrorHandler(toolkits);

    if (kept && type == XA_WINDOW)  // a window manager's own list goes back as it was
        XChangeProperty(d, root, clientList, XA_WINDOW, 32, PropModeReplace, kept, static_cast<int>(count));
    else
        XDeleteProperty(d, root, clientList);
    if (kept) XFree(kept);
    XCloseDisplay(d);
    EXPECT_TRUE(windows.empty());
}

// An edit field's limit stops what the user types or pastes at the field, never a text that the
// program sets: that shows whole, and what the user adds to it is left out.
TEST_F(OnTheDisplay, EditLimitHoldsForTypingOnly) {
    HWND dialog = CreateDialog(&SmokeResources(), "SMOKE", nullptr, SmokeProc);
    HWND edit = GetDlgItem(dialog, 304);
    auto* field = static_cast<wxTextCtrl*>(backend_->WidgetOf(edit));
    SendMessage(edit, EM_LIMITTEXT, 5, 0);
    const struct {
        const char* set;
        const char* pasted;
        const char* shown;
    } cases[] = {
        {"", "123456789", "12345"},
        {"12", "3456789", "12345"},
        {"12345678", "9", "12345678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        SetWindowText(edit, c.set);
        EXPECT_EQ(field->GetValue(), c.set);
        field->AppendText(c.pasted);  // as a paste at the end arrives
        EXPECT_EQ(field->GetValue(), c.shown);
        char text[16] = {};
        GetWindowText(edit, text, sizeof text);
        EXPECT_STREQ(text, c.shown);
    }
}

// Input given from inside whichever loop waits, once what it answers is on the screen. Input that
// has found nothing to answer within half a minute fails the test and ends the test program, as
// the loop it waits in would never end.
class InputWhenShown : public wxTimer {
protected:
    InputWhenShown() { Start(50); }
    bool Late() const { return std::chrono::steady_clock::now() > deadline_; }
    void EndWhenLate(const char* awaited) const {
        if (Late()) EndFailedTestProgram(std::string(awaited) + " did not come on the screen");
    }

private:
    const std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(30);
};

// Picks the first item of the popup menu with the keyboard once the menu is on the screen, and
// notes where the menu stood.
class PickFirstItem : public InputWhenShown {
public:
    explicit PickFirstItem(wxRect& menu) : menu_(menu) {}
    void Notify() override {
        GtkWidget* grab = gtk_grab_get_current();
        if (!grab || !GTK_IS_MENU(grab) || !gtk_widget_get_mapped(grab)) return EndWhenLate("the popup menu");
        Stop();
        GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(grab));
        gdk_window_get_origin(shown, &menu_.x, &menu_.y);
        menu_.SetSize({gdk_window_get_width(shown), gdk_window_get_height(shown)});
        Xdotool({"key", "Down", "Return"});
    }

private:
    wxRect& menu_;
};

// The command of a chosen popup item can keep the window busy: by then the menu is gone from
// the screen and the window under it shows its own pixels again.
TEST_F(OnTheDisplay, ChosenPopupItemLeavesTheScreenBeforeItsCommand) {
    HWND dialog = OpenFilled("LEFT", RGB(255, 0, 0));
    ASSERT_TRUE(backend_->Screenshot(dialog).IsOk());
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 2008, "Download Data");
    const RECT& client = GetWindowState(dialog)->client;
    wxRect menu;
    PickFirstItem picker(menu);
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, client.left + 30, client.top + 35, 0, dialog, nullptr), 2008);

    // Read straight from the server, as it stands when the command begins.
    const x11::Pixels under = x11::Capture(wxGetX11Display(), menu.x + 4, menu.y + 4, 1, 1);
    ASSERT_EQ(under.rgb.size(), 3u);
    EXPECT_EQ(RGB(under.rgb[0], under.rgb[1], under.rgb[2]), RGB(255, 0, 0));
    DestroyMenu(popup);
}

// The middle of a widget of a top-level window that the X server shows; none while the window is
// not on the screen yet (a window manager may not have placed it).
std::optional<wxPoint> PlaceToClick(GtkWidget* widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!gtk_widget_get_mapped(widget) || !x11::Viewable(wxGetX11Display(), x11::WindowOf(top))) return std::nullopt;
    int x = 0, y = 0, originX = 0, originY = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    return wxPoint(originX + x + gtk_widget_get_allocated_width(widget) / 2,
                   originY + y + gtk_widget_get_allocated_height(widget) / 2);
}

GtkWidget* FindWidget(GtkWidget* root, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(root)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(root));
        for (GList* child = children; child && !found; child = child->next)
            found = FindWidget(static_cast<GtkWidget*>(child->data), type);
        g_list_free(children);
    }
    return found;
}

// The button of the message box that the program shows, null while it shows none.
GtkWidget* MessageBoxButton() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* button = nullptr;
    for (GList* window = windows; window && !button; window = window->next)
        if (GTK_IS_MESSAGE_DIALOG(window->data) && gtk_widget_get_mapped(static_cast<GtkWidget*>(window->data)))
            button = FindWidget(static_cast<GtkWidget*>(window->data), GTK_TYPE_BUTTON);
    g_list_free(windows);
    return button;
}

bool AnotherProgramShows(const std::string& title) {
    return std::ranges::any_of(x11::TopLevelWindows(), [&](const ForeignWindow& w) { return w.title == title && w.visible; });
}

// Answers the program's message box with a click on its button once the screen shows it, and
// notes the time of the click. Beside another program, that program first opens a window of its
// own while the box stands open.
class AnswerTheBox : public InputWhenShown {
public:
    static constexpr const char* kOther = "another program";

    explicit AnswerTheBox(bool besideAnotherProgram) : beside_(besideAnotherProgram) {}
    ~AnswerTheBox() override { platform::EndProcess(other_); }
    bool OtherShows() { return AnotherProgramShows(kOther); }

    void Notify() override {
        GtkWidget* button = MessageBoxButton();
        const std::optional<wxPoint> place = button ? PlaceToClick(button) : std::nullopt;
        if (!place) return EndWhenLate("the message box");
        if (beside_ && other_.id == 0) {
            other_ = platform::StartProcess({"xmessage", "-name", kOther, "-title", kOther, "-geometry", "+700+600", kOther});
            ASSERT_NE(other_.id, 0) << "xmessage cannot run: scripts/install-deps installs it";
        }
        if (beside_ && !OtherShows()) {
            if (Late()) platform::EndProcess(other_);  // the next test finds the display as this one did
            return EndWhenLate("the other program's window");
        }
        Stop();
        Xdotool({"mousemove", std::to_string(place->x), std::to_string(place->y), "sleep", "0.2", "click", "1"});
        answered_ = std::chrono::steady_clock::now();
    }

    // The box is answered and the program goes on well within the five seconds that the layer
    // gives a window at most to leave the screen.
    void ExpectGoneOnAtOnce() const {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - answered_);
        EXPECT_LT(waited, std::chrono::seconds(2)) << "the program went on " << waited.count() << " ms after the answer";
    }

private:
    const bool beside_;
    platform::Process other_;
    std::chrono::steady_clock::time_point answered_;
};

// The program waits for its own answered box to leave the screen, never for another program's
// window that came up meanwhile: it goes on at once, that window still on the screen.
TEST_F(OnTheDisplay, AnsweredBoxWaitsForNoOtherProgramsWindow) {
    HWND dialog = OpenFilled("LEFT", RGB(255, 0, 0));
    ASSERT_TRUE(backend_->Screenshot(dialog).IsOk());
    AnswerTheBox answer(true);
    EXPECT_EQ(MessageBox(dialog, "Go on?", "Question", MB_OK), IDOK);
    answer.ExpectGoneOnAtOnce();
    EXPECT_TRUE(answer.OtherShows()) << "the other program's window stands on the screen all the while";
}

// A dialog that the program opens just before its box comes on the screen while the box stands
// open; it is no window of the box: once the box is answered, the program goes on at once, the
// dialog still on the screen.
TEST_F(OnTheDisplay, AnsweredBoxWaitsForNoDialogOpenedJustBeforeIt) {
    HWND dialog = OpenFilled("LEFT", RGB(255, 0, 0));
    ASSERT_TRUE(backend_->Screenshot(dialog).IsOk());
    HWND opened = OpenFilled("RIGHT", RGB(0, 0, 255));
    AnswerTheBox answer(false);
    EXPECT_EQ(MessageBox(dialog, "Go on?", "Question", MB_OK), IDOK);
    answer.ExpectGoneOnAtOnce();
    EXPECT_TRUE(x11::Viewable(wxGetX11Display(), x11::WindowOf(static_cast<GtkWidget*>(
                                                     wxGetTopLevelParent(backend_->ClientOf(opened))->GetHandle()))));
}

// A click on the place of a host's window that has just left the screen, made before the program
// painted that place again, was aimed at that window: it never reaches the window that lay under
// it. A click beside that place reaches the window as the display held it back.
TEST_F(OnTheDisplay, ClickOnAGoneHostWindowReachesNoOtherWindow) {
    HWND dialog = OpenFilled("LEFT", RGB(255, 0, 0));
    ASSERT_TRUE(backend_->Screenshot(dialog).IsOk());
    const wxPoint client = backend_->ClientOf(dialog)->GetScreenPosition();
    std::vector<MappedMeanwhile::Mapped> host;
    {
        MappedMeanwhile mapped;
        GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_move(GTK_WINDOW(popup), client.x, client.y);
        gtk_window_resize(GTK_WINDOW(popup), 60, 40);
        gtk_widget_show(popup);
        while (mapped.Windows().empty()) wxTheApp->Dispatch();
        gtk_widget_destroy(popup);
        host = mapped.Windows();
    }
    gdk_display_sync(gdk_display_get_default());
    const std::string y = std::to_string(client.y + 20), beside = std::to_string(client.x + 100);
    // A right click beside the place marks the end of the clicks.
    Xdotool({"mousemove", std::to_string(client.x + 30), y, "click", "1",  // on the gone window's place
                 "mousemove", beside, y, "click", "1", "click", "3"});
    backend_->ClearAway(host);

    int clicks = 0;
    for (MSG msg; GetMessage(&msg) && msg.message != WM_RBUTTONUP;) clicks += msg.message == WM_LBUTTONDOWN;
    EXPECT_EQ(clicks, 1) << "the click beside the gone window alone";
}

bool IsButton(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP;
}

// Takes the program's messages up to the one given, and notes the buttons among them.
void TakeButtonsUntil(UINT last, std::vector<UINT>& buttons) {
    for (MSG msg; GetMessage(&msg) && buttons.size() < 10;) {
        if (IsButton(msg.message)) buttons.push_back(msg.message);
        if (msg.message == last) return;
    }
}

// A message box opens while the button is down and takes its release; a click on OK answers it.
void BoxTakesTheRelease(WxBackend&, HWND dialog) {
    std::optional<wxPoint> ok;
    XSteps steps;
    steps.Run({[&] { return MessageBoxButton() && (ok = PlaceToClick(MessageBoxButton())); },
               Do([] { Xdotool({"mouseup", "1"}); }), Do([&] { ClickAt(*ok); })});
    EXPECT_EQ(MessageBox(dialog, "Go on?", "Question", MB_OK), IDOK);
    EXPECT_TRUE(steps.Done());
}

// The window leaves the screen while the button is down: the release goes to whatever lies under
// the pointer, no window of the program's. Then the window comes back.
void HiddenWhileTheButtonIsDown(WxBackend& backend, HWND dialog) {
    ShowWindow(dialog, SW_HIDE);
    gdk_display_sync(gdk_display_get_default());
    Xdotool({"mouseup", "1"});
    ShowWindow(dialog, SW_SHOW);
    EXPECT_TRUE(backend.Screenshot(dialog).IsOk());
}

// A release ends a click only on the window that had its press: a press on a window that leaves
// the screen while the button is down, released over a dialog, is no click of the dialog's, even
// when the dialog had a press before whose release went elsewhere. The dialog's own clicks reach
// it whole, the second press of a double-click among them.
TEST_F(OnTheDisplay, AReleaseCountsOnlyOnTheWindowThatHadItsPress) {
    const struct {
        const char* before;
        void (*endPress)(WxBackend&, HWND);  // how an earlier press of the dialog ended; null: none
    } cases[] = {
        {"no press of the dialog", nullptr},
        {"a press of the dialog whose release a message box took", BoxTakesTheRelease},
        {"a press of the dialog hidden while the button was down", HiddenWhileTheButtonIsDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        HWND dialog = OpenFilled("LEFT", RGB(255, 0, 0));
        ASSERT_TRUE(backend_->Screenshot(dialog).IsOk());
        std::vector<UINT> buttons;
        std::vector<UINT> expected{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP};
        if (c.endPress) {
            const wxPoint at = backend_->ClientOf(dialog)->GetScreenPosition() + wxPoint(30, 20);
            Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "mousedown", "1"});
            TakeButtonsUntil(WM_LBUTTONDOWN, buttons);
            c.endPress(*backend_, dialog);
            expected.insert(expected.begin(), WM_LBUTTONDOWN);
        }
        const wxPoint client = backend_->ClientOf(dialog)->GetScreenPosition();
        GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_move(GTK_WINDOW(popup), client.x, client.y);
        gtk_window_resize(GTK_WINDOW(popup), 60, 40);
        gtk_widget_show(popup);
        gdk_display_sync(gdk_display_get_default());
        const std::string x = std::to_string(client.x + 30), y = std::to_string(client.y + 20);
        Xdotool({"mousemove", x, y, "mousedown", "1"});
        gtk_widget_destroy(popup);
        gdk_display_sync(gdk_display_get_default());
        // A right click marks the end.
        Xdotool({"mouseup", "1", "click", "--repeat", "2", "1", "click", "3"});
        TakeButtonsUntil(WM_RBUTTONUP, buttons);
        EXPECT_EQ(buttons, expected);
        DestroyWindow(dialog);
    }
}

bool takeSystemKeys = false;

INT_PTR MenuBarProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG || (message == WM_SYSKEYDOWN && takeSystemKeys);
}

// The labels of a dialog's menu bar as GTK holds them, its mnemonic marks included.
std::vector<std::string> MenuBarLabels(const WxBackend& backend, HWND dialog) {
    auto* frame = static_cast<wxFrame*>(wxGetTopLevelParent(backend.ClientOf(dialog)));
    std::vector<std::string> labels;
    GList* items = gtk_container_get_children(GTK_CONTAINER(frame->GetMenuBar()->GetHandle()));
    for (GList* item = items; item; item = item->next) labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
    g_list_free(items);
    return labels;
}

// A '&' in a menu text marks the letter that Alt opens the menu with, or that chooses the item
// inside an open menu; "&&" shows one '&'. F10 opens the first menu. A chosen item's command
// comes as from a click; a grayed item is not chosen, and Escape leaves without a command. When
// the window's procedure takes the system keys, the menu bar stays closed.
TEST_F(OnTheDisplay, MenuBarOpensFromTheKeyboard) {
    HWND dialog = CreateDialog(&PlainResources(), "LEFT", nullptr, MenuBarProc);
    HMENU bar = CreateMenu();
    HMENU options = CreatePopupMenu();
    AppendMenu(options, MF_STRING, 104, "&Refresh");
    AppendMenu(options, MF_STRING | MF_GRAYED, 101, "&Auto configuration");
    AppendMenu(options, MF_SEPARATOR, 0, nullptr);
    AppendMenu(options, MF_STRING, 108, "Dump &Memory");
    HMENU help = CreatePopupMenu();
    AppendMenu(help, MF_STRING, 105, "&Help");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(options), "&Options");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "A&&B");
    SetMenu(dialog, bar);
    ASSERT_TRUE(backend_->Screenshot(dialog).IsOk());
    EXPECT_EQ(MenuBarLabels(*backend_, dialog), (std::vector<std::string>{"_Options", "A&B"}));
    ClickAt(backend_->ClientOf(dialog)->GetScreenPosition() + wxPoint(30, 20));  // the window takes the keys

    const struct {
        std::vector<std::string> keys;
        bool taken;  // the procedure takes the system keys
        std::vector<int> commands;
    } cases[] = {
        {{"F10", "Down", "Return"}, false, {104}},
        {{"F10", "Right", "Down", "Return"}, false, {105}},
        {{"alt+o", "m"}, false, {108}},
        {{"alt+o", "a", "Escape"}, false, {}},
        {{"alt+b"}, false, {}},  // "A&&B" marks no letter
        {{"F10", "Escape"}, false, {}},
        {{"F10"}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        takeSystemKeys = c.taken;
        // A plain x ends the case: it reaches the window only once no menu holds the keys.
        std::vector<std::string> command{"key"};
        command.insert(command.end(), c.keys.begin(), c.keys.end());
        command.push_back("x");
        Xdotool(command);
        SetTimer(dialog, 1, 30000, nullptr);
        std::vector<int> commands;
        MSG msg;
        while (GetMessage(&msg) && !(msg.message == WM_KEYDOWN && msg.wParam == 'X') && msg.message != WM_TIMER) {
            if (msg.message == WM_COMMAND) commands.push_back(LOWORD(msg.wParam));
            DispatchMessage(&msg);
        }
        KillTimer(dialog, 1);
        EXPECT_NE(msg.message, static_cast<UINT>(WM_TIMER)) << "a menu still holds the keys";
        EXPECT_EQ(commands, c.commands);
    }
    takeSystemKeys = false;
    DestroyWindow(dialog);
}

}  // namespace
}  // namespace win
