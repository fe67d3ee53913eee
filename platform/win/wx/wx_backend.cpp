#include "platform/win/wx/wx_backend.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "platform/win/wx/wx_text.h"

namespace win {

struct WxBackend::Mirror {
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
};

namespace {

// Menu items carry the command id above the range wx keeps for itself.
constexpr int kMenuBase = wxID_HIGHEST + 1;

wxColour Colour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

wxBitmap ToWxBitmap(const Bitmap* picture, std::optional<COLORREF> transparent) {
    wxImage image(picture->width, picture->height);
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x) {
            const COLORREF c = picture->pixels[static_cast<std::size_t>(y) * picture->width + x];
            image.SetRGB(x, y, GetRValue(c), GetGValue(c), GetBValue(c));
        }
    if (transparent) image.SetMaskColour(GetRValue(*transparent), GetGValue(*transparent), GetBValue(*transparent));
    return wxBitmap(image);
}

// Icons show on the button face: their light grey is the transparent colour of the pictures.
constexpr COLORREF kPictureTransparent = RGB(192, 192, 192);

// Marks widget changes made from the layer's side, so that they are not taken as input.
class Syncing {
public:
    explicit Syncing(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~Syncing() { flag_ = previous_; }
    bool WasSyncing() const { return previous_; }
    Syncing(const Syncing&) = delete;
    Syncing& operator=(const Syncing&) = delete;

private:
    bool& flag_;
    bool previous_;
};

wxPoint Position(const RECT& r) { return wxPoint(r.left, r.top); }
wxSize Size(const RECT& r) { return wxSize(r.right - r.left, r.bottom - r.top); }

WPARAM KeyCode(int wxKey) {
    switch (wxKey) {
    case WXK_TAB: return VK_TAB;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return VK_RETURN;
    case WXK_ESCAPE: return VK_ESCAPE;
    case WXK_BACK: return VK_BACK;
    case WXK_SHIFT: return VK_SHIFT;
    case WXK_LEFT: return VK_LEFT;
    case WXK_UP: return VK_UP;
    case WXK_RIGHT: return VK_RIGHT;
    case WXK_DOWN: return VK_DOWN;
    case WXK_F1: return VK_F1;
    default: return wxKey >= 'a' && wxKey <= 'z' ? static_cast<WPARAM>(wxKey - 'a' + 'A') : static_cast<WPARAM>(wxKey);
    }
}

// Keys the program's loops act on; in an edit field the others belong to the field itself.
bool LoopKey(WPARAM key) { return key == VK_TAB || key == VK_ESCAPE || key == VK_F1 || key == VK_RETURN; }

void Fill(wxMenu& target, HMENU menu) {
    const std::vector<MenuItem>* items = GetMenuItems(menu);
    if (!items) return;
    for (const MenuItem& item : *items) {
        if (item.flags & MF_SEPARATOR) {
            target.AppendSeparator();
        } else if (item.submenu) {
            auto sub = std::make_unique<wxMenu>();
            Fill(*sub, item.submenu);
            target.AppendSubMenu(sub.release(), ToWx(item.text));
        } else {
            wxMenuItem* added = target.Append(kMenuBase + static_cast<int>(item.id), ToWx(item.text), wxString(),
                                              (item.flags & MF_CHECKED) ? wxITEM_CHECK : wxITEM_NORMAL);
            if (item.flags & MF_CHECKED) added->Check(true);
            if (item.flags & MF_GRAYED) added->Enable(false);
        }
    }
}

}  // namespace

WxBackend::WxBackend() {
    if (!wxTheApp) {
        static char name[] = "zkdlw";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        if (!wxEntryStart(argc, argv)) throw std::runtime_error("wxWidgets could not start: no display");
        wxTheApp->CallOnInit();
        startedWx_ = true;
    }
    wxInitAllImageHandlers();
    loop_.reset(new wxGUIEventLoop);
    wxEventLoopBase::SetActive(loop_.get());
}

WxBackend::~WxBackend() {
    for (auto& [dialog, mirror] : mirrors_) mirror->frame->Destroy();
    mirrors_.clear();
    if (wxTheApp) wxTheApp->ProcessIdle();
    wxEventLoopBase::SetActive(nullptr);
    loop_.reset();
    if (startedWx_) wxEntryCleanup();
}

void WxBackend::Wait(std::optional<std::uint32_t> milliseconds) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds.value_or(0) * 1ms;
    while (!MessagesWaiting()) {
        unsigned long wait = 3600 * 1000;
        if (milliseconds) {
            const auto left = duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
            if (left <= 0) break;
            wait = static_cast<unsigned long>(left);
        }
        loop_->DispatchTimeout(wait);
    }
}

void WxBackend::Post(HWND window, UINT message, WPARAM wParam) {
    MSG msg{window, message, wParam, 0, 0, {}};
    const wxPoint mouse = wxGetMousePosition();
    // Screen positions in the layer's own coordinates: the dialog's client origin plus the
    // cursor's place on the client area.
    const HWND dialog = dialogOf_.count(window) ? dialogOf_[window] : window;
    if (auto m = mirrors_.find(dialog); m != mirrors_.end()) {
        const wxPoint inClient = m->second->panel->ScreenToClient(mouse);
        const WindowState* s = GetWindowState(dialog);
        msg.pt = {s->client.left + inClient.x, s->client.top + inClient.y};
        POINT local = msg.pt;
        ScreenToClient(window, &local);
        msg.lParam = MAKELPARAM(static_cast<WORD>(local.x), static_cast<WORD>(local.y));
    }
    PostInput(msg);
}

void WxBackend::BindInput(HWND window, HWND dialog, wxWindow* widget) {
    const WindowState* s = GetWindowState(window);
    // Statics let the mouse through to their dialog, as they do not take it themselves.
    const bool passThrough = s->topLevel || s->kind == ControlKind::Static || s->kind == ControlKind::Icon ||
                             s->kind == ControlKind::GroupBox || s->kind == ControlKind::Progress;
    const HWND mouseTarget = passThrough ? dialog : window;
    widget->Bind(wxEVT_RIGHT_DOWN, [=, this](wxMouseEvent& e) { Post(mouseTarget, WM_RBUTTONDOWN, 0); e.Skip(); });
    widget->Bind(wxEVT_RIGHT_UP, [=, this](wxMouseEvent& e) { Post(mouseTarget, WM_RBUTTONUP, 0); e.Skip(); });
    widget->Bind(wxEVT_MOTION, [=, this](wxMouseEvent& e) { Post(mouseTarget, WM_MOUSEMOVE, 0); e.Skip(); });
    if (passThrough) {
        widget->Bind(wxEVT_LEFT_DOWN, [=, this](wxMouseEvent& e) { Post(dialog, WM_LBUTTONDOWN, 0); e.Skip(); });
        widget->Bind(wxEVT_LEFT_UP, [=, this](wxMouseEvent& e) { Post(dialog, WM_LBUTTONUP, 0); e.Skip(); });
    }
    widget->Bind(wxEVT_KEY_UP, [=, this](wxKeyEvent& e) {
        Post(GetFocus() ? GetFocus() : dialog, WM_KEYUP, KeyCode(e.GetKeyCode()));
        e.Skip();
    });
    widget->Bind(wxEVT_SET_FOCUS, [=, this](wxFocusEvent& e) {
        if (!syncing_ && !s->topLevel) {
            Syncing from(syncing_);  // the display moved the focus: follow it, do not raise
            UserFocused(window);
        }
        e.Skip();
    });
}

void WxBackend::Created(HWND dialog) {
    const WindowState* s = GetWindowState(dialog);
    auto mirror = std::make_unique<Mirror>();
    wxFrame* parent = nullptr;
    if (auto owner = mirrors_.find(s->owner); owner != mirrors_.end()) parent = owner->second->frame;
    long style = wxFRAME_TOOL_WINDOW | wxBORDER_SIMPLE;
    if (s->style & WS_CAPTION) style = wxCAPTION | wxCLIP_CHILDREN | ((s->style & WS_SYSMENU) ? wxSYSTEM_MENU | wxCLOSE_BOX : 0);
    if (parent) style |= wxFRAME_FLOAT_ON_PARENT;
    mirror->frame = new wxFrame(parent, wxID_ANY, ToWx(s->text), wxPoint(s->client.left, s->client.top), wxDefaultSize, style);
    mirror->frame->SetClientSize(Size(s->client));
    mirror->panel = new wxPanel(mirror->frame, wxID_ANY, wxDefaultPosition, Size(s->client), wxWANTS_CHARS);
    mirror->panel->SetBackgroundColour(Colour(GetSysColor(COLOR_BTNFACE)));
    wxFont font = mirror->panel->GetFont();
    font.SetPointSize(s->pointSize);
    mirror->panel->SetFont(font);
    wxFrame* frame = mirror->frame;
    wxPanel* panel = mirror->panel;
    mirrors_[dialog] = std::move(mirror);

    BindInput(dialog, dialog, panel);
    frame->Bind(wxEVT_CLOSE_WINDOW, [=](wxCloseEvent& e) {
        if (e.CanVeto()) {
            e.Veto();
            PostMessage(dialog, WM_CLOSE, 0, 0);
        } else {
            e.Skip();
        }
    });
    frame->Bind(wxEVT_MENU, [=](wxCommandEvent& e) {
        if (const UINT command = CommandOf(e.GetId()))
            PostMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
    });
    frame->Bind(wxEVT_ACTIVATE, [=, this](wxActivateEvent& e) {
        if (e.GetActive() && !syncing_ && GetActiveWindow() != dialog && IsWindow(dialog)) {
            Syncing from(syncing_);
            SetActiveWindow(dialog);
        }
        e.Skip();
    });
    panel->Bind(wxEVT_CHAR_HOOK, [=, this](wxKeyEvent& e) {
        const WPARAM key = KeyCode(e.GetKeyCode());
        const HWND focus = GetFocus();
        const WindowState* f = focus ? GetWindowState(focus) : nullptr;
        Post(focus && f ? focus : dialog, WM_KEYDOWN, key);
        // Editing keys stay with an edit field; the loops act on the rest.
        if (f && !f->topLevel && f->kind == ControlKind::Edit && !LoopKey(key)) e.Skip();
        else if (f && !f->topLevel && f->kind == ControlKind::DropDownList && !LoopKey(key)) e.Skip();
    });
    panel->Bind(wxEVT_PAINT, [=](wxPaintEvent&) {
        wxPaintDC dc(panel);
        for (const DrawOp& op : GetWindowState(dialog)->drawing) {
            if (op.bitmap) {
                dc.DrawBitmap(ToWxBitmap(op.bitmap, op.transparent), op.rect.left, op.rect.top, true);
            } else {
                dc.SetBrush(wxBrush(Colour(op.fill)));
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.DrawRectangle(Position(op.rect), Size(op.rect));
            }
        }
    });

    for (HWND child : s->children) {
        const WindowState* c = GetWindowState(child);
        const wxPoint pos = Position(c->rect);
        const wxSize size = Size(c->rect);
        wxWindow* widget = nullptr;
        switch (c->kind) {
        case ControlKind::Static: {
            long align = (c->style & SS_CENTER) ? wxALIGN_CENTRE_HORIZONTAL : (c->style & SS_RIGHT) ? wxALIGN_RIGHT : wxALIGN_LEFT;
            widget = new wxStaticText(panel, wxID_ANY, ToWx(c->text), pos, size, align | wxST_NO_AUTORESIZE);
            break;
        }
        case ControlKind::Icon:
            widget = new wxStaticBitmap(panel, wxID_ANY,
                                        c->image ? ToWxBitmap(c->image, kPictureTransparent) : wxBitmap(1, 1), pos);
            break;
        case ControlKind::Picture: break;  // a place only: pictures are drawn over it
        case ControlKind::Button: {
            auto* button = new wxButton(panel, wxID_ANY, ToWx(c->text), pos, size);
            button->Bind(wxEVT_BUTTON, [=, this](wxCommandEvent&) {
                Post(child, WM_LBUTTONDOWN, 0);
                Post(child, WM_LBUTTONUP, 0);
            });
            widget = button;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new wxCheckBox(panel, wxID_ANY, ToWx(c->text), pos, size, (c->style & BS_LEFTTEXT) ? wxALIGN_RIGHT : 0);
            // The click is the program's to act on: the box shows the layer's state.
            box->Bind(wxEVT_CHECKBOX, [=, this](wxCommandEvent&) {
                box->SetValue(GetWindowState(child)->check == BST_CHECKED);
                Post(child, WM_LBUTTONDOWN, 0);
                Post(child, WM_LBUTTONUP, 0);
            });
            widget = box;
            break;
        }
        case ControlKind::RadioButton: {
            // Native groups follow the template's groups; the layer still decides which is checked.
            auto* radio = new wxRadioButton(panel, wxID_ANY, ToWx(c->text), pos, size, (c->style & WS_GROUP) ? wxRB_GROUP : 0);
            radio->Bind(wxEVT_RADIOBUTTON, [=, this](wxCommandEvent&) {
                Syncing from(syncing_);
                for (HWND other : GetWindowState(dialog)->children)
                    if (GetWindowState(other)->kind == ControlKind::RadioButton && GetWindowState(other)->check == BST_CHECKED)
                        static_cast<wxRadioButton*>(widgets_[other])->SetValue(true);
                Post(child, WM_LBUTTONDOWN, 0);
                Post(child, WM_LBUTTONUP, 0);
            });
            widget = radio;
            break;
        }
        case ControlKind::GroupBox: widget = new wxStaticBox(panel, wxID_ANY, ToWx(c->text), pos, size); break;
        case ControlKind::Edit: {
            long editStyle = ((c->style & ES_READONLY) ? wxTE_READONLY : 0) | ((c->style & ES_PASSWORD) ? wxTE_PASSWORD : 0);
            auto* edit = new wxTextCtrl(panel, wxID_ANY, ToWx(c->text), pos, size, editStyle);
            if (c->style & ES_NUMBER) edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
            edit->Bind(wxEVT_TEXT, [=, this](wxCommandEvent&) {
                if (!syncing_) UserEditedText(child, FromWx(edit->GetValue()));
            });
            widget = edit;
            break;
        }
        case ControlKind::DropDownList: {
            auto* list = new wxChoice(panel, wxID_ANY, pos, wxSize(size.x, -1));
            list->Bind(wxEVT_CHOICE, [=, this](wxCommandEvent&) {
                if (!syncing_) UserSelectedItem(child, list->GetSelection());
            });
            widget = list;
            break;
        }
        case ControlKind::Progress: widget = new wxGauge(panel, wxID_ANY, 100, pos, size); break;
        }
        dialogOf_[child] = dialog;
        if (!widget) continue;
        widgets_[child] = widget;
        BindInput(child, dialog, widget);
        Update(child);
    }
    frame->Show(s->visible);
}

void WxBackend::Update(HWND control) {
    wxWindow* widget = widgets_.count(control) ? widgets_[control] : nullptr;
    const WindowState* c = GetWindowState(control);
    if (!widget || !c) return;
    Syncing from(syncing_);
    widget->Show(c->visible);
    widget->Enable(c->enabled);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(widget)) {
        if (FromWx(edit->GetValue()) != c->text) edit->ChangeValue(ToWx(c->text));
        edit->SetMaxLength(static_cast<unsigned long>(c->limit));
        edit->SetSelection(c->selectionStart, c->selectionEnd);
    } else if (auto* box = dynamic_cast<wxCheckBox*>(widget)) {
        box->SetLabel(ToWx(c->text));
        box->SetValue(c->check == BST_CHECKED);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(widget)) {
        radio->SetLabel(ToWx(c->text));
        if (c->check == BST_CHECKED) radio->SetValue(true);  // unchecks the rest of its native group
    } else if (auto* list = dynamic_cast<wxChoice*>(widget)) {
        wxArrayString items;
        for (const std::string& item : c->items) items.Add(ToWx(item));
        if (list->GetStrings() != items) list->Set(items);
        list->SetSelection(c->selection);
    } else if (auto* gauge = dynamic_cast<wxGauge*>(widget)) {
        gauge->SetRange(std::max(1, c->rangeMax - c->rangeMin));
        gauge->SetValue(c->position - c->rangeMin);
    } else if (auto* button = dynamic_cast<wxButton*>(widget)) {
        button->SetLabel(ToWx(c->text));
        if (c->image) button->SetBitmap(ToWxBitmap(c->image, kPictureTransparent));
    } else if (auto* picture = dynamic_cast<wxStaticBitmap*>(widget)) {
        if (c->image) picture->SetBitmap(ToWxBitmap(c->image, kPictureTransparent));
    } else if (widget->GetLabel() != ToWx(c->text)) {
        widget->SetLabel(ToWx(c->text));
    }
    if (!from.WasSyncing() && GetFocus() == control && wxWindow::FindFocus() != widget) widget->SetFocus();
}

void WxBackend::Changed(HWND window) {
    if (auto m = mirrors_.find(window); m != mirrors_.end()) {
        const WindowState* s = GetWindowState(window);
        Syncing from(syncing_);
        if (m->second->frame->GetTitle() != ToWx(s->text)) m->second->frame->SetTitle(ToWx(s->text));
        if (m->second->frame->IsShown() != s->visible) m->second->frame->Show(s->visible);
        m->second->panel->Refresh();
        return;
    }
    Update(window);
}

void WxBackend::Destroyed(HWND dialog) {
    auto m = mirrors_.find(dialog);
    if (m == mirrors_.end()) return;
    for (HWND child : GetWindowState(dialog)->children) {
        widgets_.erase(child);
        dialogOf_.erase(child);
    }
    m->second->frame->Hide();
    m->second->frame->Destroy();
    mirrors_.erase(m);
}

void WxBackend::Activated(HWND dialog) {
    if (syncing_) return;
    if (auto m = mirrors_.find(dialog); m != mirrors_.end() && m->second->frame->IsShown()) m->second->frame->Raise();
}

void WxBackend::MenuChanged(HWND dialog) {
    auto m = mirrors_.find(dialog);
    if (m == mirrors_.end()) return;
    wxFrame* frame = m->second->frame;
    const wxSize client = frame->GetClientSize();
    HMENU menu = GetMenu(dialog);
    wxMenuBar* old = frame->GetMenuBar();
    if (!menu) {
        frame->SetMenuBar(nullptr);
    } else {
        auto* bar = new wxMenuBar;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char title[128];
            GetMenuString(menu, static_cast<UINT>(i), title, sizeof title, MF_BYPOSITION);
            auto popup = std::make_unique<wxMenu>();
            if (HMENU sub = GetSubMenu(menu, i)) Fill(*popup, sub);
            bar->Append(popup.release(), ToWx(title));
        }
        frame->SetMenuBar(bar);
    }
    delete old;
    frame->SetClientSize(client);
}

wxWindow* WxBackend::ClientOf(HWND dialog) const {
    auto m = mirrors_.find(dialog);
    return m == mirrors_.end() ? nullptr : m->second->panel;
}

std::unique_ptr<wxMenu> WxBackend::BuildMenu(HMENU menu) {
    auto built = std::make_unique<wxMenu>();
    Fill(*built, menu);
    return built;
}

UINT WxBackend::CommandOf(int wxId) { return wxId >= kMenuBase ? static_cast<UINT>(wxId - kMenuBase) : 0; }

}  // namespace win
