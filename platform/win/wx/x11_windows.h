// Top-level windows of other programs on the X display, and what the display shows (kept apart
// from wx: Xlib's macros).
#ifndef KALV_PLATFORM_WIN_X11_WINDOWS_H
#define KALV_PLATFORM_WIN_X11_WINDOWS_H

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win/host.h"

struct _XDisplay;  // Xlib's Display
struct _GtkWidget;

namespace win::x11 {

struct Place {
    int x = 0, y = 0, width = 0, height = 0;  // on the screen
};

struct Pixels {
    int x = 0, y = 0, width = 0, height = 0;  // the part of the asked area that is on the screen
    std::vector<std::uint8_t> rgb;            // 3 bytes a pixel, row by row
    bool operator==(const Pixels&) const = default;
};

// Named windows of other processes; empty when there is no X display.
std::vector<ForeignWindow> TopLevelWindows();
void Show(std::uint64_t id, bool show);
void Raise(std::uint64_t id);
// The windows of the process that the screen shows (mapped, and every window above them too),
// at any depth of the window tree: under a window manager they lie inside its frames.
std::vector<ForeignWindow> ShownWindowsOf(DWORD processId);
// The child of the root that holds the window on the screen: a window manager's frame, or the
// window itself on a bare display (and for a popup, which no window manager frames); 0 for a
// window that is gone.
std::uint64_t HolderOf(_XDisplay* display, std::uint64_t window);
// Whether the first window stands above the second on the screen: the windows that hold them
// among the root's children (under a window manager, its frames), as stacked once every request
// made on the connection so far has been carried out.
bool StacksAbove(_XDisplay* display, std::uint64_t upper, std::uint64_t lower);
// Returns when the server has sent events, or after the time.
void AwaitEvents(_XDisplay* display, int milliseconds);
// Whether the window is mapped with all its ancestors, as the server has it now.
bool Viewable(_XDisplay* display, std::uint64_t window);
// Where the inside of the window lies on the screen; none for a window that is gone.
std::optional<Place> PlaceOf(_XDisplay* display, std::uint64_t window);
// The X window that shows a realized top-level GTK window.
std::uint64_t WindowOf(_GtkWidget* topLevel);
// What the screen shows in the area, read from the X server once every request made on the
// connection so far (drawing included) has been carried out.
Pixels Capture(_XDisplay* display, int x, int y, int width, int height);
// What the top-most window at the area's corner drew in the area (the part of the area inside
// it), read from the window itself: where a compositor puts the windows on a screen of its own
// (Xwayland), this server's screen holds none of their pictures.
Pixels CaptureDrawn(_XDisplay* display, int x, int y, int width, int height);
// What the screen shows where the window lies.
Pixels CaptureWindow(_XDisplay* display, std::uint64_t window);

}  // namespace win::x11

#endif
