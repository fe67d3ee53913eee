/*
 * Exercises the calls that leave the windowing layer, with a scripted host standing in for the
 * system. Each test queues answers or sets up windows in the host, makes the public call, then
 * checks both the result and what the host recorded. The fixture's host_ serves most tests, while
 * the message box test installs its own to look at the state during the call. Two tests end by
 * removing the host to check how calls fail without one.
 */
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/win/win_test_fixture.h"

namespace win::testing {
namespace {

class HostTest : public WinTest {};

// Remembers which window was active while the box showed.
class BoxWatchingHost : public ScriptedHost {
public:
    // Starts as a non-null value no window is expected to have, so a null found later proves that
    // the box was shown and that nothing was active then.
    HWND activeDuringBox = reinterpret_cast<HWND>(std::uintptr_t{1});
    int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override {
        activeDuringBox = GetActiveWindow();
        return ScriptedHost::ShowMessageBox(owner, text, caption, type);
    }
};

TEST_F(HostTest, MessageBoxesGoToTheHostAndAnswer) {
    BoxWatchingHost host;
    SetHost(&host);
    HWND dialog = Sample();
    // Only the first box has a scripted answer; the second is expected to return IDOK without one.
    host.messageBoxAnswers = {IDNO};
    EXPECT_EQ(MessageBox(dialog, "Stop?", "Stop Logger", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Not enough memory", nullptr, MB_OK), IDOK);
    ASSERT_EQ(host.messageBoxes.size(), 2u);
    EXPECT_EQ(host.messageBoxes[0].owner, dialog);
    EXPECT_EQ(host.messageBoxes[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(host.messageBoxes[1].caption, "Error");  // the default caption
    EXPECT_EQ(host.activeDuringBox, nullptr);          // the box was the active window
    EXPECT_EQ(GetActiveWindow(), dialog);
    // Besides setting up the last check, this drops the pointer to the local host before it goes
    // out of scope.
    SetHost(nullptr);
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_OK), 0);
}

TEST_F(HostTest, FileDialogGetsTheRequestAndThePathMustFitTheBuffer) {
    // 16 bytes: "/data/a.dxd" needs 12 with its terminator and fits, while
    // "/data/a-much-longer-name.dxd" needs 29 and doesn't. The initial text doubles as the name
    // offered in the dialog.
    char buffer[16] = "*.dxd";
    OPENFILENAME request;
    // The literal's implicit terminator follows the last \0 and forms the empty string that ends
    // the list.
    request.lpstrFilter = "Data files\0*.dxd\0All files\0*.*\0";
    request.lpstrFile = buffer;
    request.nMaxFile = sizeof buffer;
    request.lpstrInitialDir = "/data";
    request.lpstrTitle = "File to store data";
    request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    // One answer for each of the three calls below, in order; nullopt stands for a cancelled
    // dialog.
    host_.fileAnswers = {"/data/a.dxd", "/data/a-much-longer-name.dxd", std::nullopt};

    ASSERT_TRUE(GetSaveFileName(&request));
    EXPECT_STREQ(buffer, "/data/a.dxd");
    const FileDialogRequest& asked = host_.fileDialogs.at(0);
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.filters, (std::vector<std::pair<std::string, std::string>>{{"Data files", "*.dxd"}, {"All files", "*.*"}}));
    EXPECT_EQ(asked.initialName, "*.dxd");
    EXPECT_EQ(asked.initialFolder, "/data");
    EXPECT_EQ(asked.title, "File to store data");

    // Too long for the buffer: refused whole, never cut to name another file.
    EXPECT_FALSE(GetOpenFileName(&request));
    EXPECT_STREQ(buffer, "/data/a.dxd");
    EXPECT_FALSE(host_.fileDialogs.at(1).save);
    EXPECT_FALSE(GetOpenFileName(&request));  // cancelled
}

TEST_F(HostTest, OtherProgramsWindowsAreFoundByTitleAndBroughtForward) {
    // The two windows differ in process and visibility, so the enumeration below can pick out the
    // second by its process id alone.
    host_.foreignWindows = {{77, "Z-Kel Datalogger Communications", 4242, true}, {78, "Help", 5151, false}};
    HWND other = FindWindow(nullptr, "Z-Kel Datalogger Communications");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(FindWindow(nullptr, "Z-KEL CALIB  - Calibration and Scaling of Logger"), nullptr);
    ShowWindow(other, SW_SHOWNORMAL);
    SetForegroundWindow(other);
    // The host is addressed by its own id, 77, and not by the handle the layer made for it.
    EXPECT_EQ(host_.shownForeign, (std::vector<std::pair<std::uint64_t, int>>{{77, SW_SHOWNORMAL}}));
    EXPECT_EQ(host_.raisedForeign, (std::vector<std::uint64_t>{77}));
    EXPECT_EQ(FindWindow(nullptr, "Z-Kel Datalogger Communications"), other);  // same handle again

    // Our own windows come first in the search.
    HWND own = Sample();
    EXPECT_EQ(FindWindow(nullptr, "Sample"), own);

    // The callback is a plain function pointer and can't capture, so the wanted process and the
    // results travel through the LPARAM.
    struct Found {
        DWORD process;
        std::vector<HWND> windows;
    } found{5151, {}};
    EnumWindows(
        [](HWND window, LPARAM data) {
            auto* f = reinterpret_cast<Found*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == f->process) f->windows.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    // Window 77 belongs to process 4242 and the dialog to this process, which leaves only window
    // 78. It is hidden, which shows that enumeration doesn't skip invisible windows.
    ASSERT_EQ(found.windows.size(), 1u);
    EXPECT_FALSE(IsWindowVisible(found.windows[0]));
    DWORD process = 0;
    GetWindowThreadProcessId(own, &process);
    EXPECT_EQ(process, static_cast<DWORD>(getpid()));
}

TEST_F(HostTest, ProcessesStartWithArgumentVectorsAndEnd) {
    const RECT placement{512, 0, 1024, 768};
    DWORD id = 0;
    ASSERT_EQ(StartProcess({"/opt/zkdlw/helpview", "/opt/zkdlw/help file.htb"}, &placement, &id), 0);
    ASSERT_EQ(host_.started.size(), 1u);
    // The space in the path doesn't split it: arguments travel as a vector, never as one command
    // line.
    EXPECT_EQ(host_.started[0].arguments[1], "/opt/zkdlw/help file.htb");
    EXPECT_EQ(host_.started[0].placement->left, 512);
    EXPECT_TRUE(TerminateProcess(id, 0));
    // An id that no started process has is refused by the host, and the call passes that on.
    EXPECT_FALSE(TerminateProcess(id + 1, 0));
    EXPECT_EQ(StartProcess({}, nullptr, &id), EINVAL);
    // From here the host itself fails, and its error code must come back unchanged, unlike EINVAL
    // above, which is returned before the host is asked.
    host_.startError = ENOENT;
    EXPECT_EQ(StartProcess({"/missing"}, nullptr, &id), ENOENT);

    RECT area;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.right, 1024);
    // Without a host the same calls fail on their own: starting a process gives ENOSYS, and the
    // work area query returns FALSE.
    SetHost(nullptr);
    EXPECT_EQ(StartProcess({"/bin/true"}, nullptr, &id), ENOSYS);
    EXPECT_FALSE(SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0));
}

}  // namespace
}  // namespace win::testing
