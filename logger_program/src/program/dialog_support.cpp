/*
 * Runs the program's dialogs on a message loop of their own and provides the busy box, the
 * progress box, file choosing and small helpers for dialog items. RunModalDialog fetches each
 * message, lets RouteDialogLoopMessage rewrite or drop it, then offers it to the keyboard handling
 * and the main window's accelerators before it is dispatched; the dialog's procedure ends the loop
 * through the done flag. The two boxes are modeless, with their handles kept here, so that work
 * can go on while they show.
 */
#include "dialog_support.h"

#include <climits>
#include <cstdio>

#include "language_catalogue.h"
#include "platform/win/backend.h"
#include "port_slots.h"
#include "text_format.h"

using namespace win;

HINSTANCE ProgramInstance = nullptr;
HACCEL MainAccelerators = nullptr;

namespace {

constexpr int WaitBoxText = 123;
constexpr int ProgressBar = 3332;
constexpr int ProgressText = 3333;
constexpr int ProgressPercent = 3334;

HWND waitBox = nullptr;
HWND progressBox = nullptr;
long progressLastShown = 0;

// The main window or one of its controls.
bool IsForMainWindow(HWND window)
{
    // Without this test a message with no window would match a main window that does not exist
    // yet.
    if (!MainWindow || !window)
        return false;
    if (window == MainWindow)
        return true;
    const WindowState* state = GetWindowState(window);
    // The topLevel test leaves out windows that name the main window as owner without being its
    // controls, such as a dialog.
    return state && !state->topLevel && state->owner == MainWindow;
}

bool IsControlOf(HWND dialog, HWND window)
{
    const WindowState* state = GetWindowState(window);
    return state && !state->topLevel && state->owner == dialog;
}

bool IsCheckedButton(HWND window)
{
    return SendMessage(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MoveCheck(HWND from, HWND to)
{
    SendMessage(from, BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessage(to, BM_SETCHECK, BST_CHECKED, 0);
    SetFocus(to);
}

// Tab selects the whole text of the field it reaches; the arrows move a radio group's check
// only where the group's neighbour is not also the tab neighbour (there the dialog's own
// handling does it). Answers whether the key was used up.
bool HandleDialogKey(HWND dialog, const MSG& msg)
{
    const HWND control = msg.hwnd;
    if (msg.wParam == VK_TAB) {
        const bool backwards = (GetKeyState(static_cast<int>(VK_SHIFT)) & 0x8000) != 0;
        const HWND next = GetNextDlgTabItem(dialog, control, backwards);
        SetFocus(next);
        // Using the key up here keeps it from being dispatched as well. For a checked button the
        // focus has moved, but the key still goes on.
        if (next && GetDlgCtrlID(next) != 0 && !IsCheckedButton(next)) {
            SendMessage(next, EM_SETSEL, 0, -1);
            return true;
        }
        return false;
    }
    if (msg.wParam == VK_UP && IsCheckedButton(control)) {
        const HWND previous = GetNextDlgGroupItem(dialog, control, TRUE);
        if (previous && previous != GetNextDlgTabItem(dialog, control, TRUE)) {
            MoveCheck(control, previous);
            return true;
        }
    }
    if (msg.wParam == VK_DOWN && IsCheckedButton(control)) {
        const HWND next = GetNextDlgGroupItem(dialog, control, FALSE);
        if (next && next != GetNextDlgTabItem(dialog, control, FALSE) &&
            GetNextDlgGroupItem(dialog, next, TRUE) == control) {
            MoveCheck(control, next);
            return true;
        }
    }
    return false;
}

void CloseBox(HWND& box)
{
    if (box)
        DestroyWindow(box);
    box = nullptr;
}

// The boxes show no caption and take no focus.
INT_PTR QuietBoxProc(HWND dialog, UINT message)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    TranslateWindowTexts(dialog);
    SetFocus(dialog);
    return FALSE;
}

void RingBell()
{
    // The bell goes through standard output, which may be buffered, so without the flush it could
    // sound late.
    std::putchar('\a');
    std::fflush(stdout);
}

}  // namespace

// False means the message is to be dropped. While a dialog runs, the main window and its controls
// still get paint and mouse move messages, but their other input is discarded, which makes the
// dialog modal.
bool RouteDialogLoopMessage(HWND dialog, MSG& msg)
{
    const bool toMainWindow = IsForMainWindow(msg.hwnd);
    // A released right button, or a press on the main window's menu bar, asks for help and so
    // becomes F1. This is tested before the dropping below; otherwise such a click on the main
    // window would be lost.
    if (msg.message == WM_RBUTTONUP ||
        (msg.hwnd == MainWindow && msg.message == WM_NCLBUTTONDOWN && msg.wParam == HTMENU)) {
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_F1;
        if (toMainWindow) {
            BringWindowToTop(dialog);
            msg.hwnd = dialog;
        }
    } else if (toMainWindow && msg.message != WM_PAINT && msg.message != WM_NCMOUSEMOVE &&
               msg.message != WM_MOUSEMOVE) {
        return false;
    }
    // F1 turns into the help command for the main window. It is made after the filter, so it is
    // not dropped although it is addressed there.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1)
        msg = MSG{MainWindow, WM_COMMAND, HelpCommand, 0, msg.time, msg.pt};
    return true;
}

// On return *done holds the procedure's non-zero value, or 0 when Escape was pressed or the dialog
// could not be created. The flag is cleared after the creation, so the procedure has to set it in
// answer to a message later than WM_INITDIALOG.
void RunModalDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure, int* done)
{
    const HWND dialog = CreateDialog(instance, templateName, owner, procedure);
    *done = 0;
    if (!dialog)
        return;
    MSG msg;
    while (*done == 0) {
        // Wait for input instead of polling; the flag is looked at again after every message.
        if (!PeekMessage(&msg, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (!RouteDialogLoopMessage(dialog, msg))
            continue;
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            break;
        if (msg.message == WM_KEYDOWN && IsControlOf(dialog, msg.hwnd) && HandleDialogKey(dialog, msg))
            continue;
        // The main window's shortcuts stay in force while the dialog is open; a message used as
        // one is not dispatched again.
        if (!TranslateAccelerator(MainWindow, MainAccelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    DestroyWindow(dialog);
}

std::string AskFileName(HWND owner, const char* initialFolder, const char* title, const char* filter, int save,
                        const char* initialName)
{
    // Room for any path the system can open; a longer choice fails instead of being cut.
    static char fileName[PATH_MAX];
    FileDialogOpen = 1;
    // The buffer carries the proposed name in and the choice out. Being static it still holds the
    // last call's name, so it is filled even when there is no proposal.
    std::snprintf(fileName, sizeof fileName, "%s", initialName ? initialName : "");
    OPENFILENAME request;
    request.hwndOwner = owner;
    request.lpstrFilter = filter;
    request.nFilterIndex = 1;
    request.lpstrFile = fileName;
    request.nMaxFile = sizeof fileName;
    request.lpstrInitialDir = initialFolder;
    request.lpstrTitle = title;
    request.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_SHOWHELP | OFN_PATHMUSTEXIST;
    if (!save)
        request.Flags |= OFN_FILEMUSTEXIST;
    const BOOL chosen = save ? GetSaveFileName(&request) : GetOpenFileName(&request);
    FileDialogOpen = 0;
    return chosen ? std::string(fileName) : std::string();
}

std::string AskFileNameShort(HWND owner, const char* initialFolder, const char* title, const char* pattern, int save)
{
    // The pattern is both the description and the pattern of the one filter.
    std::string filter = pattern;
    // A filter list is made of texts in pairs, each ended by a zero, with one more zero to close
    // the list: *.txt becomes *.txt, 0, *.txt, 0, and c_str supplies the last.
    filter += '\0';
    filter += pattern;
    filter += '\0';
    return AskFileName(owner, initialFolder, title, filter.c_str(), save, pattern);
}

void ShowWaitBox(int mode, const char* text)
{
    // The former box goes in every mode, so at most one exists; a mode other than 0 does no more
    // than this.
    CloseBox(waitBox);
    if (mode != 0)
        return;
    waitBox = CreateDialog(ProgramInstance, "MESSAGEBOX", MainWindow, WaitBoxProc);
    SetDlgItemText(waitBox, WaitBoxText, text);
    DrawPictureInControl(waitBox, PictureControl, BusyPicture, 0);
    // The work that follows runs no message loop: the box is put on the screen now.
    UpdateWindow(waitBox);
}

// Mode 0 opens the box at 0%, 2 updates it and 1 closes it; an update without an open box does
// nothing.
void ProgressDialog(int mode, long total, long done, const char* text)
{
    if (mode == 0) {
        CloseBox(progressBox);
        progressBox = CreateDialog(ProgramInstance, "PROCENT", MainWindow, ProgressBoxProc);
        SetDlgItemText(progressBox, ProgressText, text);
        SetDlgItemText(progressBox, ProgressPercent, "0%");
        SendDlgItemMessage(progressBox, ProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        DrawPictureInControl(progressBox, PictureControl, BusyPicture, 0);
        progressLastShown = 0;
        UpdateWindow(progressBox);
    } else if (mode == 1) {
        CloseBox(progressBox);
    } else if (mode == 2 && progressBox) {
        bool moved = false;
        if (total > 0) {
            // Redraws are held to steps of about one percent: with a total of 5000 the step is 50,
            // so after a redraw at 100 the next comes at 150, shown as 3%. The last count, 4999,
            // is shown whatever the step, as 99%. For a total below 100 the step is 0.
            const long step = total / 100;
            if (done - step >= progressLastShown || done >= total - 1) {
                const int percent = static_cast<int>(static_cast<long long>(done) * 100 / total);
                SetDlgItemText(progressBox, ProgressPercent, FormatText("%d%%", percent).c_str());
                SendDlgItemMessage(progressBox, ProgressBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
                progressLastShown = done;
                moved = true;
            }
        }
        if (text)
            SetDlgItemText(progressBox, ProgressText, text);
        // The download goes on at once: what changed is put on the screen before it does.
        if (moved || text)
            UpdateWindow(progressBox);
    }
}

void DrawPictureInControl(HWND window, int controlId, HBITMAP bitmap, [[maybe_unused]] int menuLines)
{
    const HWND control = GetDlgItem(window, controlId);
    if (!window || !bitmap || !control)
        return;
    RECT place;
    GetWindowRect(control, &place);
    POINT corner{place.left, place.top};
    ScreenToClient(window, &corner);
    const RECT area{corner.x, corner.y, corner.x + bitmap->width, corner.y + bitmap->height};
    const HDC dc = GetDC(window);
    // The background is wiped first, else the former picture would show through the transparent
    // parts. The area follows the bitmap's own size, not the control's.
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    DrawTransparentBitmap(dc, bitmap, corner.x, corner.y, PictureTransparentColour);
    ReleaseDC(window, dc);
}

void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent)
{
    TransparentBlt(dc, x, y, bitmap, transparent);
}

INT_PTR WaitBoxProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    return QuietBoxProc(dialog, message);
}

INT_PTR ProgressBoxProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    return QuietBoxProc(dialog, message);
}

DialogTemplate WaitBoxTemplate()
{
    DialogTemplate box;
    box.name = "MESSAGEBOX";
    box.style = WS_POPUP | WS_BORDER | WS_VISIBLE;
    box.cx = 217;
    box.cy = 161;
    box.font = "Tahoma";
    // The picture control has no WS_VISIBLE: it only marks the place where DrawPictureInControl
    // paints on the box itself.
    box.controls = {
        {ControlKind::Picture, PictureControl, "", 89, 12, 38, 41, 0},
        {ControlKind::Static, WaitBoxText, "", 11, 66, 194, 81, WS_VISIBLE | SS_CENTER},
    };
    return box;
}

DialogTemplate ProgressBoxTemplate()
{
    DialogTemplate box;
    box.name = "PROCENT";
    box.style = WS_POPUP | WS_BORDER | WS_VISIBLE;
    box.cx = 299;
    box.cy = 121;
    box.controls = {
        {ControlKind::Picture, PictureControl, "", 117, 4, 64, 64, 0},
        {ControlKind::Static, ProgressPercent, "", 119, 70, 60, 10, WS_VISIBLE | SS_CENTER},
        {ControlKind::Progress, ProgressBar, "", 14, 82, 270, 11, WS_VISIBLE},
        {ControlKind::Static, ProgressText, "", 6, 96, 286, 24, WS_VISIBLE | SS_LEFT},
    };
    return box;
}

std::string DialogItemText(HWND dialog, int id)
{
    const HWND item = GetDlgItem(dialog, id);
    std::string text(static_cast<std::size_t>(GetWindowTextLength(item)), '\0');
    // The count includes the closing zero, which lands on the string's own terminator: a text of 4
    // characters is fetched with 5.
    GetWindowText(item, text.data(), static_cast<int>(text.size()) + 1);
    return text;
}

void SetDialogItemText(HWND dialog, int id, const std::string& text)
{
    SetDlgItemText(dialog, id, text.c_str());
}

void RefuseDialogItem(HWND dialog, int id)
{
    RingBell();
    SetFocus(GetDlgItem(dialog, id));
}

void RefuseDialogItem(HWND dialog, int id, const std::string& text, const char* caption)
{
    RingBell();
    MessageBox(dialog, text.c_str(), caption, MB_OK);
    // Set after the message box, which takes the focus while it is open.
    SetFocus(GetDlgItem(dialog, id));
}
