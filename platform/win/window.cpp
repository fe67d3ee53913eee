// Windows and controls: dialogs from templates, texts, states, focus, tab order and geometry.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <limits>

#include "platform/win/desktop.h"

namespace win {
namespace detail {

// Holds windows and controls in one table on a single Desktop object and carries out the Win32
// calls on that table. CreateDialog turns a template into a top-level Window and one more Window
// per control. SendMessage then hands a message to the dialog's procedure or, for a control, to
// ControlProcedure, which changes the WindowState. Changes reach the display through
// NotifyChanged, and the user's actions reach the program as WM_COMMAND, sent to the owning dialog
// by Notify. Callers hold handles, and Find turns one into a Window, or into null once it is
// destroyed.
Desktop& TheDesktop() {
    static Desktop desktop;
    return desktop;
}

// HWND__ has no definition: a handle that CreateDialog gives out is a number from the nextHandle
// counter cast to a pointer type, good as a key of the windows table and not for dereferencing.
HWND HandleOf(std::uintptr_t value) { return reinterpret_cast<HWND>(value); }
std::uintptr_t ValueOf(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

// The pointer stays good while other windows are added, since the table owns them through unique
// pointers, but it dies when DestroyWindow erases the entry. After a call that can run a dialog
// procedure, look the handle up again.
Window* Find(HWND window) {
    auto& windows = TheDesktop().windows;
    auto it = windows.find(ValueOf(window));
    return it == windows.end() ? nullptr : it->second.get();
}

// A control's owner is its dialog, while a dialog's owner is another dialog, so topLevel decides
// whether to step up. Without that test an owned dialog would be taken for its owner.
HWND TopLevelHandle(HWND window) {
    Window* w = Find(window);
    if (!w) return nullptr;
    return w->state.topLevel ? window : w->state.owner;
}

Window* TopLevelOf(HWND window) { return Find(TopLevelHandle(window)); }

void NotifyChanged(HWND window) {
    if (Backend* backend = TheDesktop().backend) backend->Changed(window);
}

namespace {

// Dialog units in pixels: a quarter of the font's average character width across, an eighth of
// its height down (rounded down across and to the nearest pixel down, as the dialog manager does).
int DluX(const DialogUnits& units, int value) { return static_cast<int>(std::floor(value * units.x)); }
int DluY(const DialogUnits& units, int value) { return static_cast<int>(std::floor(value * units.y + 0.5)); }

constexpr const char* kDialogClass = "#32770";  // the plain dialog class
constexpr int kBorder = 1;
constexpr int kCaption = 19;
constexpr int kMenuBar = 19;

// The frame grows outward from the client area, so a menu moves the top edge up and leaves the
// controls where they are. A client top of 100 with caption and menu gives 100 - 1 - 19 - 19 = 61.
void PlaceFrame(WindowState& s) {
    s.rect = {s.client.left - kBorder, s.client.top - kBorder, s.client.right + kBorder, s.client.bottom + kBorder};
    if (s.style & WS_CAPTION) s.rect.top -= kCaption;
    if (s.menu) s.rect.top -= kMenuBar;
}

const char* ClassOfKind(ControlKind kind) {
    switch (kind) {
    case ControlKind::Static:
    case ControlKind::Icon:
    case ControlKind::Picture: return "Static";
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox: return "Button";
    case ControlKind::Edit: return "Edit";
    case ControlKind::DropDownList: return "ComboBox";
    case ControlKind::Progress: return "msctls_progress32";
    }
    return "Static";
}

// Right and bottom edges are exclusive: a rectangle that ends at 10 and one that starts at 10
// touch without intersecting.
bool Intersects(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Looks at the control's own flags and not at its dialog's, so CreateDialog can pick the first tab
// stop while the dialog is still hidden.
bool Selectable(const Window& w) { return w.state.visible && w.state.enabled; }

// The controls of the group that holds the control: from a WS_GROUP control (or the first)
// up to the next one.
std::vector<HWND> GroupOf(const Window& dialog, HWND control) {
    std::vector<HWND> group;
    bool found = false;
    for (HWND child : dialog.state.children) {
        // A WS_GROUP control met before the wanted one starts the collection afresh; one met after
        // it ends the group. With A (WS_GROUP), B, C, D (WS_GROUP) and B wanted, the result is A,
        // B, C.
        if (Find(child)->state.style & WS_GROUP) {
            if (found) break;
            group.clear();
        }
        group.push_back(child);
        if (child == control) found = true;
    }
    // A control that is not a child of this dialog has no group, so what was collected on the way
    // is dropped.
    return found ? group : std::vector<HWND>{};
}

// The next (or previous) control of the list after the given one that passes the test,
// wrapping around; the given control itself when no other does.
template <typename Test>
HWND Neighbour(const std::vector<HWND>& list, HWND control, bool previous, Test test) {
    if (list.empty()) return nullptr;
    const int n = static_cast<int>(list.size());
    auto at = std::find(list.begin(), list.end(), control);
    // A control that is not in the list, such as null, starts from the far end, so that the first
    // step lands on index 0 going forward and on n - 1 going back.
    int start = at == list.end() ? (previous ? 0 : n - 1) : static_cast<int>(at - list.begin());
    for (int step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, hence the added n: with n = 4,
        // one step back from 0 is -1, then 3. The last step, n, comes back to the start, so the
        // given control is tested last.
        int i = ((previous ? start - step : start + step) % n + n) % n;
        if (test(*Find(list[i]))) return list[i];
    }
    return nullptr;
}

// The command is sent, not posted, so the dialog's procedure has run by the time this returns and
// may have destroyed the control. Callers therefore notify as their last use of the window. For
// control 20 and EN_CHANGE, wParam is 0x03000014.
void Notify(HWND control, WORD code) {
    Window* w = Find(control);
    if (w && !w->state.topLevel)
        SendMessage(w->state.owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->state.id), code),
                    reinterpret_cast<LPARAM>(control));
}

// The program's texts put an edit field's caret at the start; the user's leave it where the
// user typed.
void SetText(HWND window, Window& w, const std::string& text, int caret = 0) {
    w.state.text = text;
    // CreateDialog sets a kind for controls and not for dialogs, so topLevel is tested too, lest a
    // dialog's caption be handled as an edit field's text.
    if (w.state.kind == ControlKind::Edit && !w.state.topLevel) {
        w.state.selectionStart = w.state.selectionEnd = caret;
    }
    NotifyChanged(window);
    // Texts set by the program cause EN_CHANGE as well, even when the text is the same as before.
    // A handler that sets its own field is entered again from within, so it needs a condition that
    // ends the recursion.
    if (w.state.kind == ControlKind::Edit && !w.state.topLevel) Notify(window, EN_CHANGE);
}

// Changing the mark sends the dialog nothing and leaves the rest of a radio group alone.
// BN_CLICKED and the unchecking of the others belong to Click, so a BM_SETCHECK from the program
// does neither.
void SetCheck(HWND window, Window& w, UINT check) {
    if (w.state.check == check) return;
    w.state.check = check;
    NotifyChanged(window);
}

void Click(HWND control, Window& w) {
    if (!w.state.enabled) return;
    if (w.state.kind == ControlKind::CheckBox) {
        SetCheck(control, w, w.state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    } else if (w.state.kind == ControlKind::RadioButton) {
        // The others are cleared before this one is set, and one notification follows at the end.
        // With A checked in the group A, B, C, a click on B unchecks A, checks B and sends
        // BN_CLICKED for B.
        for (HWND other : GroupOf(*Find(w.state.owner), control)) {
            Window* o = Find(other);
            if (o->state.kind == ControlKind::RadioButton && other != control) SetCheck(other, *o, BST_UNCHECKED);
        }
        SetCheck(control, w, BST_CHECKED);
    } else if (w.state.kind != ControlKind::Button) {
        // Kinds such as edit fields, group boxes and static text take the click without any
        // notification.
        return;
    }
    Notify(control, BN_CLICKED);
}

// Return in a dialog presses the push button that has the focus, else the dialog's default
// push button; a dialog without one is sent IDOK, as the dialog manager does. A disabled
// default button takes nothing. Windows of a registered class handle their keys themselves.
void PressDefaultButton(HWND dialog, HWND focus) {
    Window* d = Find(dialog);
    if (!d || d->state.className != kDialogClass) return;
    const auto pushButton = [dialog](HWND control) {
        const WindowState& c = Find(control)->state;
        return c.kind == ControlKind::Button && c.owner == dialog;
    };
    // Focus on an edit field or a check box does not count here, so Return then goes on to the
    // default button.
    HWND button = focus && pushButton(focus) ? focus : nullptr;
    if (!button) {
        const auto& children = d->state.children;
        // The search tests for visible but not for enabled. A disabled default button is thus
        // still chosen and Click ignores it; were it passed over, the dialog would be sent IDOK
        // instead.
        auto defaultButton = std::find_if(children.begin(), children.end(), [&](HWND child) {
            return pushButton(child) && (Find(child)->state.style & BS_DEFPUSHBUTTON) && Find(child)->state.visible;
        });
        if (defaultButton != children.end()) button = *defaultButton;
    }
    if (button) Click(button, *Find(button));
    else SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

LRESULT CopyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // One place is kept for the closing NUL, and the result is the number of characters copied,
    // not the length of the text: "Sample" into a buffer of 5 gives "Samp" and 4.
    const int n = std::min(static_cast<int>(text.size()), size - 1);
    std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

// What a control does with a message sent to it.
LRESULT ControlProcedure(HWND control, Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowState& s = w.state;
    switch (message) {
    case WM_SETTEXT:
        SetText(control, w, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return TRUE;
    case WM_GETTEXT: return CopyText(s.text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s.text.size());
    case WM_LBUTTONUP:
    case BM_CLICK: Click(control, w); return 0;
    case WM_KEYDOWN:
        // Passing the control as the focus makes Return press this very button when it is a push
        // button, ahead of the dialog's default one.
        if (wParam == VK_RETURN) PressDefaultButton(s.owner, control);
        if (wParam == VK_SPACE) Click(control, w);  // presses a button, ticks a box, picks a radio
        return 0;
    case BM_GETCHECK: return s.check;
    case BM_SETCHECK:
        if (s.kind == ControlKind::CheckBox || s.kind == ControlKind::RadioButton)
            SetCheck(control, w, wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED);
        return 0;
    case BM_SETIMAGE: {
        HICON previous = s.image;
        // The pointer is stored, not the pixels, so the picture must live as long as the control
        // shows it. The earlier picture is handed back to the caller.
        s.image = reinterpret_cast<HICON>(lParam);
        NotifyChanged(control);
        return reinterpret_cast<LRESULT>(previous);
    }
    case EM_LIMITTEXT:
        s.limit = static_cast<int>(wParam);
        NotifyChanged(control);
        return 0;
    case EM_SETSEL: {
        const int length = static_cast<int>(s.text.size());
        const int start = static_cast<int>(static_cast<LPARAM>(wParam));
        const int end = static_cast<int>(lParam);
        // A negative start means the beginning and a negative end means the end of the text, and
        // the two are put in order. On "Sample", 0 and -1 select 0 to 6, while 5 and 2 select 2 to
        // 5.
        s.selectionStart = start < 0 ? 0 : std::min(start, length);
        s.selectionEnd = end < 0 ? length : std::min(end, length);
        if (s.selectionEnd < s.selectionStart) std::swap(s.selectionStart, s.selectionEnd);
        NotifyChanged(control);
        return 0;
    }
    case EM_GETSEL:
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s.selectionStart);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(s.selectionEnd);
        // The packed result has 16 bits for each end; positions above 65535 come through whole
        // just in the two DWORDs that the parameters may point to.
        return MAKELPARAM(static_cast<WORD>(s.selectionStart), static_cast<WORD>(s.selectionEnd));
    case CB_ADDSTRING:
        s.items.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
        NotifyChanged(control);
        return static_cast<LRESULT>(s.items.size() - 1);
    case CB_RESETCONTENT:
        s.items.clear();
        s.selection = -1;
        NotifyChanged(control);
        return 0;
    case CB_SETCURSEL: {
        const auto index = static_cast<LPARAM>(wParam);
        // An index outside the list, -1 included, clears the selection and is answered with
        // CB_ERR. The dialog gets no CBN_SELCHANGE for a choice made by the program.
        s.selection = index >= 0 && index < static_cast<LPARAM>(s.items.size()) ? static_cast<int>(index) : -1;
        NotifyChanged(control);
        return s.selection < 0 ? CB_ERR : s.selection;
    }
    case CB_GETCURSEL: return s.selection < 0 ? CB_ERR : s.selection;
    case PBM_SETRANGE: {
        LRESULT previous = MAKELPARAM(static_cast<WORD>(s.rangeMin), static_cast<WORD>(s.rangeMax));
        s.rangeMin = LOWORD(static_cast<std::uintptr_t>(lParam));
        s.rangeMax = HIWORD(static_cast<std::uintptr_t>(lParam));
        // std::clamp requires its low bound not to exceed the high one, so a maximum below the
        // minimum counts as the minimum. A range of 0 to 100 pulls a position of 150 down to 100;
        // a range of 50 to 10 holds it at 50.
        s.position = std::clamp(s.position, s.rangeMin, std::max(s.rangeMin, s.rangeMax));
        NotifyChanged(control);
        return previous;
    }
    case PBM_SETPOS: {
        const int previous = s.position;
        s.position = std::clamp(static_cast<int>(wParam), s.rangeMin, std::max(s.rangeMin, s.rangeMax));
        NotifyChanged(control);
        return previous;
    }
    case PBM_GETPOS: return s.position;
    default: return 0;
    }
}

void EraseDrawingOver(HWND control) {
    Window* c = Find(control);
    Window* top = c ? Find(c->state.owner) : nullptr;
    if (!top) return;
    auto& drawing = top->state.drawing;
    const auto before = drawing.size();
    // A drawing goes as a whole when its rectangle overlaps the control's, even if part of it lies
    // outside.
    std::erase_if(drawing, [&](const DrawOp& op) { return Intersects(op.rect, c->state.rect); });
    if (drawing.size() != before) NotifyChanged(c->state.owner);
}

// The owner when it shows, else the topmost other visible window.
HWND NextActive(HWND leaving) {
    Desktop& d = TheDesktop();
    Window* w = Find(leaving);
    if (w && w->state.owner && IsWindowVisible(w->state.owner)) return w->state.owner;
    for (HWND other : d.zOrder)
        if (other != leaving && IsWindowVisible(other)) return other;
    return nullptr;
}

void Deactivate(HWND leaving) {
    Desktop& d = TheDesktop();
    if (d.active != leaving) return;
    // Cleared before the search, so that no window is active when none is left to take over.
    // SetActiveWindow sets it again when there is one.
    d.active = nullptr;
    if (HWND next = NextActive(leaving)) SetActiveWindow(next);
}

}  // namespace
}  // namespace detail

using namespace detail;

namespace {

// The result points into a vector that RegisterClass appends to, and appending may move the
// entries, so use it before any class can be registered.
const WNDCLASS* FindClass(const std::string& name) {
    const auto& classes = TheDesktop().classes;
    const auto found = std::ranges::find(classes, name, &WNDCLASS::lpszClassName);
    return found == classes.end() ? nullptr : &*found;
}

}  // namespace

UINT RegisterClass(const WNDCLASS& windowClass) {
    if (windowClass.lpszClassName.empty() || FindClass(windowClass.lpszClassName)) return 0;
    auto& classes = TheDesktop().classes;
    classes.push_back(windowClass);
    // The class is already in the list, so the first one gives 0xC001 and a success differs from
    // the 0 of a refusal.
    return static_cast<UINT>(0xC000 + classes.size());
}

HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure) {
    if (!instance || !templateName) return nullptr;
    auto t = std::find_if(instance->dialogs.begin(), instance->dialogs.end(),
                          [&](const DialogTemplate& d) { return d.name == templateName; });
    if (t == instance->dialogs.end()) return nullptr;
    Desktop& d = TheDesktop();
    const WNDCLASS* windowClass = t->className.empty() ? nullptr : FindClass(t->className);
    if (!t->className.empty() && !windowClass) return nullptr;

    // The owner may be given as a control; its dialog is then taken. A handle that is not found
    // leaves the new dialog without an owner and its position counted from the screen's origin.
    const HWND ownerHandle = TopLevelHandle(owner);
    Window* ownerWindow = Find(ownerHandle);
    auto dialog = std::make_unique<Window>();
    WindowState& s = dialog->state;
    s.topLevel = true;
    s.className = t->className.empty() ? kDialogClass : t->className;
    if (windowClass) s.image = windowClass->hIcon;
    s.text = t->caption;
    // Visible and enabled are kept as flags of their own, so their bits are removed from the style
    // and GetWindowStyle puts them back from the flags.
    s.style = t->style & ~(WS_VISIBLE | WS_DISABLED);
    s.font = t->font;
    s.pointSize = t->pointSize;
    s.owner = ownerHandle;
    const POINT origin = ownerWindow ? POINT{ownerWindow->state.client.left, ownerWindow->state.client.top} : POINT{};
    const DialogUnits units = d.backend ? d.backend->UnitsOf(*t) : DialogUnits{};
    // The right edge is converted from x + cx as one sum, so that areas that meet in dialog units
    // also meet in pixels. At 1.5 pixels a unit, x = 5 and cx = 5 end at 15; adding two rounded
    // halves would give 14.
    s.client = {origin.x + DluX(units, t->x), origin.y + DluY(units, t->y), origin.x + DluX(units, t->x + t->cx),
                origin.y + DluY(units, t->y + t->cy)};
    PlaceFrame(s);
    dialog->procedure = procedure;

    // Taken before the controls are made, because each of them records it as its owner.
    const HWND handle = HandleOf(d.nextHandle++);
    for (const ControlTemplate& c : t->controls) {
        auto control = std::make_unique<Window>();
        WindowState& cs = control->state;
        cs.kind = c.kind;
        cs.className = ClassOfKind(c.kind);
        cs.id = c.id;
        cs.text = c.text;
        cs.style = (c.style | WS_CHILD) & ~(WS_VISIBLE | WS_DISABLED);
        cs.visible = c.style & WS_VISIBLE;
        cs.enabled = !(c.style & WS_DISABLED);
        cs.rect = {DluX(units, c.x), DluY(units, c.y), DluX(units, c.x + c.cx), DluY(units, c.y + c.cy)};
        cs.owner = handle;
        cs.font = t->font;
        cs.pointSize = t->pointSize;
        if (c.kind == ControlKind::Icon) cs.image = LoadIcon(instance, c.text.c_str());
        const HWND child = HandleOf(d.nextHandle++);
        // The order of the template becomes the order of the children, which tab order and groups
        // follow.
        s.children.push_back(child);
        d.windows[ValueOf(child)] = std::move(control);
    }
    // The dialog and its controls must be in the table before the backend and the procedure hear
    // of them, since WM_INITDIALOG handlers look controls up by handle.
    d.windows[ValueOf(handle)] = std::move(dialog);
    d.zOrder.insert(d.zOrder.begin(), handle);
    if (d.backend) d.backend->Created(handle);

    const HWND first = GetNextDlgTabItem(handle, nullptr, FALSE);
    const INT_PTR focusFirst = procedure ? procedure(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0) : TRUE;
    // The procedure may have destroyed the dialog during WM_INITDIALOG; the state must not be
    // touched then.
    if (!IsWindow(handle)) return nullptr;
    if (focusFirst && first) SetFocus(first);
    if (t->style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL DestroyWindow(HWND window) {
    Desktop& d = TheDesktop();
    Window* w = Find(window);
    if (!w || w->destroying || w->foreignId) return FALSE;
    // Destroying runs the program's code, which may call DestroyWindow on the same window again.
    // The flag makes that inner call return FALSE, so the entry is still there when the outer one
    // goes on.
    w->destroying = true;
    if (!w->state.topLevel) {
        if (Window* parent = Find(w->state.owner)) std::erase(parent->state.children, window);
        if (d.focus == window) d.focus = nullptr;
        if (d.backend) d.backend->Changed(w->state.owner);
        d.windows.erase(ValueOf(window));
        return TRUE;
    }
    // Gathered first, because destroying an owned dialog removes it from zOrder, which would upset
    // a loop over that list.
    std::vector<HWND> owned;
    for (HWND other : d.zOrder)
        if (Find(other)->state.owner == window) owned.push_back(other);
    for (HWND other : owned) DestroyWindow(other);

    // Sent while the controls still exist, so that the procedure can read their texts and states
    // for the last time.
    SendMessage(window, WM_DESTROY, 0, 0);
    w = Find(window);
    KillTimersOf(window);
    for (HWND child : w->state.children) KillTimersOf(child);
    // Covers the focus on any control of the dialog, and has to come before the entries are
    // erased, as it finds the dialog through the focused control.
    if (TopLevelOf(d.focus) == w) d.focus = nullptr;
    std::erase(d.zOrder, window);
    // The window leaves zOrder first but stays in the table, because the search for a successor
    // reads its owner.
    Deactivate(window);
    if (d.backend) d.backend->Destroyed(window);
    if (w->state.menu) DestroyMenu(w->state.menu);
    for (HWND child : w->state.children) d.windows.erase(ValueOf(child));
    d.windows.erase(ValueOf(window));
    return TRUE;
}

BOOL EndDialog(HWND dialog, INT_PTR) {
    Window* w = Find(dialog);
    if (!w || !w->state.topLevel) return FALSE;
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

BOOL IsWindow(HWND window) { return Find(window) != nullptr; }

BOOL ShowWindow(HWND window, int command) {
    Desktop& d = TheDesktop();
    Window* w = Find(window);
    if (!w) return FALSE;
    const bool wasVisible = w->state.visible;
    const bool show = command != SW_HIDE;
    if (w->foreignId) {
        if (d.host) d.host->ShowForeignWindow(w->foreignId, command);
        w->state.visible = show;
        return wasVisible;
    }
    // Showing a window that already shows does nothing at all: it is neither raised nor activated.
    if (wasVisible == show) return wasVisible;
    w->state.visible = show;
    if (w->state.topLevel) {
        NotifyChanged(window);
        if (show) SetActiveWindow(window);
        else Deactivate(window);
    } else {
        // What was drawn over the control is dropped before the backend is told, for both showing
        // and hiding.
        EraseDrawingOver(window);
        NotifyChanged(window);
    }
    return wasVisible;
}

// The program calls it before it blocks in work, so that what it has just set is seen meanwhile.
BOOL UpdateWindow(HWND window) {
    const HWND top = TopLevelHandle(window);
    if (!top || Find(top)->foreignId) return FALSE;
    if (Backend* backend = TheDesktop().backend) backend->Paint(top);
    return TRUE;
}

BOOL IsWindowVisible(HWND window) {
    Window* w = Find(window);
    if (!w) return FALSE;
    // A control's own flag can be set while its dialog is hidden, as during WM_INITDIALOG.
    // ShowWindow reports that flag; this asks the dialog too.
    if (!w->state.topLevel) return w->state.visible && IsWindowVisible(w->state.owner);
    return w->state.visible;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    Window* w = Find(window);
    if (!w) return FALSE;
    const BOOL wasDisabled = !w->state.enabled;
    if (w->state.enabled != static_cast<bool>(enable)) {
        w->state.enabled = enable;
        NotifyChanged(window);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    Window* w = Find(window);
    return w && w->state.enabled;
}

HWND GetParent(HWND window) {
    Window* w = Find(window);
    return w ? w->state.owner : nullptr;
}

HWND GetDlgItem(HWND dialog, int id) {
    Window* w = Find(dialog);
    if (!w) return nullptr;
    for (HWND child : w->state.children)
        if (Find(child)->state.id == id) return child;
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    Window* w = Find(window);
    return w && !w->state.topLevel ? w->state.id : 0;
}

int GetClassName(HWND window, char* buffer, int size) {
    Window* w = Find(window);
    return w ? static_cast<int>(CopyText(w->state.className, buffer, size)) : 0;
}

DWORD GetWindowStyle(HWND window) {
    Window* w = Find(window);
    if (!w) return 0;
    return w->state.style | (w->state.visible ? WS_VISIBLE : 0) | (w->state.enabled ? 0 : WS_DISABLED);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM data) {
    Window* w = Find(parent);
    if (!w || !procedure) return FALSE;
    // A copy, since the procedure may destroy controls and so change the list; those gone
    // meanwhile are skipped. The result is TRUE even when the procedure stops the walk early.
    const std::vector<HWND> children = w->state.children;
    for (HWND child : children)
        if (IsWindow(child) && !procedure(child, data)) break;
    return TRUE;
}

BOOL SetWindowText(HWND window, const char* text) {
    Window* w = Find(window);
    if (!w || w->foreignId) return FALSE;
    SetText(window, *w, text ? text : "");
    return TRUE;
}

int GetWindowText(HWND window, char* buffer, int size) {
    Window* w = Find(window);
    return w ? static_cast<int>(CopyText(w->state.text, buffer, size)) : 0;
}

int GetWindowTextLength(HWND window) {
    Window* w = Find(window);
    return w ? static_cast<int>(w->state.text.size()) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) { return SetWindowText(GetDlgItem(dialog, id), text); }

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // A missing field still leaves an empty string in a buffer that has room for one.
        CopyText("", buffer, size);
        return 0;
    }
    return static_cast<UINT>(GetWindowText(item, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    char text[16];
    if (isSigned) std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned) {
    // Stays FALSE until the last check is passed, so that an early return reports failure and a 0
    // read from the field can be told from an error.
    if (ok) *ok = FALSE;
    HWND item = GetDlgItem(dialog, id);
    if (!item) return 0;
    const std::string& text = Find(item)->state.text;
    const char* p = text.c_str();
    while (*p == ' ') ++p;
    if (!isSigned && *p == '-') return 0;
    // strtoll would accept a leading plus sign, tabs and line breaks by itself, so the first
    // character is checked beforehand. A lone minus passes here and fails below, where end == p.
    if (!(std::isdigit(static_cast<unsigned char>(*p)) || (*p == '-' && isSigned))) return 0;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE) return 0;
    while (*end == ' ') ++end;
    if (*end != '\0') return 0;
    // The number is read as long long, so a value too big for the result is refused, not wrapped:
    // unsigned 4294967295 is accepted and 4294967296 gives 0.
    const bool fits = isSigned ? value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()
                               : value >= 0 && value <= std::numeric_limits<UINT>::max();
    if (!fits) return 0;
    if (ok) *ok = TRUE;
    return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    if (!w || w->foreignId) return 0;
    if (!w->state.topLevel) return ControlProcedure(window, *w, message, wParam, lParam);
    const INT_PTR handled = w->procedure ? w->procedure(window, message, wParam, lParam) : 0;
    // A nonzero answer ends the handling. Otherwise the dialog must still exist, because the steps
    // below use w, which is gone if the procedure destroyed the window.
    if (handled || !IsWindow(window)) return handled;
    // What the dialog manager does with what the procedure leaves: closing means Cancel,
    // Return presses the default button, a system key opens the menu bar.
    if (message == WM_CLOSE)
        PostMessage(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    if (message == WM_KEYDOWN && wParam == VK_RETURN) PressDefaultButton(window, nullptr);
    if (message == WM_SYSKEYDOWN && w->state.menu)
        if (Backend* backend = TheDesktop().backend) backend->OpenMenuBar(window, wParam);
    return 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
    // Closes at once, unlike SendMessage, which turns a WM_CLOSE left by the procedure into a
    // posted IDCANCEL command.
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

HWND SetFocus(HWND window) {
    Desktop& d = TheDesktop();
    if (window && !IsWindow(window)) return nullptr;
    const HWND previous = d.focus;
    if (previous == window) return previous;
    // Set before the notifications, so that a handler of EN_KILLFOCUS that calls GetFocus sees the
    // new window.
    d.focus = window;
    if (window) {
        const HWND top = TopLevelHandle(window);
        if (d.active != top) SetActiveWindow(top);
        NotifyChanged(window);
    }
    // Looked up just now, as the window that had the focus may no longer exist.
    Window* old = Find(previous);
    if (old && !old->state.topLevel && old->state.kind == ControlKind::Edit) Notify(previous, EN_KILLFOCUS);
    return previous;
}

HWND GetFocus() { return TheDesktop().focus; }

HWND SetActiveWindow(HWND window) {
    Desktop& d = TheDesktop();
    Window* w = Find(window);
    if (!w) return nullptr;
    // A window of another program is raised through the host and does not become our active
    // window.
    if (w->foreignId) {
        if (d.host) d.host->RaiseForeignWindow(w->foreignId);
        return d.active;
    }
    if (!w->state.topLevel) window = w->state.owner;
    const HWND previous = d.active;
    d.active = window;
    // Removing and inserting again moves the window to the front, which is the top of the order,
    // without listing it twice.
    std::erase(d.zOrder, window);
    d.zOrder.insert(d.zOrder.begin(), window);
    if (d.backend) d.backend->Activated(window);
    return previous;
}

HWND GetActiveWindow() { return TheDesktop().active; }

BOOL SetForegroundWindow(HWND window) {
    if (!IsWindow(window)) return FALSE;
    SetActiveWindow(window);
    return TRUE;
}

BOOL BringWindowToTop(HWND window) { return SetForegroundWindow(window); }

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    Window* d = Find(dialog);
    if (!d || !d->state.topLevel) return nullptr;
    return Neighbour(d->state.children, control, previous,
                     [](const Window& w) { return Selectable(w) && (w.state.style & WS_TABSTOP); });
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    Window* d = Find(dialog);
    if (!d || !d->state.topLevel) return nullptr;
    return Neighbour(GroupOf(*d, control), control, previous, Selectable);
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    Window* w = Find(window);
    if (!w || !rect) return FALSE;
    if (w->state.topLevel) {
        *rect = w->state.rect;
        return TRUE;
    }
    // A control's rectangle is stored relative to its dialog's client area. With the client area
    // at (100, 80), a control at (6, 7) is at (106, 87) on the screen.
    const RECT& origin = Find(w->state.owner)->state.client;
    *rect = {origin.left + w->state.rect.left, origin.top + w->state.rect.top, origin.left + w->state.rect.right,
             origin.top + w->state.rect.bottom};
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    RECT r;
    if (!rect || !GetWindowRect(window, &r)) return FALSE;
    Window* w = Find(window);
    if (w->state.topLevel) r = w->state.client;
    *rect = {0, 0, r.right - r.left, r.bottom - r.top};
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    Window* w = Find(window);
    if (!w || !point) return FALSE;
    RECT r;
    GetWindowRect(window, &r);
    // A dialog's points count from its client area, not from the frame that GetWindowRect gives.
    if (w->state.topLevel) r = w->state.client;
    point->x -= r.left;
    point->y -= r.top;
    return TRUE;
}

// Answers with the constants PlaceFrame uses, so sizes worked out from them agree with
// GetWindowRect. An index not listed gives 0.
int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CYCAPTION: return kCaption;
    case SM_CYMENU: return kMenuBar;
    default: return 0;
    }
}

namespace detail {

// The frame is worked out anew from the client area, so calling this twice does not move the top
// edge twice.
void PlaceFrameAfterMenu(HWND window) {
    if (Window* w = Find(window)) PlaceFrame(w->state);
}

}  // namespace detail

// ---- input from a display -------------------------------------------------------------------

void UserEditedText(HWND edit, const std::string& typed, int caret) {
    Window* w = Find(edit);
    if (!w) return;
    // The field's limit holds for what is typed, however it arrives; a longer text that the
    // program set stays whole, and typing cannot make it longer still.
    const std::size_t most = std::max(static_cast<std::size_t>(w->state.limit), w->state.text.size());
    // With a limit of 10, a text of 4 characters can grow to 10, while one of 15 set by the
    // program may stay at 15. A limit of 0 or less cuts nothing.
    const std::string text = w->state.limit > 0 ? typed.substr(0, most) : typed;
    if (w->state.text == text) return;
    const int length = static_cast<int>(text.size());
    // The caret came with the uncut text, so a position past the end, or a negative one, is put at
    // the end.
    SetText(edit, *w, text, caret < 0 || caret > length ? length : caret);
}

void UserSelectedItem(HWND list, int index) {
    Window* w = Find(list);
    if (!w || w->state.selection == index) return;
    // An index outside the list means no selection. The dialog is told with CBN_SELCHANGE, which
    // CB_SETCURSEL does not send.
    w->state.selection = index >= 0 && index < static_cast<int>(w->state.items.size()) ? index : -1;
    Notify(list, CBN_SELCHANGE);
}

void UserFocused(HWND window) {
    if (TheDesktop().focus != window) SetFocus(window);
}

// Points into the live table, so a reader sees later changes and must drop the pointer once the
// window is destroyed.
const WindowState* GetWindowState(HWND window) {
    Window* w = Find(window);
    return w ? &w->state : nullptr;
}

}  // namespace win
