// What the screen shows while the program works without a pass of its message loop: a read on a
// port that opens but never answers, a stop, the search for cables. The screen is read back from
// the X server at moments inside the work itself (the port's open, the clock the work runs on),
// and compared with what the program shows once it is idle again.
#include "looking_clock.h"
#include "program_on_display.h"

#include "cable_link.h"
#include "dialog_support.h"
#include "main_window.h"
#include "port_config.h"
#include "port_slots.h"
#include "port_status.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <wx/image.h>

#include "platform/clock/clock.h"

namespace {

using namespace win;
namespace fs = std::filesystem;
using std::chrono::steady_clock;

// A terminal whose far side nobody serves: the program's port opens, takes what it writes and
// never answers, until the program gives up.
class SilentPort {
public:
    SilentPort()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path_ = ptsname(master_);
        // The master hangs up once the far side has been opened and closed again, not before.
        close(open(path_.c_str(), O_RDWR | O_NOCTTY));
    }
    ~SilentPort() { close(master_); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    const std::string& Path() const { return path_; }
    // Whether the program holds the port open now: the master hangs up while nobody does.
    bool HeldOpen() const
    {
        pollfd port{master_, POLLIN, 0};
        return poll(&port, 1, 0) >= 0 && !(port.revents & POLLHUP);
    }

private:
    int master_ = -1;
    std::string path_;
};

wxImage ToImage(const x11::Pixels& shot)
{
    wxImage image(shot.width, shot.height);
    std::copy(shot.rgb.begin(), shot.rgb.end(), image.GetData());
    return image;
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// The windows of this process that the screen shows other than the main window, as the screen
// shows them.
std::vector<wxImage> ShownBoxes(std::uint64_t mainWindow)
{
    std::vector<wxImage> boxes;
    for (const ForeignWindow& window : x11::ShownWindowsOf(static_cast<DWORD>(getpid())))
        if (window.id != mainWindow)
            boxes.push_back(ToImage(x11::CaptureWindow(wxGetX11Display(), window.id)));
    return boxes;
}

class ScreenDuringWork : public ProgramOnTheDisplay {
protected:
    void SetUp() override
    {
        ProgramOnTheDisplay::SetUp();
        MapComFive(port_.Path());
    }
    static XSteps::Step Answer(const char* button)
    {
        return [button] {
            GtkWidget* box = ShownMessageBox();
            GtkWidget* pressed = box ? MessageBoxButton(box, button) : nullptr;
            if (pressed)
                ClickAt(ScreenCentre(pressed));
            return pressed != nullptr;
        };
    }
    // What the main window's client area shows, read from the X server, at most every 400 ms.
    void LookAtMainWindow()
    {
        if (steady_clock::now() - lastLook_ < std::chrono::milliseconds(400))
            return;
        lastLook_ = steady_clock::now();
        looks_.push_back(ToImage(x11::Capture(wxGetX11Display(), client_.x, client_.y, client_.width, client_.height)));
    }
    // Where the slot's transfer marks lie on the main window's client area: its two lines and
    // its picture.
    void FindMarks()
    {
        marks_.clear();
        for (int id : {541, 581}) {
            const RECT r = GetWindowState(GetDlgItem(MainWindow, id))->rect;
            marks_.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
        const RECT place = GetWindowState(GetDlgItem(MainWindow, PicturePlaceId))->rect;
        marks_.emplace_back(place.left, place.top, BusyPicture->width, BusyPicture->height);
    }
    bool SameMarks(const wxImage& a, const wxImage& b) const
    {
        return std::ranges::all_of(marks_, [&](const wxRect& r) { return SamePixels(a.GetSubImage(r), b.GetSubImage(r)); });
    }

    SilentPort port_;
    wxRect client_;
    steady_clock::time_point lastLook_{};
    std::vector<wxImage> looks_;
    std::vector<wxRect> marks_;
};

class TransferMarks : public ScreenDuringWork, public ::testing::WithParamInterface<const char*> {};

// Check Logger and Download Data read the logger on a port that never answers: for the whole
// wait the screen shows "Data Transmission !!!", "Do not (dis)connect" and the busy picture, and
// after it the idle marks again.
TEST_P(TransferMarks, StayOnTheScreenForTheWholeRead)
{
    bool looking = false;
    LookingClock clock([&] {
        if (looking && port_.HeldOpen())
            LookAtMainWindow();
    });
    platform::ScopedClock scoped(clock);

    wxImage idle, after, busy;
    steps_->Run({[] { return MainWindow != nullptr && StartupTicks >= 4 && IsWindowVisible(GetDlgItem(MainWindow, PortIconId)); },
                 Do([&] {
                     idle = backend_->Screenshot(MainWindow);
                     client_ = wxRect(backend_->ClientOf(MainWindow)->GetScreenPosition(), idle.GetSize());
                     FindMarks();
                     looking = true;
                 }),
                 ClickPortIcon(), PickMenuItem(GetParam()),
                 [&] { return !looks_.empty() && ControlText(MainWindow, ColumnReading) == "Reading ERROR"; },
                 Do([&] {
                     looking = false;
                     after = backend_->Screenshot(MainWindow);
                     SetDlgItemText(MainWindow, 541, "Data Transmission !!!");
                     SetDlgItemText(MainWindow, 581, "Do not (dis)connect");
                     DrawPictureInControl(MainWindow, PicturePlaceId, BusyPicture, 1);
                     busy = backend_->Screenshot(MainWindow);
                     PostMessage(MainWindow, WM_CLOSE, 0, 0);
                 })});
    EXPECT_EQ(RunProgram(), 0);
    ASSERT_TRUE(steps_->Done());

    ASSERT_FALSE(SameMarks(idle, busy));
    EXPECT_TRUE(SameMarks(after, idle)) << "the idle marks come back after the read";
    EXPECT_GE(looks_.size(), 3u) << "the read waits seconds on a silent port";
    for (std::size_t i = 0; i < looks_.size(); ++i)
        EXPECT_TRUE(SameMarks(looks_[i], busy)) << "look " << i << " of " << looks_.size() << " during the read";
}

INSTANTIATE_TEST_SUITE_P(ReadingCommands, TransferMarks, ::testing::Values("Check Logger", "Download Data"));

// Stop Alarm answered Yes: while the stop talks to the port, the screen shows the wait box, and
// the answered question is gone, over the main window too.
TEST_F(ScreenDuringWork, StopAlarmShowsItsWaitBoxWhileTheStopRuns)
{
    const char* warning = "Do not connect/disconnect a logger during stop alarm!";
    bool looking = false;
    std::vector<wxImage> boxes;
    LookingClock clock([&] {
        if (looking && port_.HeldOpen() && looks_.empty()) {
            boxes = ShownBoxes(XWindowOf(*backend_, MainWindow));
            LookAtMainWindow();
        }
    });
    platform::ScopedClock scoped(clock);

    wxImage waitBox, mainWindow;
    steps_->Run({[] { return MainWindow != nullptr && StartupTicks >= 4 && IsWindowVisible(GetDlgItem(MainWindow, PortIconId)); },
                 Do([&] {
                     client_ = wxRect(backend_->ClientOf(MainWindow)->GetScreenPosition(), backend_->ClientOf(MainWindow)->GetClientSize());
                     looking = true;
                 }),
                 ClickPortIcon(), PickMenuItem("Stop Alarm"), Answer("Yes"),
                 // The failed stop is reported once it has given up.
                 Answer("OK"), [] { return OpenMessageBox() == nullptr; },
                 Do([&] {
                     looking = false;
                     ShowWaitBox(0, warning);
                     waitBox = backend_->Screenshot(GetActiveWindow());
                     mainWindow = backend_->Screenshot(MainWindow);
                     ShowWaitBox(1, nullptr);
                     PostMessage(MainWindow, WM_CLOSE, 0, 0);
                 })});
    EXPECT_EQ(RunProgram(), 0);
    ASSERT_TRUE(steps_->Done());

    ASSERT_EQ(looks_.size(), 1u) << "the stop has used the port";
    ASSERT_EQ(boxes.size(), 1u) << "the wait box alone beside the main window, the answered question gone";
    EXPECT_TRUE(SamePixels(boxes[0], waitBox)) << "the wait box shows its warning and the busy picture";
    EXPECT_TRUE(SamePixels(looks_[0], mainWindow)) << "the main window is painted again where the question lay";
}

// Options > Auto configuration: while the cables are searched for, the screen shows
// "Autosearching for cables"; at each of the four following ticks, "Autosearching on COM:n".
TEST_F(ScreenDuringWork, AutoConfigurationShowsItsSearchTexts)
{
    bool looking = false;
    std::vector<std::vector<wxImage>> seen;
    const auto look = [&] {
        if (looking)
            seen.push_back(ShownBoxes(XWindowOf(*backend_, MainWindow)));
    };
    // The search opens each cable port; the ticks after it sleep while their box shows.
    SetCablePortOpener([&](const std::string&) {
        look();
        return std::unique_ptr<platform::SerialPort>();
    });
    struct Sleeping : platform::Clock {
        platform::Clock& real = platform::CurrentClock();
        std::function<void()> look;
        std::uint32_t TickCount() override { return real.TickCount(); }
        void Sleep(int milliseconds) override
        {
            look();
            real.Sleep(milliseconds);
        }
    } clock;
    clock.look = look;
    platform::ScopedClock scoped(clock);

    HWND ports = nullptr;
    std::vector<std::string> texts{"Autosearching for cables"};
    for (int n = 1; n <= 4; ++n)
        texts.push_back("Autosearching on COM:" + std::to_string(n));
    std::vector<wxImage> boxes;
    steps_->Run({[] { return MainWindow != nullptr && StartupTicks >= 4; },
                 Do([&] {
                     looking = true;
                     ClickAt(ScreenCentre(ShownMenuItem("Options")));
                 }),
                 PickMenuItem("Auto configuration"),
                 [&] { return (ports = FindWindow(nullptr, "Ports Configuration")) != nullptr && IsWindowVisible(ports); },
                 Do([&] {
                     looking = false;
                     PostMessage(ports, WM_COMMAND, IDCANCEL, 0);
                 }),
                 [&] { return !IsWindow(ports); },
                 Do([&] {
                     for (const std::string& text : texts) {
                         ShowWaitBox(0, text.c_str());
                         boxes.push_back(backend_->Screenshot(GetActiveWindow()));
                     }
                     ShowWaitBox(1, nullptr);
                     PostMessage(MainWindow, WM_CLOSE, 0, 0);
                 })});
    EXPECT_EQ(RunProgram(), 0);
    SetCablePortOpener({});
    ASSERT_TRUE(steps_->Done());

    std::set<std::string> shown;
    for (const std::vector<wxImage>& look : seen) {
        ASSERT_EQ(look.size(), 1u) << "one wait box beside the main window";
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (SamePixels(look[0], boxes[i]))
                shown.insert(texts[i]);
    }
    EXPECT_EQ(shown, std::set<std::string>(texts.begin(), texts.end()));
}

}  // namespace
