// The logger program left watching three loggers for a day: the main window's one-second poll
// visits a slot 86,400 times, and every visit draws the slot's picture again. The real program
// runs on simulated loggers behind simulated adaptors, through the layer and its wx backend on a
// display (run under xvfb-run -a); its poll is driven by the timer message itself, without
// waiting the seconds. Prints what a poll and a repaint of the main window cost, the drawings the
// window holds and the process's memory, at the start of the day and at its end; a cost is the
// shortest of thousands of polls or a thousand repaints.
// Goal: the end at most 1.1 times the start. In a sanitized build, run it with
// ASAN_OPTIONS=quarantine_size_mb=0: the freed memory the sanitizer holds back counts as resident.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/logger_image.h"
#include "devices/logger_sim.h"
#include "main_window.h"
#include "port_slots.h"
#include "program_start.h"
#include "side_files.h"
#include "platform/win/backend.h"
#include "platform/win/host.h"
#include "platform/win/win.h"
#include "platform/win/wx/wx_backend.h"
#include "platform/win/wx/wx_host.h"

#include <wx/timer.h>

namespace {

using namespace win;
using std::chrono::steady_clock;

constexpr int DayOfPolls = 86400;
constexpr int PollsMeasured = 3000;
constexpr int RepaintsMeasured = 1000;
// Between the measurements the window is repainted now and then, as the display would.
constexpr int PollsBetweenRepaints = 1000;

// A logger holding a finished mission, behind a simulated adaptor on a pseudo-terminal.
struct SimulatedLogger {
    explicit SimulatedLogger(char type)
        : image(devices::FinishedMission(type, std::time(nullptr) - 600)), logger(image.memorySize)
    {
        logger.Memory() = devices::BuildLoggerImage(image);
        logger.RunFirmware();
        logger.AttachTo(adaptor.Bus());
        host = std::make_unique<sim::AdaptorPtyHost>(adaptor);
    }

    devices::LoggerImageFields image;
    sim::AdaptorSimulator adaptor;
    sim::LoggerSim logger;
    std::unique_ptr<sim::AdaptorPtyHost> host;
};

struct Figures {
    double pollMicroseconds = 0;
    double repaintMicroseconds = 0;
    std::size_t drawings = 0;
    long residentKiB = 0;
};

double MicrosecondsSince(steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(steady_clock::now() - start).count();
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

void Poll()
{
    SendMessage(MainWindow, WM_TIMER, PollTimer, 0);
}

// A repaint of the whole main window, put on the screen before it returns.
void Repaint()
{
    UpdateWindow(MainWindow);
}

// The shortest of the times the action takes: what it costs itself, without the moments the
// machine was busy with other work.
template <typename Action>
double ShortestMicroseconds(int times, Action action)
{
    double shortest = 0;
    for (int i = 0; i < times; ++i) {
        const auto start = steady_clock::now();
        action();
        const double took = MicrosecondsSince(start);
        shortest = i == 0 ? took : std::min(shortest, took);
    }
    return shortest;
}

Figures Measure()
{
    Figures figures;
    figures.pollMicroseconds = ShortestMicroseconds(PollsMeasured, Poll);
    figures.repaintMicroseconds = ShortestMicroseconds(RepaintsMeasured, Repaint);
    figures.drawings = GetWindowState(MainWindow)->drawing.size();
    figures.residentKiB = ResidentKiB();
    return figures;
}

void Print(const char* when, const Figures& f)
{
    std::printf("%-6s a poll %8.1f us, a repaint %10.1f us, %6zu drawings held, resident %7ld KiB\n", when,
                f.pollMicroseconds, f.repaintMicroseconds, f.drawings, f.residentKiB);
}

void PrintRatio(const char* what, double start, double end)
{
    const double ratio = end / start;
    std::printf("  %-9s end / start %.2f (goal <= 1.1): %s\n", what, ratio, ratio <= 1.1 ? "met" : "missed");
}

// Runs the day once the program has settled: its columns filled and its main window in front.
class Day : public wxTimer {
public:
    void Notify() override
    {
        if (done_ || !MainWindow || StartupTicks < 4 || GetActiveWindow() != MainWindow)
            return;
        done_ = true;
        Stop();
        const auto wall = steady_clock::now();
        Repaint();  // the pictures are converted for the display once, before the measures
        const Figures start = Measure();
        for (int poll = 2 * PollsMeasured; poll < DayOfPolls; ++poll) {
            Poll();
            if (poll % PollsBetweenRepaints == 0)
                Repaint();
        }
        const Figures end = Measure();
        std::printf("%d polls of three loggers in %.0f s\n", DayOfPolls, MicrosecondsSince(wall) / 1e6);
        Print("start", start);
        Print("end", end);
        PrintRatio("poll", start.pollMicroseconds, end.pollMicroseconds);
        PrintRatio("repaint", start.repaintMicroseconds, end.repaintMicroseconds);
        PrintRatio("drawings", static_cast<double>(start.drawings), static_cast<double>(end.drawings));
        PrintRatio("memory", static_cast<double>(start.residentKiB), static_cast<double>(end.residentKiB));
        PostMessage(MainWindow, WM_CLOSE, 0, 0);
    }

private:
    bool done_ = false;
};

}  // namespace

int main()
{
    if (!std::getenv("DISPLAY")) {
        std::printf("skipped: no DISPLAY (run under xvfb-run -a)\n");
        return 0;
    }
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("zkdlw_poll_day_" + std::to_string(getpid()));
    std::filesystem::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);

    // COM5 to COM7 declared on the adaptor, as the logger demo does.
    std::vector<std::unique_ptr<SimulatedLogger>> loggers;
    std::string map;
    for (const char type : {'P', 'C', 'A'}) {
        loggers.push_back(std::make_unique<SimulatedLogger>(type));
        map += (map.empty() ? "COM" : ",COM") + std::to_string(4 + loggers.size()) + "=" + loggers.back()->host->DevicePath();
    }
    setenv("KALV_COM_MAP", map.c_str(), 1);
    std::ofstream(SideFilePathCreate(SideFilePortConfiguration), std::ios::binary)
        << "0 100 1 0 1 0 1 0 0 0 1 1 1 0 5 6 7 4\r\nsen1.sda\r\nsen1.sda\r\nsen1.sda\r\nsen1.sda\r\n";

    int result = 0;
    {
        WxBackend backend;
        WxHost host(backend);
        SetBackend(&backend);
        SetHost(&host);
        Day day;
        day.Start(100);
        result = AppMain(CommunicationsEdition, &ProgramResources(), nullptr, "", SW_SHOWNORMAL);
        SetHost(nullptr);
        SetBackend(nullptr);
        ResetWindowing();
    }
    std::filesystem::remove_all(data);
    return result;
}
