// What shows the windows: the backend mirrors the window model on a display, turns input into
// posted messages and does the waiting of GetMessage. Without one, the layer runs headless and
// waits on the clock (platform/clock/clock.h).
#ifndef KALV_PLATFORM_WIN_BACKEND_H
#define KALV_PLATFORM_WIN_BACKEND_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/win.h"

namespace win {

// Something drawn on a window's client area (GetDC): a filled rectangle or a picture.
struct DrawOp {
    RECT rect;                      // client pixels
    HBRUSH fill;                    // used when there is no bitmap
    HBITMAP bitmap = nullptr;
    COLORREF transparent = 0;
};

// The state of one window or control, as a backend reads it.
struct WindowState {
    bool topLevel = false;
    ControlKind kind = ControlKind::Static;  // controls only
    std::string className;
    int id = 0;
    std::string text;
    DWORD style = 0;
    RECT rect;          // top-level: screen rectangle of the frame; control: client pixels of the parent
    RECT client;        // top-level: screen rectangle of its client area
    bool visible = false;
    bool enabled = true;
    UINT check = BST_UNCHECKED;
    std::vector<std::string> items;
    int selection = -1;                 // drop-down list
    int limit = 0;                      // edit: longest text typed, 0 for no limit
    int selectionStart = 0, selectionEnd = 0;  // edit: selected characters
    int rangeMin = 0, rangeMax = 100, position = 0;  // progress bar
    HICON image = nullptr;              // icon control, button with an image, or top-level: its class's icon
    HMENU menu = nullptr;               // top-level: menu bar
    std::string font;
    int pointSize = 8;
    HWND owner = nullptr;               // top-level: owner; control: its dialog
    std::vector<HWND> children;         // top-level: its controls in template order
    std::vector<DrawOp> drawing;        // top-level: the drawings its client area shows, oldest first
};

struct MenuItem {
    UINT flags = MF_STRING;
    UINT id = 0;
    std::string text;
    HMENU submenu = nullptr;
};

// Pixels per dialog unit, across and down. Without a display: those of an 8-point dialog font
// whose base units are 6 × 13 pixels.
struct DialogUnits {
    double x = 1.5;
    double y = 1.625;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Returns when input was posted or the time ran out (none: no limit).
    virtual void Wait(std::optional<std::uint32_t> milliseconds) = 0;
    // The units a dialog of the template is laid out in: from the display's font, and large
    // enough that every control gets the room its widget needs.
    virtual DialogUnits UnitsOf(const DialogTemplate&) { return {}; }
    virtual void Created(HWND) {}        // a dialog with its controls, before WM_INITDIALOG
    virtual void Changed(HWND) {}        // state of a window or control, drawing included
    // Puts what the window shows now on the screen before returning: a window just shown is
    // mapped, and the window painted. Nothing else of the program runs meanwhile.
    virtual void Paint(HWND) {}
    virtual void Destroyed(HWND) {}      // a dialog, after WM_DESTROY
    virtual void Activated(HWND) {}      // brought to the top and made active
    virtual void MenuChanged(HWND) {}    // the window's menu bar or one of its items
    // A system key that the window's procedure left to the default: the display opens the
    // window's menu bar with it as it opens a menu bar from the keyboard (F10 the first menu, Alt
    // with a letter that a menu's title marks that menu), or does nothing when it opens none.
    virtual void OpenMenuBar(HWND, WPARAM /*key*/) {}
};

// Installs the backend (null: headless). The caller keeps it alive while installed.
void SetBackend(Backend* backend);

const WindowState* GetWindowState(HWND window);
const std::vector<MenuItem>* GetMenuItems(HMENU menu);
bool MessagesWaiting();

// Posts a message made by the display's input, with the cursor's screen position in pt.
void PostInput(const MSG& message);

// Input from a display's own widgets: the user typed into an edit field (EN_CHANGE goes to
// the dialog; the caret stays where the user left it, by default after the last character),
// picked an item of a drop-down list (CBN_SELCHANGE) or moved the focus.
void UserEditedText(HWND edit, const std::string& text, int caret = -1);
void UserSelectedItem(HWND list, int index);
void UserFocused(HWND window);

// Ends every window, menu, message and timer, and the key states: for tests and the end of
// the program.
void ResetWindowing();

}  // namespace win

#endif
