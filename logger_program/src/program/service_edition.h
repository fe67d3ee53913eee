// The service edition: its password lock and the memory editor, which shows a logger's header
// line and a dump of its memory, moves through the memory, writes bytes anywhere in it and
// gives the logger a new identity.
#ifndef ZKDLW_SERVICE_EDITION_H
#define ZKDLW_SERVICE_EDITION_H

#include "platform/win/win.h"
#include "port_slots.h"

// Main window commands of the lock and the editor.
constexpr int ServiceLockCommandId = 2021;
constexpr int ServiceEditorCommandId = 2022;

// The setting that holds the service password (11 characters). The program has no password of
// its own: without the setting, or with a value of another length, nothing unlocks and the
// password box names the setting.
constexpr const char* ServicePasswordSetting = "ZKDLW_SERVICE_PASSWORD";
constexpr int ServicePasswordLength = 11;

// Command 2021: locks when unlocked; otherwise asks for the password and, when it is right,
// unlocks and sends the main window command 2022.
void ServiceLockCommand(win::HWND mainWindow);
// 1 when the entry of the password dialog matches the service password, else 0.
int AskServicePassword(win::HWND mainWindow);
// Compares an entry as the lock does: the first 11 characters must be the password's; what
// follows them is not looked at.
int MatchesServicePassword(const char* entry);

// Command 2022: the memory editor for the slot.
void ServiceMemoryDialog(win::HWND parent, PortSlot& slot);
// The memory size of the editor's slot, 2048 when the link cannot tell.
int GetServiceMemorySize();

win::INT_PTR PasswordDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR ServiceMemoryDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
void ServiceReadTimer(win::HWND window, win::UINT message, win::UINT_PTR id, win::DWORD time);

// The templates "PASSWDLG" and "QUORSRV", for the program's resource table.
win::DialogTemplate PasswordDialogTemplate();
win::DialogTemplate ServiceMemoryTemplate();

#endif
