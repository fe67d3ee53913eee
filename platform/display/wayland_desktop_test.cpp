// Each program on a Wayland desktop (GNOME's compositor with Xwayland, WAYLAND_DISPLAY and DISPLAY
// both set), started as a person starts it there, on the simulated devices the demo uses, and
// used through the compositor's seat: clicks on what the screen shows, found by name as a screen
// reader finds it on the desktop's accessibility bus, and keys. A logger edition opens a port's
// menu from a click on the port's icon, checks the logger, opens and closes its Info box and,
// where the edition downloads, saves the logger's memory; the reader program closes its start-up
// box, downloads the reader and saves the records.
// The layer's names first: the accessibility library's TRUE and FALSE macros would meet its
// constants of those names.
#include "platform/process/process.h"
#include "platform/win/wx/testing/wayland_session.h"
#include "platform/win/wx/x11_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <atspi/atspi.h>

// The accessibility libraries keep caches for the life of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libatspi\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libgio-2.0\nleak:libdbus-1\n";
}

namespace {

namespace fs = std::filesystem;

// A loaded machine is slow, not wrong.
constexpr std::chrono::seconds Patience{60};

// Something the program shows, as the accessibility bus tells of it.
struct Shown {
    std::string window;  // the name of the top-level window it lies in
    bool windowPlaced = false;  // the compositor shows that window where it placed it: a click finds it there
    std::string role, name;
    int x = 0, y = 0, width = 0, height = 0;  // on the screen
    bool enabled = false;
    bool focused = false;  // it takes the keys: its window has the keyboard, and it has its window's
};

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, GObjectUnref>;

std::string Text(gchar* text)
{
    const std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

// Everything below the object that the screen shows.
void CollectShown(AtspiAccessible* object, std::string window, std::vector<Shown>& found)
{
    const Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    if (!atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING))
        return;
    Shown shown{window, false, Text(atspi_accessible_get_role_name(object, nullptr)), Text(atspi_accessible_get_name(object, nullptr))};
    if (window.empty())
        window = shown.window = shown.name;
    shown.enabled = atspi_state_set_contains(states.get(), ATSPI_STATE_ENABLED);
    shown.focused = atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED);
    if (const Ref<AtspiComponent> component{atspi_accessible_get_component_iface(object)}) {
        if (AtspiRect* place = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            shown.x = place->x, shown.y = place->y, shown.width = place->width, shown.height = place->height;
            g_free(place);
        }
    }
    found.push_back(shown);
    const int children = atspi_accessible_get_child_count(object, nullptr);
    for (int i = 0; i < children; ++i)
        if (const Ref<AtspiAccessible> child{atspi_accessible_get_child_at_index(object, i, nullptr)})
            CollectShown(child.get(), window, found);
}

// What the process shows on the screen now, window by window.
std::vector<Shown> ShownBy(int processId)
{
    std::vector<Shown> found;
    const Ref<AtspiAccessible> desktop{atspi_get_desktop(0)};
    atspi_accessible_clear_cache(desktop.get());
    const int applications = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < applications; ++i) {
        const Ref<AtspiAccessible> application{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
        if (!application || static_cast<int>(atspi_accessible_get_process_id(application.get(), nullptr)) != processId)
            continue;
        const int windows = atspi_accessible_get_child_count(application.get(), nullptr);
        for (int w = 0; w < windows; ++w)
            if (const Ref<AtspiAccessible> window{atspi_accessible_get_child_at_index(application.get(), w, nullptr)})
                CollectShown(window.get(), "", found);
    }
    // The toolkit counts a window shown once it has asked for it; the compositor places it and
    // maps it in its own time, and only then does the X server show it.
    const std::vector<win::ForeignWindow> placed = win::x11::ShownWindowsOf(static_cast<win::DWORD>(processId));
    for (Shown& shown : found)
        shown.windowPlaced = std::ranges::any_of(placed, [&](const win::ForeignWindow& w) { return w.title == shown.window; });
    return found;
}

class OnWaylandDesktop;

// A program of the table, and what a person does with it.
struct Program {
    const char* name;
    std::string file;
    const char* title;
    void (OnWaylandDesktop::*use)(const Program&);
    bool downloads;  // a logger edition that downloads a logger
};

void PrintTo(const Program& program, std::ostream* os)
{
    *os << program.name;
}

class OnWaylandDesktop : public testing::TestWithParam<Program> {
public:
    void UseLogger(const Program& edition);
    void UseReader(const Program& reader);

protected:
    // One desktop for the whole test program, repetitions included: the accessibility library
    // keeps the first session bus it is given. It ends with the test program.
    struct Desktop {
        Desktop()
        {
            if (!session.Started())
                return;
            // The test reads the screen as a screen reader of that desktop does, on its session
            // bus, and asks its Xwayland which windows the compositor shows.
            for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY"})
                setenv(name, session.Value(name).c_str(), 1);
            screenReader = atspi_init() == 0;
        }
        WaylandSession session;
        bool screenReader = false;
    };
    static Desktop& TheDesktop()
    {
        static Desktop desktop;
        return desktop;
    }
    void SetUp() override
    {
        ASSERT_TRUE(TheDesktop().session.Started()) << TheDesktop().session.Failure();
        ASSERT_TRUE(TheDesktop().screenReader) << "no accessibility bus: scripts/install-deps installs at-spi2-core";
        std::string pattern = testing::TempDir() + "wayland_desktop_XXXXXX";
        folder_ = mkdtemp(pattern.data());
    }
    void TearDown() override
    {
        platform::EndProcess(program_);
        platform::EndProcess(devices_);
        if (!folder_.empty())
            fs::remove_all(folder_);
    }

    // A program started as the desktop starts it: with what the session gives its programs.
    platform::Process Start(const std::vector<std::string>& command, std::vector<std::string> environment = {}) const
    {
        environment.insert(environment.end(), TheDesktop().session.Environment().begin(), TheDesktop().session.Environment().end());
        int error = 0;
        const platform::Process process = platform::StartProcess(command, environment, &error);
        EXPECT_EQ(error, 0) << command[0] << " cannot run";
        return process;
    }

    void StartProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment)
    {
        program_ = Start(command, environment);
        programStarted_ = true;
    }

    // Whether the condition comes about (while the program runs, once it is started).
    bool Await(const std::function<bool()>& condition, std::chrono::seconds patience = Patience)
    {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (!condition()) {
            if ((programStarted_ && !platform::IsRunning(program_)) || std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // The first thing the program shows that the test accepts, once the screen shows one.
    std::optional<Shown> Find(const std::function<bool(const Shown&)>& wanted)
    {
        std::optional<Shown> found;
        Await([&] {
            for (const Shown& shown : ShownBy(program_.id))
                if (wanted(shown) && shown.width > 0 && shown.height > 0)
                    return found.emplace(shown), true;
            return false;
        });
        return found;
    }
    // By role and name; in a window named, once the compositor has placed that window.
    std::optional<Shown> Find(const std::string& role, const std::string& name, const std::string& window = "")
    {
        return Find([&](const Shown& s) {
            return s.role == role && s.name == name && (window.empty() || (s.window == window && s.windowPlaced));
        });
    }
    // What the program shows, for a failure's message: its windows (those placed marked) and its
    // labels.
    std::string Screen()
    {
        std::string windows = "windows:", labels = "; labels:";
        for (const Shown& shown : ShownBy(program_.id)) {
            if (shown.window == shown.name && shown.role != "menu item")
                windows += " \"" + shown.name + "\"" + (shown.windowPlaced ? " (placed)" : "");
            if (shown.role == "label")
                labels += " \"" + shown.name + "\"";
        }
        return windows + labels;
    }
    bool Gone(const std::string& window)
    {
        return Await([&] {
            for (const Shown& shown : ShownBy(program_.id))
                if (shown.window == window)
                    return false;
            return true;
        });
    }

    // Input from the seat, as the compositor takes a person's.
    void Seat(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command{"xdotool"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        int error = 0;
        platform::Process xdotool = platform::StartProcess(command, {"DISPLAY=" + TheDesktop().session.Seat()}, &error);
        ASSERT_EQ(error, 0) << "xdotool cannot run: scripts/install-deps installs it";
        while (platform::IsRunning(xdotool))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A click on its middle, once the seat shows it; the pointer then rests where it covers
    // nothing of the program's.
    void Click(const std::optional<Shown>& shown)
    {
        ASSERT_TRUE(shown) << "not on the screen";
        ASSERT_TRUE(Await([&] { return TheDesktop().session.SeatShows(shown->x, shown->y, shown->width, shown->height); }))
            << "the compositor does not show " << shown->role << " \"" << shown->name << "\" where the program drew it";
        Seat({"mousemove", std::to_string(shown->x + shown->width / 2), std::to_string(shown->y + shown->height / 2), "sleep",
              "0.2", "click", "1", "sleep", "0.2", "mousemove", "1270", "1010"});
    }
    void Click(const std::string& role, const std::string& name, const std::string& window = "")
    {
        Click(Find(role, name, window));
    }
    // Types a file's whole path into the name field of a file dialog, in place of the name it
    // offers: a click into the field, and the keys once it takes them.
    void SaveAs(const std::string& dialog, const fs::path& file)
    {
        Click("text", "", dialog);
        ASSERT_TRUE(Find([&](const Shown& s) { return s.window == dialog && s.role == "text" && s.focused; }))
            << "no name field takes the keys in " << dialog << "; " << Screen();
        Seat({"key", "ctrl+a", "type", "--delay", "20", file.string()});
        Seat({"key", "Return"});
    }

    fs::path folder_;
    platform::Process program_;
    bool programStarted_ = false;
    platform::Process devices_;
};

// A logger of type P with a finished mission behind a simulated adaptor on COM5, the port of the
// program's first slot.
void OnWaylandDesktop::UseLogger(const Program& edition)
{
    const fs::path link = folder_ / "com5";
    devices_ = Start({SIMULATED_LOGGER, "P=" + link.string()});
    ASSERT_TRUE(Await([&] { return fs::exists(link); })) << "the simulated logger did not start";
    fs::create_directories(folder_ / "Z-KELW");
    std::ofstream(folder_ / "Z-KELW" / "zkdlwprt.cfg", std::ios::binary) << "0 100 1 0 0 0 0 0 0 0 1 0 0 0 5 2 3 4\r\n";
    StartProgram({edition.file}, {"XDG_DATA_HOME=" + folder_.string(), "KALV_COM_MAP=COM5=" + fs::read_symlink(link).string()});
    ASSERT_TRUE(Find("frame", edition.title)) << "the main window is not on the screen";

    // The port's menu opens once the program has looked at its ports a few times since it
    // started: until then a click on the icon shows nothing, and a person clicks again.
    const auto menuShown = [&] {
        for (const Shown& shown : ShownBy(program_.id))
            if (shown.role == "menu item" && shown.name == "Check Logger")
                return true;
        return false;
    };
    const auto openPortMenu = [&] {
        return Await([&] {
            Click(Find("icon", "", edition.title));
            return Await(menuShown, std::chrono::seconds(5));
        });
    };
    ASSERT_TRUE(openPortMenu()) << "no menu from a click on the port's icon";
    Click("menu item", "Check Logger");
    EXPECT_TRUE(Find([](const Shown& s) { return s.role == "label" && s.name.starts_with("Battery: "); }))
        << "the port's column does not show the logger; " << Screen();

    ASSERT_TRUE(openPortMenu());
    Click("menu item", "Info");
    Click("push button", "OK", "Info");
    EXPECT_TRUE(Gone("Info")) << Screen();

    if (!edition.downloads)
        return;
    ASSERT_TRUE(openPortMenu());
    Click("menu item", "Download Data");
    const fs::path saved = folder_ / "mission.dxd";
    SaveAs("File to store data", saved);
    EXPECT_TRUE(Await([&] { return fs::exists(saved) && fs::file_size(saved) > 0; })) << "no .dxd file; " << Screen();
}

// A reader drive of three records, and a data viewer folder without the viewer.
void OnWaylandDesktop::UseReader(const Program& reader)
{
    const fs::path drive = folder_ / "drive", viewer = folder_ / "viewer", config = folder_ / "config";
    platform::Process sampleReader = Start({SAMPLE_READER, drive.string(), "3"});
    while (platform::IsRunning(sampleReader))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fs::create_directories(viewer);
    fs::create_directories(config / "Ostrevia");
    std::ofstream(config / "Ostrevia" / "Kalvero-R Communications.conf")
        << "PortPath=" << drive.string() << "/\nZKELWDirectory=" << viewer.string() << "\n";
    StartProgram({reader.file}, {"XDG_CONFIG_HOME=" + config.string()});

    // It says at start that the data viewer is missing, in a box of its own.
    const std::string warning = std::string(reader.title) + " Warning";
    Click("push button", "OK", warning);
    EXPECT_TRUE(Gone(warning));

    // Select All comes on as the download's progress box opens, which keeps the clicks from the
    // main window: the download has ended once the box has gone.
    Click("push button", "Download Reader", reader.title);
    const auto downloaded = [&] {
        const std::vector<Shown> shown = ShownBy(program_.id);
        return std::ranges::none_of(shown, [](const Shown& s) { return s.window == "Downloading Records"; }) &&
               std::ranges::any_of(shown, [](const Shown& s) { return s.name == "Select All" && s.enabled; });
    };
    ASSERT_TRUE(Await(downloaded)) << "nothing downloaded; " << Screen();
    Click("push button", "Select All", reader.title);
    ASSERT_TRUE(Find([&](const Shown& s) { return s.name == "Save" && s.enabled; }));
    Click("push button", "Save", reader.title);
    Click("push button", "OK", "The following files will be saved:");
    // Each record goes to a folder of the viewer's named after its first comment line.
    const auto saved = [&] {
        int files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(viewer))
            files += entry.path().extension() == ".dta" && entry.file_size() > 0;
        return files;
    };
    EXPECT_TRUE(Await([&] { return saved() == 3; })) << saved() << " of 3 records saved";
}

TEST_P(OnWaylandDesktop, StartsAndWorks)
{
    const Program& program = GetParam();
    (this->*program.use)(program);
}

const Program Programs[] = {
    {"Communications", ZKDLW_PROGRAM_DIR "/zkdlw", "Z-Kel Datalogger Communications", &OnWaylandDesktop::UseLogger, true},
    {"Calibration", ZKDLW_PROGRAM_DIR "/zkdlw-calibration", "Z-KEL CALIB  - Calibration and Scaling of Logger",
     &OnWaylandDesktop::UseLogger, false},
    {"Service", ZKDLW_PROGRAM_DIR "/zkdlw-service", "Z-Kel-Quor Dataloggers Communications", &OnWaylandDesktop::UseLogger, true},
    {"Reader", KALVEROR, "Kalvero-R Communications", &OnWaylandDesktop::UseReader, false},
};

INSTANTIATE_TEST_SUITE_P(Programs, OnWaylandDesktop, testing::ValuesIn(Programs),
                         [](const testing::TestParamInfo<Program>& info) { return info.param.name; });

}  // namespace
