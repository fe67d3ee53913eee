// The program itself on a real display, with its side files in a folder of the test's own,
// driven by steps of real X input.
#ifndef ZKDLW_TESTS_WX_PROGRAM_ON_DISPLAY_H
#define ZKDLW_TESTS_WX_PROGRAM_ON_DISPLAY_H

#include "display_fixture.h"
#include "platform/win/wx/testing/x_input.h"

#include "../run_settings.h"
#include "dialog_support.h"
#include "port_config.h"
#include "port_slots.h"
#include "program_start.h"
#include "side_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

class ProgramOnTheDisplay : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        if (IsSkipped())
            return;
        ForgetRunSettings();
        data_ = std::filesystem::temp_directory_path() / ("zkdlw_display_" + std::to_string(getpid()));
        std::filesystem::create_directories(data_);
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        ProgramInstance = &ProgramResources();
        steps_ = std::make_unique<XSteps>();  // a timer needs the toolkit started
    }
    void TearDown() override
    {
        steps_.reset();
        DisplayTest::TearDown();
        unsetenv("KALV_COM_MAP");
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(data_);
    }

    // The port COM5 names from now on.
    static void MapComFive(const std::string& device) { setenv("KALV_COM_MAP", ("COM5=" + device).c_str(), 1); }

    // The program as its entry point starts it: slot 1 on the adaptor at the port, no search at start.
    static int RunProgram(int comNumber = 5, Edition edition = CommunicationsEdition)
    {
        std::ofstream(SideFilePathCreate(SideFilePortConfiguration), std::ios::binary)
            << "0 100 1 0 0 0 0 0 0 0 1 0 0 0 " << comNumber << " 2 3 4\r\n";
        return AppMain(edition, &ProgramResources(), nullptr, "", win::SW_SHOWNORMAL);
    }

    XSteps::Step ClickPortIcon() const
    {
        return Do([this] { ClickAt(ScreenCentre(*backend_->WidgetOf(win::GetDlgItem(MainWindow, PortIconId)))); });
    }
    // A step that clicks an item of a menu on the screen, or for a submenu rests the pointer on
    // it until the submenu opens.
    static XSteps::Step PickMenuItem(const char* label, bool submenu = false)
    {
        return [label, submenu] {
            GtkWidget* item = ShownMenuItem(label);
            if (!item)
                return false;
            const wxPoint place = ScreenCentre(item);
            if (submenu)
                Xdotool({"mousemove", std::to_string(place.x), std::to_string(place.y)});
            else
                ClickAt(place);
            return true;
        };
    }

    std::filesystem::path data_;
    std::unique_ptr<XSteps> steps_;
};

#endif
