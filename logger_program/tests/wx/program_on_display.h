// The program itself on a real display, its slot 1 on COM5 (the device a test gives) and no
// search at start, with its side files in a folder of the test's own, driven by steps of real X
// input.
#ifndef ZKDLW_TESTS_WX_PROGRAM_ON_DISPLAY_H
#define ZKDLW_TESTS_WX_PROGRAM_ON_DISPLAY_H

#include "display_fixture.h"
#include "x_input.h"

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
    // Called from a test's SetUp once the display is there, with the device COM5 names.
    void SetUpProgram(const std::string& comFiveDevice)
    {
        ForgetRunSettings();
        data_ = std::filesystem::temp_directory_path() / ("zkdlw_display_" + std::to_string(getpid()));
        std::filesystem::create_directories(data_);
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        setenv("KALV_COM_MAP", ("COM5=" + comFiveDevice).c_str(), 1);
        ProgramInstance = &ProgramResources();
        steps_ = std::make_unique<XSteps>();
    }
    void TearDown() override
    {
        steps_.reset();
        DisplayTest::TearDown();
        unsetenv("KALV_COM_MAP");
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(data_);
    }

    static int RunProgram()
    {
        std::ofstream(SideFilePathCreate(SideFilePortConfiguration), std::ios::binary)
            << "0 100 1 0 0 0 0 0 0 0 1 0 0 0 5 2 3 4\r\n";
        return AppMain(CommunicationsEdition, &ProgramResources(), nullptr, "", win::SW_SHOWNORMAL);
    }

    static XSteps::Step Do(std::function<void()> action)
    {
        return [action] {
            action();
            return true;
        };
    }
    XSteps::Step ClickPortIcon() const
    {
        return Do([this] { ClickAt(ScreenCentre(*backend_->WidgetOf(win::GetDlgItem(MainWindow, PortIconId)))); });
    }
    static XSteps::Step PickMenuItem(const char* label)
    {
        return [label] {
            GtkWidget* item = ShownMenuItem(label);
            if (item)
                ClickAt(ScreenCentre(item));
            return item != nullptr;
        };
    }

    std::filesystem::path data_;
    std::unique_ptr<XSteps> steps_;
};

#endif
