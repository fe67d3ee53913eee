// Tests of the whole program's windows: headless windows, the program's resources, a fresh set
// of program globals, its own per-user data folder, no cable on any port, and a schedule of
// actions that the program's own message loops run at given virtual times.
#ifndef ZKDLW_TESTS_PROGRAM_FIXTURE_H
#define ZKDLW_TESTS_PROGRAM_FIXTURE_H

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <unistd.h>

#include "cable_link.h"
#include "dialog_support.h"
#include "headless_windows.h"
#include "help_viewer.h"
#include "main_window.h"
#include "port_config.h"
#include "port_slots.h"
#include "program_start.h"
#include "run_settings.h"
#include "side_files.h"

class ProgramTest : public HeadlessWindows {
protected:
    ProgramTest()
    {
        CloseHelpViewer();
        ForgetRunSettings();
        host_.ended.clear();
        for (PortSlot& slot : PortSlots)
            slot = PortSlot{};
        EditionMode = CommunicationsEdition;
        MainWindow = nullptr;
        CurrentPort = 0;
        PollPosition = 0;
        PollPause = 0;
        StartupTicks = 0;
        AutosearchCountdown = 0;
        HelpRequests = 0;
        ShowHelpAtStart = 0;
        DumpMemory = 0;
        ServiceUnlocked = 0;
        AutoConfigOnStart = 1;
        TransmitSpeed = 100;
        ProgramExiting = 0;
        ProgramInstance = &ProgramResources();
        IdlePicture = win::LoadBitmap(ProgramInstance, "B1870");
        BusyPicture = win::LoadBitmap(ProgramInstance, "B1880");
        Actions().clear();

        root_ = std::filesystem::temp_directory_path() / ("zkdlw_program_test_" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
        unsetenv("KALV_COM_MAP");
        SetCablePortOpener([](const std::string&) { return std::unique_ptr<platform::SerialPort>(); });
    }
    ~ProgramTest() override
    {
        SetCablePortOpener({});
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(root_);
    }

    // The main window as start-up makes it, without the message loop.
    win::HWND CreateMainWindow()
    {
        win::RegisterClass(win::WNDCLASS{"ZKDLDLG"});
        MainWindow = win::CreateDialog(ProgramInstance, "ZKDLDLG", nullptr, MainDlgProc);
        MainAccelerators = win::LoadAccelerators(ProgramInstance, "1");
        win::ShowWindow(MainWindow, win::SW_SHOW);
        return MainWindow;
    }

    // Runs action once, delayMs from now, from whichever message loop is waiting then.
    void At(win::UINT delayMs, std::function<void()> action)
    {
        if (!scheduler_)
            scheduler_ = win::CreateDialog(&SchedulerResources(), "SCHEDULER", nullptr, nullptr);
        const win::UINT_PTR id = nextAction_++;
        Actions()[id] = std::move(action);
        win::SetTimer(scheduler_, id, delayMs, RunAction);
    }

    // Dispatches messages for the given time, as a message loop of the program would.
    void RunFor(win::UINT milliseconds)
    {
        bool over = false;
        At(milliseconds, [&over] { over = true; });
        win::MSG msg;
        while (!over && win::GetMessage(&msg))
            win::DispatchMessage(&msg);
    }

    void StartPollTimer() { win::SetTimer(MainWindow, PollTimer, PollIntervalMs, nullptr); }

    // A dialog of the program by its title, null when none is open.
    static win::HWND OpenDialog(const char* title) { return win::FindWindow(nullptr, title); }

    static void Click(win::HWND dialog, int id) { win::PostMessage(dialog, win::WM_COMMAND, id, 0); }

    std::filesystem::path root_;

private:
    static const win::ResourceTable& SchedulerResources()
    {
        static const win::ResourceTable table{.dialogs = {{.name = "SCHEDULER", .caption = "scheduler"}}};
        return table;
    }
    static std::map<win::UINT_PTR, std::function<void()>>& Actions()
    {
        static std::map<win::UINT_PTR, std::function<void()>> actions;
        return actions;
    }
    static void RunAction(win::HWND window, win::UINT, win::UINT_PTR id, win::DWORD)
    {
        win::KillTimer(window, id);
        const auto action = Actions().extract(id);
        if (!action.empty())
            action.mapped()();
    }

    win::HWND scheduler_ = nullptr;
    win::UINT_PTR nextAction_ = 1;
};

#endif
