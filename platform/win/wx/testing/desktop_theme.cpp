#include "platform/win/wx/testing/desktop_theme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <gtk/gtk.h>

#include <X11/Xlib.h>

namespace {

// The manager running for this test program: one a display.
platform::Process manager;

}  // namespace

void EndDesktopTheme() { platform::EndProcess(manager); }

DesktopTheme::DesktopTheme()
    : settings_(std::filesystem::temp_directory_path() / ("kalv-xsettings-" + std::to_string(getpid())))
{
    Choose(kLight);
    int error = 0;
    manager = platform::StartProcess({"xsettingsd", "--config", settings_.string()}, {}, &error);
    EXPECT_EQ(error, 0) << "xsettingsd cannot run: scripts/install-deps installs it";
    // A manager hears a change from its start on: once it owns the display's settings.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        ADD_FAILURE() << "no X display";
        return;
    }
    const Atom settings = XInternAtom(display, "_XSETTINGS_S0", False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (XGetSelectionOwner(display, settings) == 0 && platform::IsRunning(manager) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool managing = XGetSelectionOwner(display, settings) != 0;
    XCloseDisplay(display);
    EXPECT_TRUE(managing) << "xsettingsd does not manage the display's settings";
}

DesktopTheme::~DesktopTheme()
{
    EndDesktopTheme();
    std::filesystem::remove(settings_);
}

void DesktopTheme::Choose(const std::string& name)
{
    chosen_ = name;
    std::ofstream(settings_) << "Net/ThemeName \"" << name << "\"\n";
    // The manager reads its settings again on a hangup and hands the programs what changed.
    if (manager.id)
        kill(manager.id, SIGHUP);
}

bool DesktopTheme::Taken() const
{
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
    const bool taken = name && chosen_ == name;
    g_free(name);
    return taken;
}
