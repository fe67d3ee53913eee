/*
 * Holds GTK to X, then tests for a display by opening a connection and closing it again at once.
 */
#include "platform/display/x_display.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gdk/gdk.h>

#include <X11/Xlib.h>

namespace platform {

bool UseXDisplay(const char* programName)
{
    gdk_set_allowed_backends("x11");
    if (Display* display = XOpenDisplay(nullptr)) {
        XCloseDisplay(display);
        return true;
    }
    const char* name = std::getenv("DISPLAY");
    // An empty DISPLAY counts as not set, so an address is named only when there is one.
    const std::string why = name && *name ? std::string("none answers at DISPLAY=") + name : "DISPLAY is not set";
    std::fprintf(stderr, "%s: needs an X display, and %s; a Wayland desktop gives one through Xwayland.\n", programName,
                 why.c_str());
    return false;
}

}  // namespace platform
