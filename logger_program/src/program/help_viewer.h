// The help viewer: a separate program beside this one, started on the first help request,
// brought forward on later ones, and ended with the program.
#ifndef ZKDLW_HELP_VIEWER_H
#define ZKDLW_HELP_VIEWER_H

#include "platform/win/win.h"

constexpr int HelpViewerClose = 2;

// Mode HelpViewerClose ends the viewer; any other mode shows it with the help file.
// 1 when the viewer shows (or was closed), 0 when it could not be started.
int HelpViewer(win::HWND owner, const char* helpFile, int mode);
void CloseHelpViewer();

#endif
