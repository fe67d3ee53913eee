// Internal: the one window model of the process, shared by the parts of the core.
#ifndef KALV_PLATFORM_WIN_DESKTOP_H
#define KALV_PLATFORM_WIN_DESKTOP_H

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/host.h"

namespace win::detail {

struct Window {
    WindowState state;
    DLGPROC procedure = nullptr;
    bool destroying = false;
    std::uint64_t foreignId = 0;  // a window of another program, seen through the host
    DWORD foreignProcess = 0;
};

struct Menu {
    std::vector<MenuItem> items;
    bool popup = false;
};

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    std::uint32_t due = 0;
    TIMERPROC callback = nullptr;
};

// The system colours of a desktop without a display, by index.
std::map<int, COLORREF> ClassicColours();

struct Desktop {
    std::uintptr_t nextHandle = 1;
    std::map<std::uintptr_t, std::unique_ptr<Window>> windows;
    std::map<std::uintptr_t, std::unique_ptr<Menu>> menus;
    std::vector<HWND> zOrder;  // top-level windows, topmost first
    std::deque<MSG> queue;
    std::vector<Timer> timers;
    std::map<std::string, UINT> registeredMessages;
    std::vector<WNDCLASS> classes;
    std::map<int, bool> keysDown;
    std::map<int, COLORREF> systemColours = ClassicColours();
    HWND focus = nullptr;
    HWND active = nullptr;
    Backend* backend = nullptr;
    Host* host = nullptr;
};

Desktop& TheDesktop();
Window* Find(HWND window);
HWND HandleOf(std::uintptr_t value);
std::uintptr_t ValueOf(HWND window);
Menu* FindMenu(HMENU menu);
HWND TopLevelHandle(HWND window);
Window* TopLevelOf(HWND window);
void PlaceFrameAfterMenu(HWND window);
void NotifyChanged(HWND window);
void KillTimersOf(HWND window);
HWND ForeignHandle(const ForeignWindow& window);

}  // namespace win::detail

#endif
