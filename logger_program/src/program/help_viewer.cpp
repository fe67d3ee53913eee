/*
 * Runs the help program as a child process and remembers it by its process id alone. HelpViewer
 * first looks for windows of that process and raises them. Only when none is found does it end the
 * old process and start a new one. CloseHelpViewer zeroes the id, and zero means that no viewer is
 * held.
 */
#include "help_viewer.h"

#include <string>
#include <vector>

#include "side_files.h"
#include "text_format.h"

using namespace win;

namespace {

DWORD viewerProcess = 0;

// Shows and raises every visible top-level window of the viewer; answers how many there were.
BOOL BringForward(HWND window, LPARAM count)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == viewerProcess && !GetParent(window) && IsWindowVisible(window)) {
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        ++*reinterpret_cast<int*>(count);
    }
    // TRUE keeps the enumeration going; FALSE would end it at the first window, before the
    // viewer's own was reached.
    return TRUE;
}

}  // namespace

void CloseHelpViewer()
{
    if (viewerProcess)
        TerminateProcess(viewerProcess, 0);
    viewerProcess = 0;
}

int HelpViewer(HWND, const char* helpFile, int mode)
{
    if (mode == HelpViewerClose) {
        CloseHelpViewer();
        return 1;
    }
    if (viewerProcess) {
        int shown = 0;
        // EnumWindows returns only after its last callback, so the address of the local counter
        // stays valid throughout.
        EnumWindows(BringForward, reinterpret_cast<LPARAM>(&shown));
        if (shown > 0)
            return 1;
        CloseHelpViewer();  // its windows are gone: start it afresh
    }
    const std::string program = ProgramDir() + "/helpview.exe";
    const std::vector<std::string> arguments = {program, helpFile ? helpFile : ""};
    // The right half of the work area.
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    const int width = work.right - work.left;
    const RECT placement{width / 2, work.top, width / 2 + width / 2, work.bottom};
    DWORD process = 0;
    const int error = StartProcess(arguments, &placement, &process);
    if (error != 0) {
        const std::string commandLine = "\"" + arguments[0] + "\" \"" + arguments[1] + "\"";
        MessageBox(nullptr,
                   FormatText("Unable to open help viewer: CreateProcess error %ld when trying to execute %s.",
                              static_cast<long>(error), commandLine.c_str())
                       .c_str(),
                   "Error", MB_OK | MB_ICONSTOP);
        return 0;
    }
    // Stored only after a successful start, so a failed one leaves zero and the next request tries
    // again.
    viewerProcess = process;
    return 1;
}
