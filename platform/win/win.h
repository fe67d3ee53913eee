// The windowing layer of the logger program: the Win32 calls its procedural code makes, with
// Win32 names and meanings, over our own window model. No display is needed here; a backend
// (backend.h) shows the windows and feeds input, a host (host.h) reaches the outside world.
#ifndef KALV_PLATFORM_WIN_WIN_H
#define KALV_PLATFORM_WIN_WIN_H

#include <cstdint>
#include <string>
#include <vector>

namespace win {

// ---- basic types -------------------------------------------------------------------------

using BOOL = int;
using UINT = unsigned int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SHORT = std::int16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

struct HWND__;
using HWND = HWND__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HDC__;
using HDC = HDC__*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct POINT {
    int x = 0;
    int y = 0;
};

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;  // screen position of the cursor when the message was made
};

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(MAKEWPARAM(low, high)); }
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

// ---- messages and notifications ------------------------------------------------------------

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;  // F10, or a key pressed with Alt: the menu bar's keys
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM HTMENU = 5;    // WM_NCLBUTTONDOWN on the menu bar
constexpr WPARAM MSGF_MENU = 2; // WM_ENTERIDLE while a menu is open

// Buttons, check boxes and radio buttons.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_SETIMAGE = 0x00F7;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr WORD BN_CLICKED = 0;
// Edit fields.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
// Drop-down lists.
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr LRESULT CB_ERR = -1;
constexpr WORD CBN_SELCHANGE = 1;
// Progress bars.
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_GETPOS = WM_USER + 8;

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;

// ---- keys --------------------------------------------------------------------------------

constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_F10 = 0x79;

// ---- styles ------------------------------------------------------------------------------

constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;  // the button Return presses
constexpr DWORD BS_LEFTTEXT = 0x0020;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_NUMBER = 0x2000;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;

// ---- dialog results, message boxes ---------------------------------------------------------

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_TYPEMASK = 0x0F;
constexpr UINT MB_ICONMASK = 0xF0;

// ---- menus -------------------------------------------------------------------------------

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_RETURNCMD = 0x0100;

// ---- message retrieval, metrics, colours, file dialogs ---------------------------------------

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CYMENU = 15;

// The system colours: what windows, dialogs, buttons, selections and tips are painted in.
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr UINT SPI_GETWORKAREA = 0x0030;

constexpr DWORD OFN_HIDEREADONLY = 0x0004;
constexpr DWORD OFN_NOCHANGEDIR = 0x0008;
constexpr DWORD OFN_SHOWHELP = 0x0010;
constexpr DWORD OFN_PATHMUSTEXIST = 0x0800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;

// ---- resources ---------------------------------------------------------------------------

// What a control of a dialog template is. Check boxes and radio buttons change their own state
// when clicked; the drop-down list only offers its items.
enum class ControlKind {
    Static,        // text; SS_LEFT, SS_CENTER, SS_RIGHT
    Icon,          // an icon resource named by the control's text
    Picture,       // a place that pictures are drawn over; usually hidden
    Button,
    CheckBox,      // BS_LEFTTEXT puts the text on the left
    RadioButton,   // checking one unchecks the others of its group
    GroupBox,      // a frame with a title
    Edit,          // ES_READONLY, ES_PASSWORD, ES_NUMBER
    DropDownList,
    Progress,
};

// Positions and sizes are in dialog units. A control shows only with WS_VISIBLE.
struct ControlTemplate {
    ControlKind kind = ControlKind::Static;
    int id = 0;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = WS_VISIBLE;
};

struct DialogTemplate {
    std::string name;
    std::string className;  // empty: the plain dialog class; otherwise it must be registered
    std::string caption;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string font = "MS Sans Serif";
    int pointSize = 8;
    std::vector<ControlTemplate> controls;
};

// A picture: pixels row by row from the top left, as COLORREF values.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
};
using HBITMAP = const Bitmap*;
using HICON = const Bitmap*;

// A picture resource in XPM form ("#RRGGBB" colours), as an XPM file declares it.
struct ImageResource {
    std::string name;
    const char* const* xpm = nullptr;
};

constexpr unsigned char FVIRTKEY = 0x01;
struct ACCEL {
    unsigned char fVirt = FVIRTKEY;
    WORD key = 0;
    WORD cmd = 0;
};
struct AcceleratorTable {
    std::string name;
    std::vector<ACCEL> entries;
};
using HACCEL = const AcceleratorTable*;

// The resources of one program module; a module handle is a pointer to its table.
struct ResourceTable {
    std::vector<DialogTemplate> dialogs;
    std::vector<ImageResource> images;
    std::vector<AcceleratorTable> accelerators;
};
using HINSTANCE = const ResourceTable*;

HBITMAP LoadBitmap(HINSTANCE instance, const char* name);
HICON LoadIcon(HINSTANCE instance, const char* name);
// IMAGE_BITMAP or IMAGE_ICON; a size of 0 keeps the picture's own, another one scales it.
const Bitmap* LoadImage(HINSTANCE instance, const char* name, UINT type, int cx, int cy);
HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
// Decodes an XPM picture; empty (0 × 0) when the data is malformed.
Bitmap DecodeXpm(const char* const* xpm);

// A dialog whose template names a class gets its messages through the dialog procedure given
// to CreateDialog; the class only has to exist. Its icon stands for its windows on the desktop
// (a window manager's title bar, task bar and window switcher).
struct WNDCLASS {
    std::string lpszClassName;
    HICON hIcon = nullptr;
};
// 0 when the class name is taken already.
UINT RegisterClass(const WNDCLASS& windowClass);

// ---- windows -----------------------------------------------------------------------------

// Creates a modeless dialog from the module's template: hidden until WM_INITDIALOG has run,
// then shown when the template has WS_VISIBLE. Null when the template or its class is missing.
HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure);
BOOL DestroyWindow(HWND window);
BOOL EndDialog(HWND dialog, INT_PTR result);  // hides the dialog; the caller destroys it
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);  // returns whether it was visible before
// Puts the pending changes of the window (or of the control's window) on the screen at once.
BOOL UpdateWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);  // returns whether it was disabled before
BOOL IsWindowEnabled(HWND window);
HWND GetParent(HWND window);  // the parent of a control, the owner of a dialog
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
int GetClassName(HWND window, char* buffer, int size);
DWORD GetWindowStyle(HWND window);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM data);

BOOL SetWindowText(HWND window, const char* text);
int GetWindowText(HWND window, char* buffer, int size);
int GetWindowTextLength(HWND window);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The field's text as a number: blanks around it allowed, nothing else; 0 and *ok FALSE if not.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Focus, activation and order.
HWND SetFocus(HWND window);  // returns the window that had the focus
HWND GetFocus();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND window);
BOOL BringWindowToTop(HWND window);
// Tab order and groups follow the order of the template's controls; hidden and disabled
// controls are passed over; both wrap around.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// Geometry: screen pixels; a dialog unit is a quarter of the dialog font's average character width
// across and an eighth of its height down (1.5 and 1.625 pixels without a display).
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ScreenToClient(HWND window, POINT* point);
int GetSystemMetrics(int index);
// The system colours are the classic ones until a backend installs the display's own; a change
// repaints every window. An index of none of the colours above gives 0 and is not set.
COLORREF GetSysColor(int index);
BOOL SetSysColors(int count, const int* indices, const COLORREF* colours);
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT winIni);

// ---- messages and timers -----------------------------------------------------------------

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
UINT RegisterWindowMessage(const char* name);
// Waits (without spinning) for the next posted message or due timer; FALSE on WM_QUIT.
BOOL GetMessage(MSG* msg);
BOOL PeekMessage(MSG* msg, UINT remove);
BOOL WaitMessage();
// Character input reaches edit fields through the display's own widgets, so there is
// nothing to translate; kept so that the loops read as they are specified.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
int TranslateAccelerator(HWND window, HACCEL table, const MSG* msg);
SHORT GetKeyState(int virtualKey);  // high bit set while the key is down
DWORD GetTickCount();

// Periodic; a timer with a callback calls it when its WM_TIMER is dispatched, and a callback
// that kills its own timer makes it one-shot. Setting an existing id restarts it.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC callback);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---- menus -------------------------------------------------------------------------------

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // with its submenus
// MF_STRING, MF_SEPARATOR, MF_POPUP (item is the submenu), MF_GRAYED, MF_CHECKED.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR item, const char* text);
HMENU GetMenu(HWND window);
BOOL SetMenu(HWND window, HMENU menu);
BOOL DrawMenuBar(HWND window);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);  // previous state, or -1
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // -1 for a submenu or a missing item
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);
// Shows the menu through the host. With TPM_RETURNCMD the chosen id is returned; otherwise it
// is posted to the owner as WM_COMMAND and the result is nonzero when an item was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* unused);

// ---- drawing -----------------------------------------------------------------------------

// Drawing on a window's client area is not remembered by the window: showing or hiding a
// control erases what was drawn over it, as a repaint of that area would.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// What a fill paints with: a colour of its own, or a system colour, which is painted as the
// system has it whenever the window is painted, so that the fill follows a change of colours.
struct HBRUSH {
    COLORREF colour = 0;
    int systemColour = -1;  // one of the COLOR_ indices, or -1 for the colour of its own
    bool operator==(const HBRUSH&) const = default;
};
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH GetSysColorBrush(int index);
COLORREF BrushColour(HBRUSH brush);  // what it paints with now
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Copies the picture to (x, y); its pixels of the transparent colour leave the surface as is.
BOOL TransparentBlt(HDC dc, int x, int y, HBITMAP bitmap, COLORREF transparent);

// ---- the outside world (through the host) --------------------------------------------------

// A null caption gives "Error". The answer is IDOK, IDCANCEL, IDYES or IDNO; 0 on failure.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

struct OPENFILENAME {
    HWND hwndOwner = nullptr;
    const char* lpstrFilter = nullptr;  // pairs of description and pattern, each ended by a NUL,
                                        // the list by a second NUL
    DWORD nFilterIndex = 1;
    char* lpstrFile = nullptr;  // in: the initial name; out: the chosen path
    DWORD nMaxFile = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    DWORD Flags = 0;
};
// FALSE when cancelled, or when the path does not fit into the buffer (nothing is cut).
BOOL GetOpenFileName(OPENFILENAME* request);
BOOL GetSaveFileName(OPENFILENAME* request);

// Top-level windows of other programs are seen too (through the host).
HWND FindWindow(const char* className, const char* title);
BOOL EnumWindows(WNDENUMPROC procedure, LPARAM data);
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

// Starts a program with an argument vector (never through a shell), not waiting for it; the
// placement, when given, is the window rectangle the program is asked to take. Returns 0 or
// the system's error code.
int StartProcess(const std::vector<std::string>& arguments, const RECT* placement, DWORD* processId);
BOOL TerminateProcess(DWORD processId, UINT exitCode);

}  // namespace win

#endif
