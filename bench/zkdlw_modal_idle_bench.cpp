// The logger program's own dialog loop left idle: a dialog opened through RunModalDialog over
// the main window, whose one-second timer runs, and nothing else for 5 s. The loop must wait
// for input, not spin. Prints the process's CPU time over those 5 s as a share of the wall time,
// headless and (with a DISPLAY) through the wx backend, apart from what opening the dialog cost.
// Goal: at most 1 %.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "dialog_support.h"
#include "port_slots.h"
#include "platform/win/backend.h"
#include "platform/win/win.h"
#include "platform/win/wx/wx_backend.h"

namespace {

using namespace win;

const ResourceTable& Resources() {
    static const ResourceTable table{
        .dialogs = {{.name = "MAIN", .caption = "Main", .style = WS_POPUP | WS_CAPTION | WS_VISIBLE, .cx = 200, .cy = 80,
                     .controls = {{ControlKind::Static, 10, "COM1", 4, 4, 100, 8, WS_VISIBLE}}},
                    {.name = "SETUP", .caption = "Setup", .style = WS_POPUP | WS_CAPTION | WS_VISIBLE, .x = 40, .y = 40,
                     .cx = 150, .cy = 60,
                     .controls = {{ControlKind::Edit, 20, "10600", 4, 4, 60, 12, WS_VISIBLE | WS_TABSTOP},
                                  {ControlKind::Button, IDOK, "OK", 4, 30, 40, 14, WS_VISIBLE | WS_TABSTOP}}}},
    };
    return table;
}

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Mark {
    double cpu = 0;
    std::chrono::steady_clock::time_point wall;
    static Mark Now() { return {CpuSeconds(), std::chrono::steady_clock::now()}; }
};

// The idle time starts once the opened dialog has had half a second to show itself.
constexpr UINT kSettledTimer = 7;
constexpr UINT kIdleTimer = 8;
int setupDone = 0;
Mark opened, settled, idled;

INT_PTR MainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

INT_PTR SetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetTimer(dialog, kSettledTimer, 500, nullptr);
        return TRUE;
    }
    if (message != WM_TIMER) return FALSE;
    KillTimer(dialog, static_cast<UINT>(wParam));
    if (wParam == kSettledTimer) {
        settled = Mark::Now();
        SetTimer(dialog, kIdleTimer, 5000, nullptr);
    } else if (wParam == kIdleTimer) {
        idled = Mark::Now();
        setupDone = 1;
    }
    return TRUE;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Measure(const char* label) {
    MainWindow = CreateDialog(&Resources(), "MAIN", nullptr, MainProc);
    SetTimer(MainWindow, 1, 1000, nullptr);
    opened = Mark::Now();
    RunModalDialog(&Resources(), "SETUP", MainWindow, SetupProc, &setupDone);
    const double wall = Seconds(idled.wall - settled.wall);
    const double cpu = idled.cpu - settled.cpu;
    std::printf("%-9s opening the dialog: CPU %.3f s in %.2f s; then idle %.2f s, CPU %.3f s = %.2f %% of wall time"
                " (goal <= 1 %%)\n",
                label, settled.cpu - opened.cpu, Seconds(settled.wall - opened.wall), wall, cpu, 100.0 * cpu / wall);
    DestroyWindow(MainWindow);
    MainWindow = nullptr;
    ResetWindowing();
}

}  // namespace

int main() {
    Measure("headless");
    if (!std::getenv("DISPLAY")) {
        std::printf("wx        skipped: no DISPLAY (run under xvfb-run -a)\n");
        return 0;
    }
    WxBackend backend;
    SetBackend(&backend);
    Measure("wx");
    SetBackend(nullptr);
    return 0;
}
