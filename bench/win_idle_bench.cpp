// A dialog open and idle for 5 s, with the main window's one-second timer running: the
// message loop must wait, not spin. Prints the process's CPU time as a share of the wall time,
// headless and (with a DISPLAY) through the wx backend. Goal: at most 1 %.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/win/backend.h"
#include "platform/win/win.h"
#include "platform/win/wx/wx_backend.h"

namespace {

const win::ResourceTable& Resources() {
    static const win::ResourceTable table{
        .dialogs = {{.name = "IDLE", .caption = "Idle", .style = win::WS_POPUP | win::WS_CAPTION | win::WS_VISIBLE,
                     .cx = 150, .cy = 60,
                     .controls = {{win::ControlKind::Static, 10, "Waiting", 4, 4, 100, 8},
                                  {win::ControlKind::Button, win::IDOK, "OK", 4, 30, 40, 14, win::WS_VISIBLE | win::WS_TABSTOP}}}},
    };
    return table;
}

win::INT_PTR Idle(win::HWND, win::UINT message, win::WPARAM, win::LPARAM) { return message == win::WM_INITDIALOG; }

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Measure(const char* label) {
    win::HWND main = win::CreateDialog(&Resources(), "IDLE", nullptr, Idle);
    win::HWND dialog = win::CreateDialog(&Resources(), "IDLE", main, Idle);
    win::SetTimer(main, 1, 1000, nullptr);
    win::SetTimer(dialog, 2, 5000, nullptr);
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    int ticks = 0;
    win::MSG msg;
    while (win::GetMessage(&msg)) {
        if (msg.message == win::WM_TIMER && msg.hwnd == dialog) break;
        if (msg.message == win::WM_TIMER) ++ticks;
        win::DispatchMessage(&msg);
    }
    const double cpu = CpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("%-9s idle %.2f s, %d poll ticks, CPU %.3f s = %.2f %% of wall time (goal <= 1 %%)\n", label, wall, ticks,
                cpu, 100.0 * cpu / wall);
    win::DestroyWindow(main);
    win::ResetWindowing();
}

}  // namespace

int main() {
    Measure("headless");
    if (!std::getenv("DISPLAY")) {
        std::printf("wx        skipped: no DISPLAY (run under xvfb-run -a)\n");
        return 0;
    }
    win::WxBackend backend;
    win::SetBackend(&backend);
    Measure("wx");
    win::SetBackend(nullptr);
    return 0;
}
