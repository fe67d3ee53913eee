// People run the programs on a desktop, where a window manager places, decorates and activates
// their windows. When KALV_WINDOW_MANAGER names one, a display test program starts it on the
// display before its first test and ends it after its last, or with a failed test that ends the
// program (one that has just ended may still hold the screen for a moment: the new one takes over
// from it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>
#include <thread>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/process/process.h"
#include "platform/win/wx/testing/desktop_theme.h"
#include "platform/win/wx/testing/window_manager.h"

namespace {

// The window a property of type WINDOW names, 0 when there is none.
Window WindowProperty(Display* display, Window window, Atom property)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success && data && format == 32 && count == 1)
        named = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    return named;
}

int IgnoreError(Display*, XErrorEvent*) { return 0; }

// A window manager manages the screen once the check window that the root names names itself;
// one that has ended leaves the root's property behind, naming a window that is gone.
bool Managed(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = WindowProperty(display, DefaultRootWindow(display), check);
    if (!named)
        return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreError);
    const bool managed = WindowProperty(display, named, check) == named;
    XSync(display, False);
    XSetErrorHandler(previous);
    return managed;
}

// The test program itself, apart from the children it forks.
const pid_t testProgram = getpid();

// The window manager started for this test program, and the root's properties before it.
platform::Process started;
std::set<Atom> bareRoot;

std::set<Atom> RootProperties(Display* display)
{
    int count = 0;
    Atom* properties = XListProperties(display, DefaultRootWindow(display), &count);
    std::set<Atom> names(properties, properties + count);
    if (properties)
        XFree(properties);
    return names;
}

void EndWindowManager()
{
    if (started.id == 0)
        return;
    platform::EndProcess(started);
    // An ended window manager leaves its lists and its check window's name on the root, where
    // the next test on the bare display would take them as a window manager's: the root gets
    // back the properties it had before.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    for (const Atom property : RootProperties(display))
        if (!bareRoot.contains(property))
            XDeleteProperty(display, DefaultRootWindow(display), property);
    XCloseDisplay(display);
}

class WindowManager : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* manager = std::getenv("KALV_WINDOW_MANAGER");
        if (!manager || !*manager || !std::getenv("DISPLAY"))
            return;
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        bareRoot = RootProperties(display);
        int error = 0;
        started = platform::StartProcess({manager, "--replace"}, {}, &error);
        ASSERT_EQ(error, 0) << manager << " cannot run: scripts/install-deps installs openbox";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Managed(display) && platform::IsRunning(started) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool managed = Managed(display);
        XCloseDisplay(display);
        ASSERT_TRUE(managed) << manager << " does not manage the display";
    }
    void TearDown() override { EndWindowManager(); }
};

const auto* const windowManager = ::testing::AddGlobalTestEnvironment(new WindowManager);

}  // namespace

[[noreturn]] void EndFailedTestProgram(const std::string& why, std::source_location where)
{
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << why;
    // A child of the test program (a question asked as another user) ends alone: the test program
    // goes on, hears the failure from it, and keeps its window manager.
    if (getpid() == testProgram) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::cout << "[  FAILED  ] " << test->test_suite_name() << "." << test->name()
                  << ": the test program ends here, the tests after it do not run" << std::endl;
        EndWindowManager();
        EndDesktopTheme();
    }
    std::_Exit(EXIT_FAILURE);
}
