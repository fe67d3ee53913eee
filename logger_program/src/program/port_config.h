// Which ports the program watches and how: the configuration file, its dialog, the port
// labels of the main window, and the automatic search for cables and the USB adaptor.
#ifndef ZKDLW_PORT_CONFIG_H
#define ZKDLW_PORT_CONFIG_H

#include <string>

#include "platform/win/win.h"

extern int AutoConfigOnStart;  // 0/1: offer the automatic search at start-up
extern int TransmitSpeed;      // percent, 20 to 100 once the dialog has set it

// Control ids of the main window that the configuration touches.
constexpr int PortLabelId = 201;  // + slot
constexpr int PortIconId = 1001;  // + slot
constexpr int PicturePlaceId = 870;  // + slot

// The defaults, then the file. A missing or unreadable file leaves the defaults.
void ReadPortConfig();
// Writes the configuration; shows the path with "Can not open file" when that fails.
void WritePortConfig();

// The dialog, owned by the main window; the file is written when the user saves.
void RunPortConfigDialog();
win::INT_PTR PortConfigDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
win::DialogTemplate PortConfigTemplate();

// Each port's display name in its label on the main window.
void ShowPortLabels();

// Tests every slot for a serial cable and finds the adaptor's port; the port configuration
// opens a few ticks later to show the result. The adaptor is looked for under sysfsRoot.
void AutosearchCables(const std::string& sysfsRoot = "/sys");
// Slot (0-3) becomes the declared adaptor slot on that COM number, its icon shown.
void DeclareUsbPort(int slot, int comNumber);

#endif
