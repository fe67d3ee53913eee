#include "platform/win/wx/testing/wayland_session.h"

#include "platform/win/wx/x11_windows.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace {

// A loaded machine is slow to start a compositor, not wrong.
constexpr std::chrono::seconds Patience{60};
// The seat's screen, which the compositor's output fills from its corner: a point of Xwayland's
// screen is the same point of the seat's.
const std::string ScreenSize = "1280x1024";

// What a file of /proc holds, all of it; empty for a process that has ended, even while it is read.
std::string ProcFile(int pid, const char* name)
{
    const int file = open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    char part[4096];
    ssize_t got = 0;
    while (file >= 0 && (got = read(file, part, sizeof part)) > 0)
        text.append(part, static_cast<std::size_t>(got));
    if (file >= 0)
        close(file);
    return got < 0 ? std::string() : text;
}

int ParentOf(int pid)
{
    const std::string stat = ProcFile(pid, "stat");
    const std::size_t commandEnd = stat.rfind(')');  // the command's name may hold anything
    if (commandEnd == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(commandEnd + 1));
    char state = 0;
    int parent = 0;
    fields >> state >> parent;
    return parent;
}

// The program named that runs two generations below the process: a child of its child.
int GrandchildRunning(int pid, const std::string& program)
{
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int candidate = std::stoi(name);
        const std::string command = ProcFile(candidate, "cmdline");
        if (command.substr(0, command.find('\0')) == program && ParentOf(ParentOf(candidate)) == pid)
            return candidate;
    }
    return 0;
}

}  // namespace

WaylandSession::WaylandSession()
{
    if (StartSeat() && StartCompositor())
        TakeEnvironment();
}

WaylandSession::~WaylandSession()
{
    // The compositor ends with the program it runs for the session, and takes Xwayland and the
    // session bus with it; the seat's X server ends once the compositor has left it.
    if (sessionProgram_ != 0)
        kill(sessionProgram_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + Patience;
    while (platform::IsRunning(session_) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    platform::EndProcess(session_);
    platform::EndProcess(seatServer_);
    if (!runtime_.empty())
        fs::remove_all(runtime_);
}

std::string WaylandSession::Value(const std::string& name) const
{
    for (const std::string& entry : environment_)
        if (entry.starts_with(name + "="))
            return entry.substr(name.size() + 1);
    return {};
}

bool WaylandSession::SeatShows(int x, int y, int width, int height) const
{
    Display* programs = XOpenDisplay(Value("DISPLAY").c_str());
    Display* seat = XOpenDisplay(seat_.c_str());
    const win::x11::Pixels drawn = win::x11::CaptureDrawn(programs, x, y, width, height);
    const bool shown = !drawn.rgb.empty() && win::x11::Capture(seat, drawn.x, drawn.y, drawn.width, drawn.height) == drawn;
    for (Display* display : {programs, seat})
        if (display)
            XCloseDisplay(display);
    return shown;
}

bool WaylandSession::StartSeat()
{
    // The server writes its display's number to the pipe once it takes clients: a free number of
    // its own choosing, whatever other tests run meanwhile.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0 || fcntl(ends[1], F_SETFD, 0) != 0) {
        failure_ = "no pipe for the seat's display number";
        return false;
    }
    int error = 0;
    // -terminate: it ends when the compositor leaves it, also after a test program that died.
    seatServer_ = platform::StartProcess(
        {"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", ScreenSize + "x24", "-nolisten", "tcp", "-terminate"},
        {}, &error);
    close(ends[1]);
    // The number and its line end come in writes of their own: the pipe stays open until the
    // line is whole, or the server, writing into a closed pipe, ends.
    std::string number;
    pollfd ready{ends[0], POLLIN, 0};
    char part[16];
    ssize_t got = 0;
    while (error == 0 && !number.ends_with('\n') && poll(&ready, 1, static_cast<int>(Patience.count() * 1000)) == 1 &&
           (got = read(ends[0], part, sizeof part)) > 0)
        number.append(part, static_cast<std::size_t>(got));
    close(ends[0]);
    if (!number.ends_with('\n')) {
        failure_ = error ? "Xvfb cannot run: scripts/install-deps installs it" : "Xvfb did not start";
        return false;
    }
    number.pop_back();
    seat_ = ":" + number;
    return true;
}

bool WaylandSession::StartCompositor()
{
    std::string folder = (fs::temp_directory_path() / "kalv-wayland-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        failure_ = "no runtime folder";
        return false;
    }
    runtime_ = folder;
    // The seat's keyboard does not repeat: a key that a loaded machine passes on late is still
    // one key, as a person's is. The compositor takes it from settings of the session's own.
    const fs::path settings = runtime_ / "config" / "glib-2.0" / "settings";
    fs::create_directories(settings);
    std::ofstream(settings / "keyfile") << "[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n";
    // The compositor runs a program for the session and ends with it: one that ends with this
    // test program, so that nothing of the session outlives a test program that dies.
    int error = 0;
    session_ = platform::StartProcess({"dbus-run-session", "--", "mutter", "--nested", "--wayland", "--", "tail", "-f",
                                       "--pid=" + std::to_string(getpid()), "/dev/null"},
                                      {"DISPLAY=" + seat_, "XDG_RUNTIME_DIR=" + runtime_.string(),
                                       "MUTTER_DEBUG_DUMMY_MODE_SPECS=" + ScreenSize, "GSETTINGS_BACKEND=keyfile",
                                       "XDG_CONFIG_HOME=" + (runtime_ / "config").string()},
                                      &error);
    if (error) {
        failure_ = "dbus-run-session cannot run: scripts/install-deps installs it";
        return false;
    }
    return true;
}

bool WaylandSession::TakeEnvironment()
{
    // dbus-run-session starts the compositor, which starts the session's program once Xwayland
    // takes programs, with the environment it gives them.
    const auto end = std::chrono::steady_clock::now() + Patience;
    while (sessionProgram_ == 0 && platform::IsRunning(session_) && std::chrono::steady_clock::now() < end) {
        sessionProgram_ = GrandchildRunning(session_.id, "tail");
        if (sessionProgram_ == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (sessionProgram_ == 0) {
        failure_ = "mutter with Xwayland did not start: scripts/install-deps installs them";
        return false;
    }
    std::istringstream entries(ProcFile(sessionProgram_, "environ"));
    std::vector<std::string> given;
    for (std::string entry; std::getline(entries, entry, '\0');)
        for (const char* name : {"WAYLAND_DISPLAY=", "DISPLAY=", "XAUTHORITY=", "XDG_RUNTIME_DIR=", "DBUS_SESSION_BUS_ADDRESS="})
            if (entry.starts_with(name))
                given.push_back(entry);
    if (given.size() != 5) {
        failure_ = "the compositor's session lacks part of its environment";
        return false;
    }
    environment_ = given;
    return true;
}
