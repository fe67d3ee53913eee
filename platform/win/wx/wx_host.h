// The outside world through wxWidgets and the X display: message boxes, file dialogs, popup
// menus, other programs' windows, process start with an argument vector, the work area.
#ifndef KALV_PLATFORM_WIN_WX_HOST_H
#define KALV_PLATFORM_WIN_WX_HOST_H

#include <vector>

#include "platform/process/process.h"
#include "platform/win/host.h"

namespace win {

class WxBackend;

class WxHost : public Host {
public:
    explicit WxHost(WxBackend& backend) : backend_(backend) {}

    int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
    std::optional<std::string> AskFile(const FileDialogRequest& request) override;
    UINT TrackPopup(HMENU menu, UINT flags, int x, int y, HWND owner) override;
    std::vector<ForeignWindow> ForeignWindows() override;
    void ShowForeignWindow(std::uint64_t id, int command) override;
    void RaiseForeignWindow(std::uint64_t id) override;
    // The placement reaches the program as KALV_WINDOW_PLACEMENT="left,top,width,height".
    int StartProcess(const std::vector<std::string>& arguments, const RECT* placement, DWORD* processId) override;
    bool EndProcess(DWORD processId) override;
    RECT WorkArea() override;

private:
    // Runs the host's window to its answer, which is given once that window has left the screen.
    template <typename Ask>
    auto AskAndClearAway(Ask ask);
    std::optional<std::string> AskFileInDialog(const FileDialogRequest& request);

    WxBackend& backend_;
    std::vector<platform::Process> started_;  // programs started and not yet seen to end
};

}  // namespace win

#endif
