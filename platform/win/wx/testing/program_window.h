// Another program's window as a person waits for it: shown on the X display under its title.
#ifndef KALV_WIN_WX_TESTING_PROGRAM_WINDOW_H
#define KALV_WIN_WX_TESTING_PROGRAM_WINDOW_H

#include "platform/win/wx/x11_windows.h"

#include <chrono>
#include <string>
#include <thread>

// True once the screen shows a window of the process with the title; false when 30 s have passed.
inline bool ShowsWindowTitled(int processId, const std::string& title)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        for (const win::ForeignWindow& window : win::x11::ShownWindowsOf(processId))
            if (window.title == title)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

#endif
