// The program's own dialog loop, the file dialogs, the wait and progress boxes, and the
// drawing of its pictures onto dialogs.
#ifndef ZKDLW_DIALOG_SUPPORT_H
#define ZKDLW_DIALOG_SUPPORT_H

#include <string>

#include "platform/win/win.h"

// The module whose resources the boxes of this file come from; set at start-up.
extern win::HINSTANCE ProgramInstance;
// The main window's accelerators (F1 is help); set at start-up.
extern win::HACCEL MainAccelerators;

constexpr int HelpCommand = 5555;
constexpr int PictureControl = 880;
constexpr win::COLORREF PictureTransparentColour = 0xC0C0C0;

// Runs the dialog until the procedure sets *done non-zero or the user presses Esc, then
// destroys it. The main window gets only its paint and mouse-move messages meanwhile.
void RunModalDialog(win::HINSTANCE instance, const char* templateName, win::HWND owner, win::DLGPROC procedure,
                    int* done);

// The save dialog when save is non-zero, else the open dialog. filter holds description and
// pattern pairs, each ended by a NUL, the list by a second NUL. Empty when cancelled.
std::string AskFileName(win::HWND owner, const char* initialFolder, const char* title, const char* filter, int save,
                        const char* initialName);
// The pattern serves as the filter and as the initial name.
std::string AskFileNameShort(win::HWND owner, const char* initialFolder, const char* title, const char* pattern,
                             int save);

// Mode 0 opens the wait box with the text (closing one that is open); any other mode closes it.
void ShowWaitBox(int mode, const char* text);

// Mode 0 opens the progress box (closing one that is open), 1 closes it, 2 shows done of total.
void ProgressDialog(int mode, long total, long done, const char* text);

// Draws the picture over the control's place on the window; menuLines is kept for the callers
// with a menu bar, whose client area the layer already places below it.
void DrawPictureInControl(win::HWND window, int controlId, win::HBITMAP bitmap, int menuLines);
void DrawTransparentBitmap(win::HDC dc, win::HBITMAP bitmap, int x, int y, win::COLORREF transparent);

win::INT_PTR WaitBoxProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR ProgressBoxProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// The templates of the two boxes, for the program's resource table.
win::DialogTemplate WaitBoxTemplate();
win::DialogTemplate ProgressBoxTemplate();

// The rules every loop of the program's own dialogs applies to a message it takes: a right click
// (or a click on the main window's menu) asks for help and brings the dialog to the top, F1
// becomes the main window's help command, and other input to the main window is dropped
// (false), so the poll stands still while a dialog is open.
bool RouteDialogLoopMessage(win::HWND dialog, win::MSG& msg);

// A dialog field's whole text, and setting it.
std::string DialogItemText(win::HWND dialog, int id);
void SetDialogItemText(win::HWND dialog, int id, const std::string& text);

// Refuses what a field holds: a bell, and the focus back on the field.
void RefuseDialogItem(win::HWND dialog, int id);
// The same with a box on the dialog that says why, shown with the bell; the focus goes to the
// field when the box is closed.
void RefuseDialogItem(win::HWND dialog, int id, const std::string& text, const char* caption);

#endif
