// What the windowing layer needs of the outside world: boxes and dialogs of the system, popup
// menus, other programs' windows, processes and the work area. Tests install a ScriptedHost.
#ifndef KALV_PLATFORM_WIN_HOST_H
#define KALV_PLATFORM_WIN_HOST_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/win.h"

namespace win {

struct FileDialogRequest {
    HWND owner = nullptr;
    bool save = false;
    std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
    int filterIndex = 1;
    std::string initialFolder;
    std::string initialName;
    std::string title;
    DWORD flags = 0;
};

// A top-level window of another program.
struct ForeignWindow {
    std::uint64_t id = 0;
    std::string title;
    DWORD processId = 0;
    bool visible = true;
};

class Host {
public:
    virtual ~Host() = default;
    virtual int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
    virtual std::optional<std::string> AskFile(const FileDialogRequest& request) = 0;
    // The chosen command id, 0 for none. (x, y) is a screen position of the layer.
    virtual UINT TrackPopup(HMENU menu, UINT flags, int x, int y, HWND owner) = 0;
    virtual std::vector<ForeignWindow> ForeignWindows() = 0;
    virtual void ShowForeignWindow(std::uint64_t id, int command) = 0;
    virtual void RaiseForeignWindow(std::uint64_t id) = 0;
    virtual int StartProcess(const std::vector<std::string>& arguments, const RECT* placement, DWORD* processId) = 0;
    virtual bool EndProcess(DWORD processId) = 0;
    virtual RECT WorkArea() = 0;
};

// Installs the host (null: none, and every call that needs one fails).
void SetHost(Host* host);

}  // namespace win

#endif
