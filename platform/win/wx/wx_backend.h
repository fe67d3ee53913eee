// Shows the windowing core through wxWidgets: each dialog becomes a frame with real widgets,
// wx input becomes posted messages, and waiting runs the wx event loop until input or the
// next timer. Include the layer's headers before any wx header (wx defines TRUE and FALSE).
#ifndef KALV_PLATFORM_WIN_WX_BACKEND_H
#define KALV_PLATFORM_WIN_WX_BACKEND_H

#include <map>
#include <memory>

#include "platform/win/backend.h"

class wxEventLoopBase;
class wxFrame;
class wxMenu;
class wxPanel;
class wxWindow;

namespace win {

class WxBackend : public Backend {
public:
    // Starts wxWidgets when nothing has yet; throws std::runtime_error without a display.
    WxBackend();
    ~WxBackend() override;
    WxBackend(const WxBackend&) = delete;
    WxBackend& operator=(const WxBackend&) = delete;

    void Wait(std::optional<std::uint32_t> milliseconds) override;
    void Created(HWND dialog) override;
    void Changed(HWND window) override;
    void Destroyed(HWND dialog) override;
    void Activated(HWND dialog) override;
    void MenuChanged(HWND dialog) override;

    // The client area that shows a dialog, null for none.
    wxWindow* ClientOf(HWND dialog) const;
    // A wx menu of the core menu; item ids come back through CommandOf.
    static std::unique_ptr<wxMenu> BuildMenu(HMENU menu);
    static UINT CommandOf(int wxId);

private:
    struct Mirror;
    void Update(HWND control);
    void Post(HWND window, UINT message, WPARAM wParam);
    void BindInput(HWND window, HWND dialog, wxWindow* widget);

    std::unique_ptr<wxEventLoopBase> loop_;
    bool startedWx_ = false;
    bool syncing_ = false;  // widget updates made from the core are not input
    std::map<HWND, std::unique_ptr<Mirror>> mirrors_;
    std::map<HWND, wxWindow*> widgets_;
    std::map<HWND, HWND> dialogOf_;
};

}  // namespace win

#endif
