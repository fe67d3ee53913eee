// Shared by the core's tests: a virtual clock, a scripted host, a clean window model, and a
// sample dialog whose procedure records what it is sent.
#ifndef KALV_PLATFORM_WIN_TEST_FIXTURE_H
#define KALV_PLATFORM_WIN_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock/clock.h"
#include "platform/win/backend.h"
#include "platform/win/scripted_host.h"
#include "platform/win/win.h"

namespace win::testing {

// Gives each test a reset window model, a virtual clock and a scripted host, with sample templates
// to build dialogs from. Sample() creates the SAMPLE dialog with RecordingProc, which appends what
// it is sent to the list behind Received(); Commands() picks the WM_COMMAND entries out of that
// list. The list outlives a single test, so the WinTest constructor empties it.
enum SampleIds {
    kLabel = 10, kName = 20, kSend = 30, kRadioA = 41, kRadioB = 42, kRadioC = 43,
    kPort = 50, kPlace = 60, kDisabled = 70, kBar = 80, kGo = 90, kOther = 91,
};

inline const ResourceTable& SampleResources() {
    // Built once and kept for the whole run, because module and accelerator handles are pointers
    // to such tables. In SAMPLE, radio button A opens a group that B and C share and the drop-down
    // list ends; kPlace starts hidden and kDisabled starts disabled.
    static const ResourceTable table{
        .dialogs = {
            {.name = "SAMPLE", .caption = "Sample", .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
             .x = 10, .y = 20, .cx = 200, .cy = 120,
             .controls = {
                 {ControlKind::Static, kLabel, "Name", 4, 4, 40, 8},
                 {ControlKind::Edit, kName, "", 50, 4, 80, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                 {ControlKind::CheckBox, kSend, "Send", 4, 20, 60, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                 {ControlKind::RadioButton, kRadioA, "A", 4, 34, 30, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                 {ControlKind::RadioButton, kRadioB, "B", 4, 46, 30, 10, WS_VISIBLE},
                 {ControlKind::RadioButton, kRadioC, "C", 4, 58, 30, 10, WS_VISIBLE},
                 {ControlKind::DropDownList, kPort, "", 50, 34, 60, 40, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                 {ControlKind::Picture, kPlace, "", 120, 34, 38, 41, WS_GROUP},
                 {ControlKind::Button, IDOK, "OK", 4, 100, 40, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                 {ControlKind::Button, kDisabled, "Later", 50, 100, 40, 14, WS_VISIBLE | WS_TABSTOP | WS_DISABLED},
                 {ControlKind::Progress, kBar, "", 100, 100, 90, 10, WS_VISIBLE},
             }},
            {.name = "CHILD", .caption = "Child", .style = WS_POPUP | WS_CAPTION | WS_VISIBLE, .x = 5, .y = 5, .cx = 60, .cy = 40,
             .controls = {{ControlKind::Button, IDCANCEL, "Cancel", 4, 4, 40, 14, WS_VISIBLE | WS_TABSTOP}}},
            {.name = "OWNCLASS", .className = "OWNCLASS", .cx = 50, .cy = 50},
            {.name = "DEFAULT", .caption = "Default", .style = WS_POPUP | WS_CAPTION | WS_VISIBLE, .cx = 120, .cy = 40,
             .controls = {
                 {ControlKind::Edit, kName, "", 4, 4, 80, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                 {ControlKind::Button, kOther, "Other", 4, 20, 40, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                 {ControlKind::Button, kGo, "Go", 50, 20, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
             }},
        },
        .accelerators = {{"1", {{FVIRTKEY, static_cast<WORD>(VK_F1), 5555}}}},
    };
    return table;
}

struct Sent {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Sent>& Received() {
    static std::vector<Sent> received;
    return received;
}

inline INT_PTR RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Received().push_back({window, message, wParam, lParam});
    // TRUE for WM_INITDIALOG lets CreateDialog put the focus on the first tab stop. The 0 for
    // other messages lets SendMessage go on to its own handling, such as turning WM_CLOSE into an
    // IDCANCEL command.
    return message == WM_INITDIALOG;
}

// The WM_COMMAND notifications received, as (id, code) pairs.
inline std::vector<std::pair<int, int>> Commands() {
    std::vector<std::pair<int, int>> commands;
    for (const Sent& s : Received())
        if (s.message == WM_COMMAND) commands.emplace_back(LOWORD(s.wParam), HIWORD(s.wParam));
    return commands;
}

class WinTest : public ::testing::Test {
protected:
    WinTest() : scoped_(clock_) {
        ResetWindowing();
        SetHost(&host_);
        Received().clear();
    }
    ~WinTest() override {
        // The body of a destructor runs before the members are destroyed, so the windows go and
        // the host pointer is withdrawn while host_ and the clock still exist.
        ResetWindowing();
        SetHost(nullptr);
    }

    HWND Sample(HWND owner = nullptr) { return CreateDialog(&SampleResources(), "SAMPLE", owner, RecordingProc); }

    // Has to stay above scoped_, which is built from it: members are constructed in the order of
    // their declaration.
    platform::VirtualClock clock_{5000};
    platform::ScopedClock scoped_;
    ScriptedHost host_;
};

}  // namespace win::testing

#endif
