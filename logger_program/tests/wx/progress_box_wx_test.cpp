// The progress box of Download Data as the screen shows it while the download reads a logger: each
// text and percentage the download sets is on the screen as soon as it is set, and the bar is as
// far along as the percentage says. The screen is read back from the X server inside the download
// itself, whenever the read asks the clock, and compared with the same box painted at leisure.
#include "looking_clock.h"
#include "program_on_display.h"

#include "dialog_support.h"
#include "port_config.h"
#include "port_slots.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>

#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/logger_image.h"
#include "devices/logger_sim.h"

namespace {

using namespace win;
namespace fs = std::filesystem;

constexpr int ProgressBar = 3332;
constexpr int ProgressText = 3333;
constexpr int ProgressPercent = 3334;

// What the layer holds for the box: its text, its percentage and its bar.
struct BoxState {
    std::string text;
    std::string percent;
    int position = 0;
    auto operator<=>(const BoxState&) const = default;
};

// A state of the box and what the screen showed of it.
struct Sight {
    BoxState state;
    x11::Pixels screen;
};

// The file dialog answered with a name in the test's folder.
class SavingHost : public WxHost {
public:
    SavingHost(WxBackend& backend, std::string path) : WxHost(backend), path_(std::move(path)) {}
    std::optional<std::string> AskFile(const FileDialogRequest&) override { return path_; }

private:
    std::string path_;
};

BOOL FindProgressBox(HWND window, LPARAM found)
{
    if (!IsWindowVisible(window) || !GetDlgItem(window, ProgressBar))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

HWND ShownProgressBox()
{
    HWND box = nullptr;
    EnumWindows(FindProgressBox, reinterpret_cast<LPARAM>(&box));
    return box;
}

BoxState StateOf(HWND box)
{
    return {ControlText(box, ProgressText), ControlText(box, ProgressPercent),
            static_cast<int>(SendDlgItemMessage(box, ProgressBar, PBM_GETPOS, 0, 0))};
}

class ProgressBoxDuringDownload : public ProgramOnTheDisplay {
protected:
    void SetUp() override
    {
        ProgramOnTheDisplay::SetUp();
        if (IsSkipped())
            return;
        logger_.Memory() = devices::BuildLoggerImage(image_);
        logger_.RunFirmware();
        logger_.AttachTo(adaptor_.Bus());
        port_ = std::make_unique<sim::AdaptorPtyHost>(adaptor_);
        MapComFive(port_->DevicePath());
        host_ = std::make_unique<SavingHost>(*backend_, (data_ / "download").string());
        SetHost(host_.get());
    }
    void TearDown() override
    {
        ProgramOnTheDisplay::TearDown();
        port_.reset();
    }

    x11::Pixels ScreenOf(HWND box) const
    {
        const wxWindow* client = backend_->ClientOf(box);
        const wxPoint origin = client->GetScreenPosition();
        const wxSize size = client->GetClientSize();
        return x11::Capture(wxGetX11Display(), origin.x, origin.y, size.x, size.y);
    }
    // Each state of the box is looked at once, at the first look after the program set it.
    void Look()
    {
        const HWND box = ShownProgressBox();
        if (!box || (!looks_.empty() && looks_.back().state == StateOf(box)))
            return;
        looks_.push_back({StateOf(box), ScreenOf(box)});
    }
    // The box in each state looked at, painted by the display's own loop.
    void PaintAtLeisure()
    {
        for (const Sight& look : looks_) {
            if (painted_.count(look.state))
                continue;
            ProgressDialog(0, 0, 0, look.state.text.c_str());
            const HWND box = ShownProgressBox();
            SetDlgItemText(box, ProgressPercent, look.state.percent.c_str());
            SendDlgItemMessage(box, ProgressBar, PBM_SETPOS, static_cast<WPARAM>(look.state.position), 0);
            ASSERT_TRUE(backend_->Screenshot(box).IsOk());
            painted_[look.state] = ScreenOf(box);
            ProgressDialog(1, 0, 0, nullptr);
        }
    }

    const devices::LoggerImageFields image_ = devices::FinishedMission('C', std::time(nullptr) - 600);
    sim::AdaptorSimulator adaptor_;
    sim::LoggerSim logger_{image_.memorySize};
    std::unique_ptr<sim::AdaptorPtyHost> port_;
    std::vector<Sight> looks_;
    std::map<BoxState, x11::Pixels> painted_;
};

// Download Data on a logger behind the adaptor: the box shows "Querying Logger", then "Reading
// Data" with the percentage and the bar moving together, each state on the screen at the first
// look after it was set.
TEST_F(ProgressBoxDuringDownload, ShowsEachTextAndPercentageAsTheyAreSet)
{
    bool looking = false;
    LookingClock clock([&] {
        if (looking)
            Look();
    });
    platform::ScopedClock scoped(clock);
    const fs::path file = data_ / "download.dxd";

    steps_->Run({[] { return MainWindow != nullptr && StartupTicks >= 4 && IsWindowVisible(GetDlgItem(MainWindow, PortIconId)); },
                 Do([&] {
                     looking = true;
                     ClickPortIcon()();
                 }),
                 PickMenuItem("Download Data"),
                 [&] { return fs::exists(file) && !ShownProgressBox(); },
                 [&] {
                     looking = false;
                     PaintAtLeisure();
                     PostMessage(MainWindow, WM_CLOSE, 0, 0);
                     return true;
                 }});
    EXPECT_EQ(RunProgram(), 0);
    ASSERT_TRUE(steps_->Done());

    EXPECT_EQ(fs::file_size(file), image_.memorySize + 2) << "the download went through";
    ASSERT_FALSE(looks_.empty());
    EXPECT_EQ(looks_.front().state, (BoxState{"Querying Logger", "0%", 0}));
    const auto reading = std::ranges::find(looks_, "Reading Data", [](const Sight& l) { return l.state.text; });
    ASSERT_NE(reading, looks_.end());
    EXPECT_EQ(reading->state.percent, "0%") << "the text is shown before the read moves the percentage";
    EXPECT_TRUE(std::ranges::any_of(looks_, [](const Sight& l) { return l.state.position > 50 && l.state.position < 100; }))
        << "the read was looked at on its way";
    for (const Sight& look : looks_) {
        SCOPED_TRACE(look.state.text + " " + look.state.percent);
        EXPECT_EQ(look.state.percent, std::to_string(look.state.position) + "%");
        const x11::Pixels& painted = painted_[look.state];
        EXPECT_EQ(look.screen.width, painted.width);
        EXPECT_TRUE(look.screen.rgb == painted.rgb) << "the screen shows the box as the program set it";
    }
}

}  // namespace
