// The theme a desktop gives GTK programs, chosen as a desktop chooses it: its settings manager
// (here xsettingsd, on the test's display) hands every GTK program the theme's name over XSETTINGS,
// at their start and whenever it changes while they run. GTK_THEME, when set, names a theme that
// a program keeps from its start, whatever the desktop says.
#ifndef KALV_WIN_WX_TESTING_DESKTOP_THEME_H
#define KALV_WIN_WX_TESTING_DESKTOP_THEME_H

#include <filesystem>
#include <string>

#include "platform/process/process.h"

class DesktopTheme {
public:
    // The settings manager started on the display, with the default theme chosen.
    DesktopTheme();
    // Ends the manager: the programs on the display go back to their default theme.
    ~DesktopTheme();
    DesktopTheme(const DesktopTheme&) = delete;
    DesktopTheme& operator=(const DesktopTheme&) = delete;

    // The desktop switches to the theme; GTK programs take it in their own time.
    void Choose(const std::string& name);
    // Whether this program's GTK has taken the theme chosen last.
    bool Taken() const;

    static constexpr const char* kLight = "Adwaita";

private:
    std::filesystem::path settings_;
    std::string chosen_;
};

// Ends the settings manager that a test started, when the test ends the test program.
void EndDesktopTheme();

#endif
