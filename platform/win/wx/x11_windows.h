// Top-level windows of other programs on the X display (kept apart from wx: Xlib's macros).
#ifndef KALV_PLATFORM_WIN_X11_WINDOWS_H
#define KALV_PLATFORM_WIN_X11_WINDOWS_H

#include <cstdint>
#include <vector>

#include "platform/win/host.h"

namespace win::x11 {

// Named windows of other processes; empty when there is no X display.
std::vector<ForeignWindow> TopLevelWindows();
void Show(std::uint64_t id, bool show);
void Raise(std::uint64_t id);

}  // namespace win::x11

#endif
