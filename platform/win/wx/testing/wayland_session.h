// A Wayland desktop for a test, as GNOME gives one: its compositor mutter with Xwayland for the X
// programs, on a session bus of its own. The compositor runs nested in an X server of the
// session's own, whose screen shows what the compositor shows and whose input reaches the
// compositor as a seat's: the test's input and screenshots go there, and no other test's windows
// stand in the way.
#ifndef KALV_PLATFORM_WIN_WX_TESTING_WAYLAND_SESSION_H
#define KALV_PLATFORM_WIN_WX_TESTING_WAYLAND_SESSION_H

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process.h"

class WaylandSession {
public:
    // Starts it all and waits until Xwayland takes programs; Started() tells whether it did.
    WaylandSession();
    // Ends it all: the compositor with Xwayland and the session bus, then the seat's X server.
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    bool Started() const { return !environment_.empty(); }
    // What went wrong when it did not start.
    const std::string& Failure() const { return failure_; }
    // What the session gives the programs started in it, as "NAME=value": WAYLAND_DISPLAY,
    // Xwayland's DISPLAY and XAUTHORITY, XDG_RUNTIME_DIR and the session bus.
    const std::vector<std::string>& Environment() const { return environment_; }
    // One of those values; empty for a name it does not give.
    std::string Value(const std::string& name) const;
    // The X display of the seat: the screen and the input devices the compositor uses.
    const std::string& Seat() const { return seat_; }
    // Whether the seat's screen shows the area (of a window of a program in the session) as the
    // program drew it: only once the compositor has put the window there does a click there
    // reach it. Asks Xwayland with this process's XAUTHORITY, which must be the session's.
    bool SeatShows(int x, int y, int width, int height) const;

private:
    bool StartSeat();
    bool StartCompositor();
    bool TakeEnvironment();

    std::filesystem::path runtime_;  // XDG_RUNTIME_DIR: private, fresh for each session
    platform::Process seatServer_;
    platform::Process session_;  // dbus-run-session, with the compositor below it
    int sessionProgram_ = 0;     // what the compositor runs for the session, which ends it
    std::string seat_;
    std::vector<std::string> environment_;
    std::string failure_;
};

#endif
