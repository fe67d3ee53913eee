// Menus: bars and popups built item by item, check marks, and popups tracked by the host.
#include <algorithm>
#include <cstring>

#include "platform/win/desktop.h"

namespace win {
namespace detail {

// Looks the handle up as a number in the desktop's map, so an unknown or already destroyed menu
// gives null rather than a stale pointer. The Menu belongs to the map; the pointer is good only
// until DestroyMenu erases that entry.
Menu* FindMenu(HMENU menu) {
    auto& menus = TheDesktop().menus;
    auto it = menus.find(reinterpret_cast<std::uintptr_t>(menu));
    return it == menus.end() ? nullptr : it->second.get();
}

namespace {

// The counter only moves forward, so the handle of a destroyed menu is not given to a later one
// and an old copy of it keeps failing in FindMenu.
HMENU NewMenu(bool popup) {
    Desktop& d = TheDesktop();
    const std::uintptr_t value = d.nextHandle++;
    d.menus[value] = std::make_unique<Menu>(Menu{{}, popup});
    return reinterpret_cast<HMENU>(value);
}

// Depth-first search in which a menu counts as containing itself; AppendMenu relies on that to
// refuse a menu appended to itself. The recursion ends because AppendMenu lets no cycle form.
bool Contains(HMENU root, HMENU target) {
    if (root == target) return true;
    Menu* m = FindMenu(root);
    if (!m) return false;
    for (const MenuItem& item : m->items)
        if (item.submenu && Contains(item.submenu, target)) return true;
    return false;
}

// A change deep in a popup still concerns the bar above it, so each top-level window is told when
// the changed menu is anywhere under its own bar.
void NotifyMenuChanged(HMENU menu) {
    Desktop& d = TheDesktop();
    if (!d.backend) return;
    for (HWND top : d.zOrder)
        if (Window* w = Find(top); w->state.menu && Contains(w->state.menu, menu)) d.backend->MenuChanged(top);
}

// The item by position, or by command id searched through the submenus too.
MenuItem* FindItem(HMENU menu, UINT item, UINT flags, HMENU* holder = nullptr) {
    Menu* m = FindMenu(menu);
    if (!m) return nullptr;
    // A position counts within this one menu, separators and submenus included, and is not carried
    // into submenus.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (holder) *holder = menu;
        return &m->items[item];
    }
    // By command, items are tried in order and a submenu is searched where it stands, so the first
    // match in depth-first order wins. A submenu's own entry and a separator cannot match,
    // whatever id is asked for.
    for (MenuItem& entry : m->items) {
        if (entry.submenu) {
            if (MenuItem* inner = FindItem(entry.submenu, item, flags, holder)) return inner;
        } else if (!(entry.flags & MF_SEPARATOR) && entry.id == item) {
            if (holder) *holder = menu;
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace
}  // namespace detail

using namespace detail;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
    Menu* m = FindMenu(menu);
    if (!m) return FALSE;
    // Erasing the map entry frees the Menu and its item list, so the submenu handles are copied
    // out first. Erasing before the recursion also makes a second visit to the same handle stop at
    // FindMenu.
    const std::vector<MenuItem> items = m->items;
    TheDesktop().menus.erase(reinterpret_cast<std::uintptr_t>(menu));
    for (const MenuItem& item : items)
        if (item.submenu) DestroyMenu(item.submenu);
    // A window holds only the handle, so it has to be cleared here or GetMenu would go on
    // returning a dead menu. Submenus pass through this scan too, by way of the recursion.
    for (auto& [value, window] : TheDesktop().windows) {
        if (window->state.menu == menu) {
            window->state.menu = nullptr;
            PlaceFrameAfterMenu(HandleOf(value));
            if (Backend* backend = TheDesktop().backend) backend->MenuChanged(HandleOf(value));
        }
    }
    return TRUE;
}

// The item argument has two meanings: the handle of a submenu with MF_POPUP, otherwise a command
// id. The flags are stored as given, so an item can start out checked or grayed.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR item, const char* text) {
    Menu* m = FindMenu(menu);
    if (!m) return FALSE;
    MenuItem entry;
    entry.flags = flags;
    if (flags & MF_POPUP) {
        entry.submenu = reinterpret_cast<HMENU>(item);
        // Refuses an unknown submenu and one that would close a loop: if bar holds options,
        // appending bar to options finds options under bar and fails. Nothing has been added yet,
        // so the menu stays as it was.
        if (!FindMenu(entry.submenu) || Contains(entry.submenu, menu)) return FALSE;
    } else {
        entry.id = static_cast<UINT>(item);
    }
    if (!(flags & MF_SEPARATOR)) entry.text = text ? text : "";
    m->items.push_back(entry);
    NotifyMenuChanged(menu);
    return TRUE;
}

HMENU GetMenu(HWND window) {
    Window* w = Find(window);
    return w ? w->state.menu : nullptr;
}

// A null menu takes the bar away, while an unknown handle or a window that is not top-level is
// refused. The bar replaced is not destroyed here.
BOOL SetMenu(HWND window, HMENU menu) {
    Window* w = Find(window);
    if (!w || !w->state.topLevel || (menu && !FindMenu(menu))) return FALSE;
    w->state.menu = menu;
    PlaceFrameAfterMenu(window);
    if (Backend* backend = TheDesktop().backend) backend->MenuChanged(window);
    return TRUE;
}

BOOL DrawMenuBar(HWND window) {
    Window* w = Find(window);
    if (!w) return FALSE;
    if (Backend* backend = TheDesktop().backend) backend->MenuChanged(window);
    return TRUE;
}

// Returns the check bit as it was before, so 0 means unchecked and -1 means no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* entry = FindItem(menu, item, flags);
    if (!entry) return static_cast<DWORD>(-1);
    const DWORD previous = entry->flags & MF_CHECKED;
    // Only the check bit is replaced; a grayed item stays grayed.
    entry->flags = (entry->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    NotifyMenuChanged(menu);
    return previous;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = FindMenu(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// Gives -1 for a bad position and also for a submenu, which has no command id. A separator is not
// singled out and gives the id it was appended with.
UINT GetMenuItemID(HMENU menu, int position) {
    MenuItem* entry = position < 0 ? nullptr : FindItem(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return entry && !entry->submenu ? entry->id : static_cast<UINT>(-1);
}

HMENU GetSubMenu(HMENU menu, int position) {
    MenuItem* entry = position < 0 ? nullptr : FindItem(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return entry ? entry->submenu : nullptr;
}

// MF_POPUP can show up only when asking by position, since the search by command never returns a
// submenu's entry.
UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* entry = FindItem(menu, item, flags);
    return entry ? entry->flags & (MF_GRAYED | MF_CHECKED | MF_POPUP | MF_SEPARATOR) : static_cast<UINT>(-1);
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
    MenuItem* entry = FindItem(menu, item, flags);
    if (!entry || !buffer || size <= 0) return 0;
    // One byte is kept for the terminator: "Dump Memory" has 11 characters, so a buffer of 5 gets
    // min(11, 4) = 4 of them, "Dump", and 4 is returned.
    const int n = std::min(static_cast<int>(entry->text.size()), size - 1);
    std::memcpy(buffer, entry->text.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    Host* host = TheDesktop().host;
    if (!host || !FindMenu(menu) || !IsWindow(owner)) return FALSE;
    const UINT chosen = host->TrackPopup(menu, flags, x, y, owner);
    // With TPM_RETURNCMD the result is the command id itself, 0 when nothing was chosen, and no
    // message is posted.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (!chosen) return FALSE;
    // Posted, not sent, so the owner handles the command after this call has returned. The high
    // word 0 sets it apart from an accelerator's command, which carries 1.
    PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return TRUE;
}

// Points into the menu's own storage: appending to the menu may move the items and destroying it
// frees them, so the pointer should not be kept across either.
const std::vector<MenuItem>* GetMenuItems(HMENU menu) {
    Menu* m = FindMenu(menu);
    return m ? &m->items : nullptr;
}

}  // namespace win
