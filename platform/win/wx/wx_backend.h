// Shows the windowing core through wxWidgets: each dialog becomes a frame with real widgets,
// wx input becomes posted messages, and waiting runs the wx event loop until input or the
// next timer. Include the layer's headers before any wx header (wx defines TRUE and FALSE).
#ifndef KALV_PLATFORM_WIN_WX_BACKEND_H
#define KALV_PLATFORM_WIN_WX_BACKEND_H

#include <map>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/wx/x11_windows.h"

class wxBitmap;
class wxButton;
class wxEventLoopBase;
class wxFrame;
class wxImage;
class wxMenu;
class wxMenuBar;
class wxPanel;
class wxWindow;

namespace win {
class ShowingOnly;
}

namespace win {

// Notes the top-level windows of the program that the display maps while it lives: a host's box,
// file dialog or popup menu (with its submenus) as it comes on the screen, each with what holds
// it there (a window manager's frame, or itself) and where that lies.
class MappedMeanwhile {
public:
    struct Mapped {
        std::uint64_t holder = 0;
        x11::Place place;
    };

    MappedMeanwhile();
    ~MappedMeanwhile();
    MappedMeanwhile(const MappedMeanwhile&) = delete;
    MappedMeanwhile& operator=(const MappedMeanwhile&) = delete;

    void Note(std::uint64_t window);
    const std::vector<Mapped>& Windows() const { return mapped_; }

private:
    std::vector<Mapped> mapped_;
};

// The height GTK would give the widget on its own: what an edit field or a list needs.
int NaturalHeight(wxWindow& widget);

class WxBackend : public Backend {
public:
    // Starts wxWidgets when nothing has yet; throws std::runtime_error without a display.
    WxBackend();
    ~WxBackend() override;
    WxBackend(const WxBackend&) = delete;
    WxBackend& operator=(const WxBackend&) = delete;

    void Wait(std::optional<std::uint32_t> milliseconds) override;
    DialogUnits UnitsOf(const DialogTemplate& dialog) override;
    void Created(HWND dialog) override;
    void Changed(HWND window) override;
    void Paint(HWND dialog) override;
    void Destroyed(HWND dialog) override;
    void Activated(HWND dialog) override;
    void MenuChanged(HWND dialog) override;
    void OpenMenuBar(HWND dialog, WPARAM key) override;

    // The client area that shows a dialog, null for none.
    wxWindow* ClientOf(HWND dialog) const;
    // The widget that shows a control, null for none (a picture place has none).
    wxWindow* WidgetOf(HWND control) const;
    // What the screen shows of a dialog's client area, read back from the X server once the
    // dialog has been painted afresh; not IsOk() when the dialog is not on the screen.
    wxImage Screenshot(HWND dialog);
    // After a window of the host (a box, a popup) has closed: once it has left the screen with
    // the windows it brought, the program's windows are painted again where it lay. Other
    // programs' windows are no concern of it.
    void ClearAway(std::vector<MappedMeanwhile::Mapped> host);
    // A wx menu of the core menu; item ids come back through CommandOf.
    static std::unique_ptr<wxMenu> BuildMenu(HMENU menu);
    static UINT CommandOf(int wxId);

private:
    struct Mirror;
    struct HeldKey;
    void Update(HWND control);
    void PaintShown(ShowingOnly& showing, Mirror& mirror);
    // Whether the top window of the screen given shows one of the program's dialogs.
    bool HoldsADialog(std::uint64_t holder) const;
    template <typename Condition>
    void ShowUntil(ShowingOnly& showing, Condition done);
    wxWindow* CreateWidget(HWND child, HWND dialog, wxPanel* panel);
    void ReplaceWidget(HWND control, wxWindow* replacement);
    const wxBitmap& Picture(HBITMAP bitmap, COLORREF transparent);
    void RaiseOwned(HWND dialog);
    void ShowMenuBar(wxFrame& frame, HMENU menu);
    void Post(HWND window, UINT message, WPARAM wParam);
    void BindInput(HWND window, HWND dialog, wxWindow* widget);
    struct Button;
    void BindButton(wxWindow* widget, HWND target, const Button& button);

    std::unique_ptr<wxEventLoopBase> loop_;
    wxFrame* probe_ = nullptr;  // never shown: measures what the widgets of a template need
    bool startedWx_ = false;
    unsigned long themeChanged_ = 0;  // the handler that installs a new theme's colours
    bool syncing_ = false;  // widget updates made from the core are not input
    HWND typing_ = nullptr;  // the edit field whose typing the layer is learning
    std::unique_ptr<HeldKey> systemKey_;  // the last system key, until the program has left it to the default
    bool passingSystemKey_ = false;  // the toolkit is handling a held system key as its own
    std::map<unsigned, HWND> pressedOn_;  // by button number: the window that button's press went to, until the press ends
    std::map<HWND, std::unique_ptr<Mirror>> mirrors_;
    std::map<HWND, wxWindow*> widgets_;
    std::map<HWND, HWND> dialogOf_;
    // Pictures as the display draws them, converted once: a window repaints them every time.
    std::map<std::pair<HBITMAP, COLORREF>, std::unique_ptr<wxBitmap>> pictures_;
};

}  // namespace win

#endif
