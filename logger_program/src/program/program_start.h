// The life of the logger program: its edition, the refusal to run beside another instance, the
// start-up order, the message loop, the orderly end, and the About box.
#ifndef ZKDLW_PROGRAM_START_H
#define ZKDLW_PROGRAM_START_H

#include <string>

#include "platform/win/win.h"

// The window title of each edition, in the order the single-instance search walks them.
struct EditionTitle {
    int edition;
    const char* title;
};
extern const EditionTitle EditionTitles[3];

extern std::string VersionFilePath;
extern int ProgramExiting;  // set by ExitProgram
// Pictures of the start and service dialogs, loaded at start-up.
extern win::HICON UpArrowIcon;
extern win::HICON DownArrowIcon;
extern win::HBITMAP MemoryEditorBitmaps[6];  // BMEMBEG, BMEMUP, BMEMDN, BMEMEND, BMEMUPD, BMEMUPDC

// 1 when another instance runs or the window class cannot be registered, else 0. The command
// line is not read.
int AppMain(int edition, win::HINSTANCE instance, win::HINSTANCE previous, const char* commandLine,
            int showCommand);
void ExitProgram(win::HWND window);

void ShowAboutBox();
win::INT_PTR AboutDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// The program module: its dialogs, pictures and accelerators.
const win::ResourceTable& ProgramResources();

#endif
