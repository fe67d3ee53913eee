// The calls that reach the outside world go through the installed host.
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/win/desktop.h"

namespace win {
namespace detail {

// Gives another program's window a handle, the same one for as long as its entry stays in the
// window table. The search goes by foreign id, and a match only has its title and visibility
// refreshed. Ids must be nonzero, because a foreignId of zero marks one of our own windows.
HWND ForeignHandle(const ForeignWindow& foreign) {
    Desktop& d = TheDesktop();
    for (auto& [value, window] : d.windows) {
        if (window->foreignId == foreign.id) {
            window->state.text = foreign.title;
            window->state.visible = foreign.visible;
            return HandleOf(value);
        }
    }
    auto window = std::make_unique<Window>();
    window->foreignId = foreign.id;
    window->foreignProcess = foreign.processId;
    window->state.topLevel = true;
    window->state.text = foreign.title;
    window->state.visible = foreign.visible;
    // The new entry goes into the table but not into zOrder, so EnumWindows, which appends the
    // host's windows to zOrder, doesn't list it twice.
    const HWND handle = HandleOf(d.nextHandle++);
    d.windows[ValueOf(handle)] = std::move(window);
    return handle;
}

namespace {

// Splits a list of zero-terminated strings, taken in pairs and closed by an empty string. For
// "Data files\0*.dxd\0" plus the literal's own terminator, the pointer moves 11 and then 6 bytes
// and lands on the closing zero, giving one pair. A description with no pattern after it is
// dropped, and null gives an empty list.
std::vector<std::pair<std::string, std::string>> Filters(const char* list) {
    std::vector<std::pair<std::string, std::string>> filters;
    while (list && *list) {
        std::string description = list;
        list += description.size() + 1;
        if (!*list) break;
        std::string pattern = list;
        list += pattern.size() + 1;
        filters.emplace_back(std::move(description), std::move(pattern));
    }
    return filters;
}

BOOL AskFile(OPENFILENAME* request, bool save) {
    Host* host = TheDesktop().host;
    if (!host || !request || !request->lpstrFile || request->nMaxFile == 0) return FALSE;
    FileDialogRequest ask;
    ask.owner = request->hwndOwner;
    ask.save = save;
    ask.filters = Filters(request->lpstrFilter);
    ask.filterIndex = static_cast<int>(request->nFilterIndex);
    ask.initialFolder = request->lpstrInitialDir ? request->lpstrInitialDir : "";
    // The buffer may lack a terminator, so the read stops at nMaxFile.
    ask.initialName = std::string(request->lpstrFile, strnlen(request->lpstrFile, request->nMaxFile));
    ask.title = request->lpstrTitle ? request->lpstrTitle : "";
    ask.flags = request->Flags;
    const std::optional<std::string> path = host->AskFile(ask);
    // One more byte is needed for the terminator: a 16-byte buffer takes at most 15 characters. A
    // cancelled dialog and a path that is too long both return FALSE and leave the buffer as it
    // was.
    if (!path || path->size() + 1 > request->nMaxFile) return FALSE;
    std::memcpy(request->lpstrFile, path->c_str(), path->size() + 1);
    return TRUE;
}

}  // namespace
}  // namespace detail

using namespace detail;

// Only the pointer is kept, so the host must stay alive until another call replaces it.
void SetHost(Host* host) { TheDesktop().host = host; }

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    Desktop& d = TheDesktop();
    if (!d.host) return 0;
    // The box is the active window while it shows.
    const HWND active = d.active;
    d.active = nullptr;
    const int answer = d.host->ShowMessageBox(owner, text ? text : "", caption ? caption : "Error", type);
    // The host may run code that activates another window or destroys the old one while the box
    // shows. The old window is restored only if neither happened.
    if (!d.active && IsWindow(active)) d.active = active;
    return answer;
}

BOOL GetOpenFileName(OPENFILENAME* request) { return AskFile(request, false); }
BOOL GetSaveFileName(OPENFILENAME* request) { return AskFile(request, true); }

// A null title or class name matches anything. Our own windows are tried first, in zOrder; other
// programs' windows carry no class name here, so a search by class never reaches them.
HWND FindWindow(const char* className, const char* title) {
    Desktop& d = TheDesktop();
    for (HWND top : d.zOrder) {
        const WindowState& s = Find(top)->state;
        if ((!title || s.text == title) && (!className || s.className == className)) return top;
    }
    if (!d.host || className) return nullptr;
    for (const ForeignWindow& foreign : d.host->ForeignWindows())
        if (!title || foreign.title == title) return ForeignHandle(foreign);
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC procedure, LPARAM data) {
    Desktop& d = TheDesktop();
    if (!procedure) return FALSE;
    // Works on a copy, since the procedure may create or destroy windows. Each handle is checked
    // again just before its turn for the same reason.
    std::vector<HWND> all = d.zOrder;
    if (d.host)
        for (const ForeignWindow& foreign : d.host->ForeignWindows()) all.push_back(ForeignHandle(foreign));
    for (HWND window : all)
        if (IsWindow(window) && !procedure(window, data)) break;
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
    Window* w = Find(window);
    if (!w) return 0;
    if (processId) *processId = w->foreignId ? w->foreignProcess : static_cast<DWORD>(getpid());
    return 1;
}

// Returns an errno value, with 0 for success. A missing host is reported before an empty argument
// list.
int StartProcess(const std::vector<std::string>& arguments, const RECT* placement, DWORD* processId) {
    Host* host = TheDesktop().host;
    if (!host) return ENOSYS;
    if (arguments.empty()) return EINVAL;
    return host->StartProcess(arguments, placement, processId);
}

BOOL TerminateProcess(DWORD processId, UINT) {
    Host* host = TheDesktop().host;
    return host && processId && host->EndProcess(processId);
}

BOOL SystemParametersInfo(UINT action, UINT, void* pvParam, UINT) {
    Host* host = TheDesktop().host;
    if (action != SPI_GETWORKAREA || !pvParam || !host) return FALSE;
    *static_cast<RECT*>(pvParam) = host->WorkArea();
    return TRUE;
}

}  // namespace win
