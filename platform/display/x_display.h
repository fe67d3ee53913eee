// The X display the programs show their windows on.
#ifndef KALV_PLATFORM_DISPLAY_X_DISPLAY_H
#define KALV_PLATFORM_DISPLAY_X_DISPLAY_H

namespace platform {

// The programs need X: the logger program reads other programs' windows and what the screen
// shows, and the reader program's display is proved on X. So GTK is held to its X backend (on a
// Wayland desktop the windows come through Xwayland), for this process only: the programs it
// starts, a data viewer or a text editor, choose for themselves. To be called before the toolkit
// starts. False when no X display answers, once one line on standard error has said so.
bool UseXDisplay(const char* programName);

}  // namespace platform

#endif
