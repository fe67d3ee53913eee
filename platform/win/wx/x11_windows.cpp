#include "platform/win/wx/x11_windows.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <optional>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace win::x11 {
namespace {

int IgnoreError(Display*, XErrorEvent*) { return 0; }

// A connection of our own for asking about other programs' windows. Those come and go at any
// moment (a window manager's client list may even name one that is gone), so a request about
// one fails now and then: the failure is answered where it is asked, and must not end the
// process, as Xlib's default handler would.
struct DisplayHandle {
    Display* display = XOpenDisplay(nullptr);
    XErrorHandler previous = XSetErrorHandler(IgnoreError);
    ~DisplayHandle() {
        if (display) XSync(display, False);
        XSetErrorHandler(previous);
        if (display) XCloseDisplay(display);
    }
};

// Mapped, with every ancestor mapped: what the screen can show.
bool OnScreen(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// A property of 32-bit items, empty when the window does not have it.
std::vector<unsigned long> Cardinals(Display* d, Window w, const char* name, Atom type) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
            Success && data && format == 32) {
        auto* items = reinterpret_cast<unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

std::string Title(Display* d, Window w) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after, &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) title = name;
        if (name) XFree(name);
    }
    return title;
}

void CollectShown(Display* d, Window w, unsigned long processId, std::vector<ForeignWindow>& found) {
    if (!OnScreen(d, w)) return;
    const std::vector<unsigned long> pid = Cardinals(d, w, "_NET_WM_PID", XA_CARDINAL);
    if (!pid.empty() && pid[0] == processId) {
        found.push_back({w, Title(d, w), static_cast<DWORD>(processId), true});
        return;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count) && children)
        for (unsigned int i = 0; i < count; ++i) CollectShown(d, children[i], processId, found);
    if (children) XFree(children);
}

// One colour channel of a pixel as 0-255, whatever the visual's depth.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
    return static_cast<std::uint8_t>(value * 255 / (mask >> std::countr_zero(mask)));
}

}  // namespace

std::vector<ForeignWindow> TopLevelWindows() {
    DisplayHandle x;
    std::vector<ForeignWindow> found;
    if (!x.display) return found;
    Display* d = x.display;
    // Client windows: the window manager's list when there is one, else the root's children.
    std::vector<unsigned long> clients = Cardinals(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW);
    if (clients.empty()) {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) && children)
            clients.assign(children, children + count);
        if (children) XFree(children);
    }
    const auto self = static_cast<unsigned long>(getpid());
    for (unsigned long w : clients) {
        const std::vector<unsigned long> pid = Cardinals(d, w, "_NET_WM_PID", XA_CARDINAL);
        const std::string title = Title(d, w);
        if (title.empty() || (!pid.empty() && pid[0] == self)) continue;
        found.push_back({w, title, pid.empty() ? 0u : static_cast<DWORD>(pid[0]), OnScreen(d, w)});
    }
    return found;
}

std::vector<ForeignWindow> ShownWindowsOf(DWORD processId) {
    DisplayHandle x;
    std::vector<ForeignWindow> found;
    if (!x.display) return found;
    // No window may come or go while the tree is walked: the walk sees one state of the screen.
    XGrabServer(x.display);
    CollectShown(x.display, DefaultRootWindow(x.display), processId, found);
    XUngrabServer(x.display);
    return found;
}

void Show(std::uint64_t id, bool show) {
    DisplayHandle x;
    if (!x.display) return;
    if (show) XMapWindow(x.display, id);
    else XUnmapWindow(x.display, id);
    XFlush(x.display);
}

void Raise(std::uint64_t id) {
    DisplayHandle x;
    if (!x.display) return;
    Display* d = x.display;
    XMapRaised(d, id);
    // Ask the window manager, where there is one, to make it the active window.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager-like source: honoured without a user timestamp
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
}

namespace {

// Other programs' windows can go at any moment, between a listing and a question about one:
// the question then fails, and must not end the process as the toolkit's error handler would.
class IgnoringErrors {
public:
    explicit IgnoringErrors(Display* display) : display_(display) {
        XSync(display_, False);
        previous_ = XSetErrorHandler(IgnoreError);
    }
    ~IgnoringErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    IgnoringErrors(const IgnoringErrors&) = delete;
    IgnoringErrors& operator=(const IgnoringErrors&) = delete;

private:
    Display* display_;
    XErrorHandler previous_;
};

// The part of the area (on the screen) that lies inside the drawable, whose inside lies at the
// place on the screen, as the drawable holds it.
Pixels Read(Display* d, Drawable drawable, const Place& place, const Place& area) {
    Pixels shot;
    shot.x = std::max(area.x, place.x);
    shot.y = std::max(area.y, place.y);
    shot.width = std::min(area.x + area.width, place.x + place.width) - shot.x;
    shot.height = std::min(area.y + area.height, place.y + place.height) - shot.y;
    if (shot.width <= 0 || shot.height <= 0) return {};
    XImage* image = XGetImage(d, drawable, shot.x - place.x, shot.y - place.y, static_cast<unsigned>(shot.width),
                              static_cast<unsigned>(shot.height), AllPlanes, ZPixmap);
    if (!image) return {};
    shot.rgb.reserve(static_cast<std::size_t>(shot.width) * shot.height * 3);
    for (int row = 0; row < shot.height; ++row)
        for (int column = 0; column < shot.width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            shot.rgb.push_back(Channel(pixel, image->red_mask));
            shot.rgb.push_back(Channel(pixel, image->green_mask));
            shot.rgb.push_back(Channel(pixel, image->blue_mask));
        }
    XDestroyImage(image);
    return shot;
}

}  // namespace

std::uint64_t HolderOf(Display* display, std::uint64_t window) {
    IgnoringErrors ignoring(display);  // a window can go at any moment
    for (;;) {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
}

bool StacksAbove(Display* display, std::uint64_t upper, std::uint64_t lower) {
    XSync(display, False);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    std::vector<std::uint64_t> order;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) order.assign(children, children + count);
    if (children) XFree(children);
    const auto at = [&order](std::uint64_t window) { return std::find(order.begin(), order.end(), window); };
    const auto upperAt = at(HolderOf(display, upper)), lowerAt = at(HolderOf(display, lower));
    return upperAt != order.end() && lowerAt != order.end() && upperAt > lowerAt;
}

void AwaitEvents(Display* display, int milliseconds) {
    if (XPending(display)) return;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, milliseconds);
}

bool Viewable(Display* display, std::uint64_t window) {
    IgnoringErrors ignoring(display);
    return OnScreen(display, window);
}

std::optional<Place> PlaceOf(Display* display, std::uint64_t window) {
    IgnoringErrors ignoring(display);
    XWindowAttributes attributes;
    Window child;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return Place{x, y, attributes.width, attributes.height};
}

std::uint64_t WindowOf(GtkWidget* topLevel) { return GDK_WINDOW_XID(gtk_widget_get_window(topLevel)); }

Pixels Capture(Display* d, int x, int y, int width, int height) {
    if (!d) return {};
    XSync(d, False);
    // The server refuses an area that reaches past the screen: take only what is on it.
    const int screen = DefaultScreen(d);
    return Read(d, RootWindow(d, screen), Place{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)}, Place{x, y, width, height});
}

Pixels CaptureDrawn(Display* d, int x, int y, int width, int height) {
    if (!d) return {};
    IgnoringErrors ignoring(d);  // a window can go at any moment
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> order;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) order.assign(children, children + count);
    if (children) XFree(children);
    // The top-most window that holds the area's corner and shows pictures (not a mere input area).
    for (auto window = order.rbegin(); window != order.rend(); ++window) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, *window, &a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
        const Place inside{a.x + a.border_width, a.y + a.border_width, a.width, a.height};
        if (x >= inside.x && x < inside.x + inside.width && y >= inside.y && y < inside.y + inside.height)
            return Read(d, *window, inside, Place{x, y, width, height});
    }
    return {};
}

Pixels CaptureWindow(Display* display, std::uint64_t window) {
    const std::optional<Place> place = PlaceOf(display, window);
    return place ? Capture(display, place->x, place->y, place->width, place->height) : Pixels{};
}

}  // namespace win::x11
