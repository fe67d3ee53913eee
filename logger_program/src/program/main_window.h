// The main window: one column per port slot, the program's menu bar, the per-port popup, and
// the one-second poll that services one slot per tick.
#ifndef ZKDLW_MAIN_WINDOW_H
#define ZKDLW_MAIN_WINDOW_H

#include "platform/win/win.h"

constexpr win::UINT_PTR PollTimer = 1;
constexpr win::UINT PollIntervalMs = 1000;

// Program commands of the menu bar.
enum MainCommand {
    CommandAutoConfiguration = 101,
    CommandPortConfiguration = 102,
    CommandLoggerSetup = 103,
    CommandRefresh = 104,
    CommandHelp = 105,
    CommandExit = 106,
    CommandAbout = 107,
    CommandDumpMemory = 108,
};

// The message the common file dialogs' Help button sends their owner; registered at start-up.
extern win::UINT CommonDialogHelpMessage;

win::INT_PTR MainDlgProc(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
win::DialogTemplate MainDialogTemplate();

// Shows a failed operation's result in a box on the main window; 0 (done) and -2000 (the user
// said No) show nothing.
void ReportOperationResult(int result, const char* format, const char* caption);

#endif
