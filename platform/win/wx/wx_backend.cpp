#include "platform/win/wx/wx_backend.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include "platform/win/wx/wx_text.h"
#include "platform/win/wx/x11_windows.h"

namespace win {

using HeldEvent = std::unique_ptr<GdkEvent, void (*)(GdkEvent*)>;

// A system key as the display gave it: whether it opens the menu bar is the program's to say, and
// the toolkit opens it in its own way, once the program has left the key to the default.
struct WxBackend::HeldKey {
    HWND dialog;
    WPARAM key;
    HeldEvent event;
};

struct WxBackend::Mirror {
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    bool painted = false;  // the display has painted the client area since it was last asked to
    bool mapping = false;  // shown, and not yet seen on the screen
};

// A mouse button as the display numbers it, as wx reports it on a widget and as the program is
// told of it.
struct WxBackend::Button {
    unsigned number;
    wxEventTypeTag<wxMouseEvent> down, doubleDown, up;
    UINT press, release;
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

// The face of the dialogs: what GTK paints a window's background in, so that what the program
// fills with it cannot be told from the rest of the client area.
wxColour WindowBackground() {
    GtkWidgetPath* path = gtk_widget_path_new();
    gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
    gtk_widget_path_iter_set_object_name(path, -1, "window");
    gtk_widget_path_iter_add_class(path, -1, "background");
    GtkStyleContext* style = gtk_style_context_new();
    gtk_style_context_set_path(style, path);
    GdkRGBA* rgba = nullptr;
    gtk_style_context_get(style, GTK_STATE_FLAG_NORMAL, "background-color", &rgba, nullptr);
    const wxColour colour(*rgba);
    gdk_rgba_free(rgba);
    g_object_unref(style);
    gtk_widget_path_free(path);
    return colour;
}

// The system colours as the theme has them, each read from the GTK style of what it stands for.
// A colour the theme gives as translucent (a tip's background) is taken as it shows over a dialog.
void InstallThemeColours() {
    static const std::pair<int, wxSystemColour> kFromTheme[] = {
        {COLOR_MENU, wxSYS_COLOUR_MENU},
        {COLOR_WINDOW, wxSYS_COLOUR_WINDOW},
        {COLOR_MENUTEXT, wxSYS_COLOUR_MENUTEXT},
        {COLOR_WINDOWTEXT, wxSYS_COLOUR_WINDOWTEXT},
        {COLOR_HIGHLIGHT, wxSYS_COLOUR_HIGHLIGHT},
        {COLOR_HIGHLIGHTTEXT, wxSYS_COLOUR_HIGHLIGHTTEXT},
        {COLOR_BTNSHADOW, wxSYS_COLOUR_BTNSHADOW},
        {COLOR_GRAYTEXT, wxSYS_COLOUR_GRAYTEXT},
        {COLOR_BTNTEXT, wxSYS_COLOUR_BTNTEXT},
        {COLOR_BTNHIGHLIGHT, wxSYS_COLOUR_BTNHIGHLIGHT},
        {COLOR_3DDKSHADOW, wxSYS_COLOUR_3DDKSHADOW},
        {COLOR_3DLIGHT, wxSYS_COLOUR_3DLIGHT},
        {COLOR_INFOTEXT, wxSYS_COLOUR_INFOTEXT},
        {COLOR_INFOBK, wxSYS_COLOUR_INFOBK},
    };
    const wxColour face = WindowBackground();
    std::vector<int> indices{COLOR_BTNFACE};
    std::vector<COLORREF> colours{RGB(face.Red(), face.Green(), face.Blue())};
    for (const auto& [index, themed] : kFromTheme) {
        const wxColour c = wxSystemSettings::GetColour(themed);
        const auto over = [&](unsigned char channel, unsigned char below) {
            return static_cast<int>((channel * c.Alpha() + below * (255 - c.Alpha()) + 127) / 255);
        };
        indices.push_back(index);
        colours.push_back(RGB(over(c.Red(), face.Red()), over(c.Green(), face.Green()), over(c.Blue(), face.Blue())));
    }
    SetSysColors(static_cast<int>(indices.size()), indices.data(), colours.data());
}

// A desktop changes the theme while the program runs: its settings manager hands GTK the new
// name. GTK has loaded the theme by the time its name is announced; the toolkit's own handlers,
// which forget the colours it read before, run ahead of this one.
void ThemeChanged(GObject*, GParamSpec*, gpointer) { InstallThemeColours(); }

// A dialog's client area in the button face, as the system has it now.
void PaintFace(wxPanel& panel) {
    const wxColour face = Colour(GetSysColor(COLOR_BTNFACE));
    if (panel.GetBackgroundColour() != face) panel.SetBackgroundColour(face);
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
    case WXK_F10: return VK_F10;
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

// Whether the wx menu shows the same items as the core menu, check marks and graying aside.
bool SameItems(wxMenu& shown, HMENU menu) {
    const std::vector<MenuItem>* items = GetMenuItems(menu);
    if (!items || shown.GetMenuItemCount() != items->size()) return false;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const MenuItem& item = (*items)[i];
        wxMenuItem* entry = shown.FindItemByPosition(i);
        if (item.flags & MF_SEPARATOR) {
            if (!entry->IsSeparator()) return false;
        } else if (item.submenu) {
            if (!entry->IsSubMenu() || entry->GetItemLabel() != ToWx(item.text) || !SameItems(*entry->GetSubMenu(), item.submenu))
                return false;
        } else if (entry->GetId() != kMenuBase + static_cast<int>(item.id) || entry->GetItemLabel() != ToWx(item.text)) {
            return false;
        }
    }
    return true;
}

bool SameItems(wxMenuBar& bar, HMENU menu) {
    if (bar.GetMenuCount() != static_cast<size_t>(GetMenuItemCount(menu))) return false;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char title[128];
        GetMenuString(menu, static_cast<UINT>(i), title, sizeof title, MF_BYPOSITION);
        const HMENU sub = GetSubMenu(menu, i);
        if (bar.GetMenuLabel(static_cast<size_t>(i)) != ToWx(title) || !sub || !SameItems(*bar.GetMenu(static_cast<size_t>(i)), sub))
            return false;
    }
    return true;
}

// Check marks and graying of the core menu on the wx menu of the same items. An item that
// gains its first check mark becomes a check item in its place.
void ShowItemStates(wxMenu& shown, HMENU menu) {
    const std::vector<MenuItem>& items = *GetMenuItems(menu);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        wxMenuItem* entry = shown.FindItemByPosition(i);
        if (item.submenu) {
            ShowItemStates(*entry->GetSubMenu(), item.submenu);
            continue;
        }
        if (item.flags & MF_SEPARATOR) continue;
        const bool checked = item.flags & MF_CHECKED;
        if (!entry->IsCheckable() && checked) {
            shown.Destroy(entry);
            entry = shown.Insert(i, kMenuBase + static_cast<int>(item.id), ToWx(item.text), wxString(), wxITEM_CHECK);
        }
        if (entry->IsCheckable()) entry->Check(checked);
        entry->Enable(!(item.flags & MF_GRAYED));
    }
}

// The program's dialogs are laid out for compact controls; GTK's own are taller than their
// template rectangles. Only widgets inside the dialogs' client areas are compacted.
constexpr const char* kDialogWidgetName = "kalv-dialog";
constexpr const char* kCompactControls = R"(
#kalv-dialog entry { min-height: 0; padding: 0 2px; }
#kalv-dialog button { min-height: 0; min-width: 0; padding: 0 2px; }
#kalv-dialog button.image-button { padding: 0; }
#kalv-dialog combobox button { padding: 0 2px; }
#kalv-dialog check, #kalv-dialog radio { min-width: 10px; min-height: 10px; margin: 0 3px 0 0; padding: 0; }
#kalv-dialog checkbutton, #kalv-dialog radiobutton { min-height: 0; padding: 0; }
#kalv-dialog progressbar trough, #kalv-dialog progressbar progress { min-height: 0; }
)";

void InstallCompactControls() {
    static bool installed = false;
    if (installed) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kCompactControls, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    installed = true;
}

// A client area whose widgets take the compact style.
wxPanel* DialogPanel(wxWindow* parent, const wxSize& size) {
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxWANTS_CHARS);
    gtk_widget_set_name(static_cast<GtkWidget*>(panel->GetHandle()), kDialogWidgetName);
    return panel;
}

// The program can give the focus to a dialog itself rather than to one of its controls; then
// the client area holds it, and keys reach the dialog. GTK would otherwise hand the focus to the
// first control as the window shows, and Return would press that control instead.
void FocusClientArea(wxPanel& panel) {
    GtkWidget* area = static_cast<GtkWidget*>(panel.GetHandle());
    if (gtk_widget_has_focus(area)) return;
    gtk_widget_set_can_focus(area, TRUE);
    gtk_widget_grab_focus(area);
}

// The desktop's own font stands in for the system's dialog font; a dialog that asks for a
// fixed-pitch face (a memory dump, whose columns must line up) gets the desktop's fixed-width one.
wxFont DialogFont(const wxWindow& panel, int pointSize, const std::string& face) {
    wxFont font = panel.GetFont();
    font.SetPointSize(pointSize);
    if (face.find("Courier") != std::string::npos) font.SetFamily(wxFONTFAMILY_TELETYPE);
    return font;
}

// The room a control's widget needs beyond its text, and whether the template's rectangle
// has to hold the widget's natural width (edit fields and lists scroll their text instead).
bool NaturalWidthCounts(ControlKind kind) {
    return kind == ControlKind::Button || kind == ControlKind::CheckBox || kind == ControlKind::RadioButton ||
           kind == ControlKind::Static || kind == ControlKind::GroupBox;
}

// An edit field's limit applies to what the user types or pastes: what would not fit is left
// out, with the bell. Text the program sets (while the layer is syncing) is shown whole, however
// long: GTK's own limit would cut it.
constexpr const char* kTypingLimit = "kalv-typing-limit";

void KeepTypingToLimit(GtkEditable* field, gchar* text, gint bytes, gint* position, gpointer syncing) {
    const int limit = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(field), kTypingLimit));
    if (limit <= 0 || *static_cast<const bool*>(syncing)) return;
    const long room = limit - static_cast<long>(gtk_entry_get_text_length(GTK_ENTRY(field)));
    if (g_utf8_strlen(text, bytes) <= room) return;
    g_signal_stop_emission_by_name(field, "insert-text");
    if (room > 0) {
        g_signal_handlers_block_by_func(field, reinterpret_cast<gpointer>(KeepTypingToLimit), syncing);
        gtk_editable_insert_text(field, text, static_cast<gint>(g_utf8_offset_to_pointer(text, room) - text), position);
        g_signal_handlers_unblock_by_func(field, reinterpret_cast<gpointer>(KeepTypingToLimit), syncing);
    }
    gtk_widget_error_bell(GTK_WIDGET(field));
}

// GTK sizes the filled part of a progress bar when it next lays the window out, which only its
// loop does: painted before that, as UpdateWindow paints while the program works, the bar would
// still show its old value. A bar on the screen is laid out at once in the room it has.
void LayOutNow(wxGauge& bar) {
    GtkWidget* widget = static_cast<GtkWidget*>(bar.GetHandle());
    if (!gtk_widget_get_mapped(widget)) return;
    GtkAllocation room;
    gtk_widget_get_allocation(widget, &room);
    gtk_widget_size_allocate(widget, &room);
}

}  // namespace

// While it lives, the display's events are taken here, and only those that show windows (their
// mapping, placing and painting) are handled: input and the rest are held back and come
// afterwards, in their order. Nothing else runs meanwhile, not even the toolkit's timers, so no
// input and no other work reaches the program while it puts its windows on the screen.
// A click on the place of a host's window that has just gone was aimed at that window, as the
// screen still showed it: it is dropped, never handed to the window that lay under it.
class ShowingOnly {
public:
    explicit ShowingOnly(std::vector<x11::Place> gone = {}) : gone_(std::move(gone)) {}
    ~ShowingOnly() {
        for (GdkEvent* event : held_) {
            gdk_display_put_event(gdk_display_get_default(), event);
            gdk_event_free(event);
        }
    }
    ShowingOnly(const ShowingOnly&) = delete;
    ShowingOnly& operator=(const ShowingOnly&) = delete;

    // Handles or holds the events that have come; false when none had.
    bool TakeEvents() {
        GdkDisplay* display = gdk_display_get_default();
        bool any = false;
        while (GdkEvent* event = gdk_display_get_event(display)) {
            any = true;
            if (Shows(event)) {
                gtk_main_do_event(event);
                gdk_event_free(event);
            } else if (OnAGoneWindow(event)) {
                gdk_event_free(event);
            } else {
                held_.push_back(event);
            }
        }
        return any;
    }

private:
    static bool Shows(const GdkEvent* event) {
        switch (event->type) {
        case GDK_EXPOSE:
        case GDK_MAP:
        case GDK_UNMAP:
        case GDK_CONFIGURE:
        case GDK_WINDOW_STATE:
        case GDK_VISIBILITY_NOTIFY:
        case GDK_DAMAGE: return true;
        default: return false;
        }
    }

    bool OnAGoneWindow(const GdkEvent* event) const {
        switch (event->type) {
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
        case GDK_SCROLL: break;
        default: return false;
        }
        double x = 0, y = 0;
        gdk_event_get_root_coords(event, &x, &y);
        return std::ranges::any_of(gone_, [&](const x11::Place& p) {
            return x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
        });
    }

    std::vector<x11::Place> gone_;
    std::vector<GdkEvent*> held_;
};

namespace {

// Every event from the X server passes here before the toolkit takes it: a top-level window of
// the program is mapped when it hears so itself.
GdkFilterReturn NoteMapped(GdkXEvent* raw, GdkEvent*, gpointer mapped) {
    const auto* event = static_cast<const XEvent*>(raw);
    if (event->type != MapNotify || event->xmap.event != event->xmap.window) return GDK_FILTER_CONTINUE;
    GdkWindow* window = gdk_x11_window_lookup_for_display(gdk_display_get_default(), event->xmap.window);
    if (window && gdk_window_get_toplevel(window) == window) static_cast<MappedMeanwhile*>(mapped)->Note(event->xmap.window);
    return GDK_FILTER_CONTINUE;
}

}  // namespace

MappedMeanwhile::MappedMeanwhile() { gdk_window_add_filter(nullptr, NoteMapped, this); }

MappedMeanwhile::~MappedMeanwhile() { gdk_window_remove_filter(nullptr, NoteMapped, this); }

void MappedMeanwhile::Note(std::uint64_t window) {
    const std::uint64_t holder = x11::HolderOf(wxGetX11Display(), window);
    if (!holder || std::ranges::any_of(mapped_, [&](const Mapped& m) { return m.holder == holder; })) return;
    mapped_.push_back({holder, x11::PlaceOf(wxGetX11Display(), holder).value_or(x11::Place{})});
}

namespace {

// How long the screen may take to show a window: a window manager that never maps one (or a
// display that never paints) must not hang the program.
constexpr auto kShowPatience = std::chrono::seconds(5);

std::uint64_t XWindowOf(wxFrame& frame) { return x11::WindowOf(static_cast<GtkWidget*>(frame.GetHandle())); }

}  // namespace

int NaturalHeight(wxWindow& widget) {
    int least = 0, natural = 0;
    gtk_widget_get_preferred_height(static_cast<GtkWidget*>(widget.GetHandle()), &least, &natural);
    return natural;
}

namespace {

// A drop-down list's template height holds its open list; closed it shows as tall as an edit.
constexpr int kClosedListUnits = 12;
// Units grow at most this much over the font's, so that one odd control cannot blow a dialog up.
constexpr double kMostGrowth = 1.5;

// Every event of the display passes here on its way to the toolkit, whichever window takes it:
// the host's boxes, file dialogs and popup menus too, whose input never reaches the layer's
// widgets. A press is over once its release has gone anywhere, or once the display has broken off
// the pointer's grab: the window that had the press left the screen (its release may go to another
// program) or a popup took the pointer. A release that comes after that is no release of the press.
void DispatchEndingPresses(GdkEvent* event, gpointer pressedOn) {
    gtk_main_do_event(event);
    auto& presses = *static_cast<std::map<unsigned, HWND>*>(pressedOn);
    if (event->type == GDK_BUTTON_RELEASE) presses.erase(event->button.button);
    if (event->type == GDK_GRAB_BROKEN && !event->grab_broken.keyboard) presses.clear();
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
    InstallCompactControls();
    InstallThemeColours();
    themeChanged_ = g_signal_connect_after(gtk_settings_get_default(), "notify::gtk-theme-name", G_CALLBACK(ThemeChanged), nullptr);
    loop_.reset(new wxGUIEventLoop);
    wxEventLoopBase::SetActive(loop_.get());
    // Widgets measure their natural size inside a realized window. The probe is realized and
    // never mapped: a window manager would place a mapped one on the screen, wherever it was put.
    probe_ = new wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(100, 100), wxFRAME_TOOL_WINDOW | wxBORDER_NONE);
    gtk_widget_realize(static_cast<GtkWidget*>(probe_->GetHandle()));
    // wx puts GTK's own handler back after a yield: the layer never yields.
    gdk_event_handler_set(DispatchEndingPresses, &pressedOn_, nullptr);
}

WxBackend::~WxBackend() {
    systemKey_.reset();
    g_signal_handler_disconnect(gtk_settings_get_default(), themeChanged_);
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
    probe_->Destroy();
    for (auto& [dialog, mirror] : mirrors_) mirror->frame->Destroy();
    mirrors_.clear();
    pictures_.clear();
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
    BindButton(widget, mouseTarget, {3, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_DCLICK, wxEVT_RIGHT_UP, WM_RBUTTONDOWN, WM_RBUTTONUP});
    widget->Bind(wxEVT_MOTION, [=, this](wxMouseEvent& e) { Post(mouseTarget, WM_MOUSEMOVE, 0); e.Skip(); });
    if (passThrough)
        BindButton(widget, dialog, {1, wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP, WM_LBUTTONDOWN, WM_LBUTTONUP});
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

// Every press is a press, the second of a double-click too. A release ends a click only on the
// window that had its press: one whose press went elsewhere, to a box or dialog that has left the
// screen since, lands on whatever lay under it, which never saw the click begin; it reaches nothing.
void WxBackend::BindButton(wxWindow* widget, HWND target, const Button& button) {
    const auto pressed = [=, this](wxMouseEvent& e) {
        pressedOn_[button.number] = target;
        Post(target, button.press, 0);
        e.Skip();
    };
    widget->Bind(button.down, pressed);
    widget->Bind(button.doubleDown, pressed);
    widget->Bind(button.up, [=, this](wxMouseEvent& e) {
        if (const auto press = pressedOn_.find(button.number); press != pressedOn_.end() && press->second == target)
            Post(target, button.release, 0);
        e.Skip();
    });
}

namespace {

// A widget for a control as its state describes it; none for a picture place.
wxWindow* NewWidget(wxPanel* panel, const WindowState& c, const wxPoint& pos, const wxSize& size) {
    const wxString text = ToWx(c.text);
    switch (c.kind) {
    case ControlKind::Static: {
        const long align = (c.style & SS_CENTER) ? wxALIGN_CENTRE_HORIZONTAL : (c.style & SS_RIGHT) ? wxALIGN_RIGHT : wxALIGN_LEFT;
        return new wxStaticText(panel, wxID_ANY, text, pos, size, align | wxST_NO_AUTORESIZE);
    }
    case ControlKind::Icon:
        return new wxStaticBitmap(panel, wxID_ANY, c.image ? ToWxBitmap(c.image, kPictureTransparent) : wxBitmap(1, 1), pos);
    case ControlKind::Picture: return nullptr;  // a place only: pictures are drawn over it
    case ControlKind::Button:
        // A button given a picture is a real picture button: a text button cannot show one.
        if (c.image) return new wxBitmapButton(panel, wxID_ANY, ToWxBitmap(c.image, kPictureTransparent), pos, size, wxBU_EXACTFIT);
        return new wxButton(panel, wxID_ANY, text, pos, size, wxBU_EXACTFIT);
    case ControlKind::CheckBox:
        return new wxCheckBox(panel, wxID_ANY, text, pos, size, (c.style & BS_LEFTTEXT) ? wxALIGN_RIGHT : 0);
    case ControlKind::RadioButton:
        // Native groups follow the template's groups; the layer still decides which is checked.
        return new wxRadioButton(panel, wxID_ANY, text, pos, size, (c.style & WS_GROUP) ? wxRB_GROUP : 0);
    case ControlKind::GroupBox: return new wxStaticBox(panel, wxID_ANY, text, pos, size);
    case ControlKind::Edit: {
        const long style = ((c.style & ES_READONLY) ? wxTE_READONLY : 0) | ((c.style & ES_PASSWORD) ? wxTE_PASSWORD : 0);
        auto* edit = new wxTextCtrl(panel, wxID_ANY, text, pos, size, style);
        if (c.style & ES_NUMBER) edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
        return edit;
    }
    case ControlKind::DropDownList: return new wxChoice(panel, wxID_ANY, pos, wxSize(size.x, -1));
    case ControlKind::Progress: return new wxGauge(panel, wxID_ANY, 100, pos, size);
    }
    return nullptr;
}

}  // namespace

DialogUnits WxBackend::UnitsOf(const DialogTemplate& dialog) {
    wxPanel* panel = DialogPanel(probe_, wxDefaultSize);
    panel->SetFont(DialogFont(*panel, dialog.pointSize, dialog.font));
    wxClientDC dc(panel);
    dc.SetFont(panel->GetFont());
    const wxSize alphabet = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const DialogUnits font{alphabet.x / 52.0 / 4, dc.GetCharHeight() / 8.0};
    DialogUnits units = font;
    for (const ControlTemplate& c : dialog.controls) {
        WindowState state;
        state.kind = c.kind;
        state.text = c.text;
        state.style = c.style;
        wxWindow* widget = NewWidget(panel, state, wxDefaultPosition, wxDefaultSize);
        if (!widget) continue;
        // A label needs its text; the other widgets their natural size.
        wxSize natural = c.kind == ControlKind::Static ? dc.GetTextExtent(ToWx(c.text)) : widget->GetBestSize();
        if (c.kind == ControlKind::Edit || c.kind == ControlKind::DropDownList) natural.y = NaturalHeight(*widget);
        widget->Destroy();
        const int height = c.kind == ControlKind::DropDownList ? kClosedListUnits : c.cy;
        if (height > 0 && c.kind != ControlKind::GroupBox) units.y = std::max(units.y, natural.y / static_cast<double>(height));
        if (NaturalWidthCounts(c.kind) && !c.text.empty() && c.cx > 0)
            units.x = std::max(units.x, (natural.x + 1) / static_cast<double>(c.cx));
    }
    panel->Destroy();
    units.x = std::min(units.x, font.x * kMostGrowth);
    units.y = std::min(units.y, font.y * kMostGrowth);
    return units;
}

wxWindow* WxBackend::CreateWidget(HWND child, HWND dialog, wxPanel* panel) {
    const WindowState* c = GetWindowState(child);
    wxWindow* widget = NewWidget(panel, *c, Position(c->rect), Size(c->rect));
    if (!widget) return nullptr;
    BindInput(child, dialog, widget);
    // What the user does with a control reaches the program as the clicks it is made of; the
    // control shows the layer's state, which the program's answer decides.
    const auto click = [=, this] {
        Post(child, WM_LBUTTONDOWN, 0);
        Post(child, WM_LBUTTONUP, 0);
    };
    if (auto* button = dynamic_cast<wxButton*>(widget)) {
        button->Bind(wxEVT_BUTTON, [=](wxCommandEvent&) { click(); });
    } else if (auto* box = dynamic_cast<wxCheckBox*>(widget)) {
        box->Bind(wxEVT_CHECKBOX, [=](wxCommandEvent&) {
            box->SetValue(GetWindowState(child)->check == BST_CHECKED);
            click();
        });
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(widget)) {
        radio->Bind(wxEVT_RADIOBUTTON, [=, this](wxCommandEvent&) {
            Syncing from(syncing_);
            for (HWND other : GetWindowState(dialog)->children)
                if (GetWindowState(other)->kind == ControlKind::RadioButton && GetWindowState(other)->check == BST_CHECKED)
                    static_cast<wxRadioButton*>(widgets_[other])->SetValue(true);
            click();
        });
    } else if (auto* edit = dynamic_cast<wxTextCtrl*>(widget)) {
        g_signal_connect(edit->GetHandle(), "insert-text", G_CALLBACK(KeepTypingToLimit), &syncing_);
        edit->Bind(wxEVT_TEXT, [=, this](wxCommandEvent&) {
            if (syncing_) return;
            // The field owns the caret while the user types: the layer learns the text only.
            typing_ = child;
            UserEditedText(child, FromWx(edit->GetValue()), static_cast<int>(edit->GetInsertionPoint()));
            typing_ = nullptr;
        });
    } else if (auto* list = dynamic_cast<wxChoice*>(widget)) {
        list->Bind(wxEVT_CHOICE, [=, this](wxCommandEvent&) {
            if (!syncing_) UserSelectedItem(child, list->GetSelection());
        });
    }
    return widget;
}

void WxBackend::ReplaceWidget(HWND control, wxWindow* replacement) {
    wxWindow* old = widgets_[control];
    replacement->MoveAfterInTabOrder(old);
    widgets_[control] = replacement;
    old->Destroy();
    Update(control);
}

const wxBitmap& WxBackend::Picture(HBITMAP bitmap, COLORREF transparent) {
    std::unique_ptr<wxBitmap>& converted = pictures_[{bitmap, transparent}];
    if (!converted) converted = std::make_unique<wxBitmap>(ToWxBitmap(bitmap, transparent));
    return *converted;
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
    // A window of a class with an icon shows it where the desktop names the window: its title bar,
    // task bar and window switcher.
    if (s->image) {
        wxIcon icon;
        icon.CopyFromBitmap(Picture(s->image, kPictureTransparent));
        mirror->frame->SetIcon(icon);
    }
    mirror->panel = DialogPanel(mirror->frame, Size(s->client));
    PaintFace(*mirror->panel);
    mirror->panel->SetFont(DialogFont(*mirror->panel, s->pointSize, s->font));
    wxFrame* frame = mirror->frame;
    wxPanel* panel = mirror->panel;
    Mirror* shown = mirror.get();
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
        if (passingSystemKey_) return e.Skip();
        const WPARAM key = KeyCode(e.GetKeyCode());
        const HWND focus = GetFocus();
        const WindowState* f = focus ? GetWindowState(focus) : nullptr;
        // F10 and keys pressed with Alt (without Ctrl) are system keys: they open the menu bar
        // unless the program takes them itself.
        const bool system = key == VK_F10 || (e.AltDown() && !e.ControlDown());
        Post(focus && f ? focus : dialog, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key);
        // Editing keys stay with an edit field; the loops act on the rest.
        if (f && !f->topLevel && (f->kind == ControlKind::Edit || f->kind == ControlKind::DropDownList) && !LoopKey(key))
            e.Skip();
        else if (system)
            systemKey_ = std::make_unique<HeldKey>(dialog, key, HeldEvent(gtk_get_current_event(), gdk_event_free));
    });
    panel->Bind(wxEVT_PAINT, [=, this](wxPaintEvent&) {
        shown->painted = true;
        wxPaintDC dc(panel);
        for (const DrawOp& op : GetWindowState(dialog)->drawing) {
            if (op.bitmap) {
                dc.DrawBitmap(Picture(op.bitmap, op.transparent), op.rect.left, op.rect.top, true);
            } else {
                dc.SetBrush(wxBrush(Colour(BrushColour(op.fill))));
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.DrawRectangle(Position(op.rect), Size(op.rect));
            }
        }
    });

    for (HWND child : s->children) {
        dialogOf_[child] = dialog;
        if (wxWindow* widget = CreateWidget(child, dialog, panel)) {
            widgets_[child] = widget;
            Update(child);
        }
    }
    frame->Show(s->visible);
    shown->mapping = s->visible;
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
        g_object_set_data(G_OBJECT(edit->GetHandle()), kTypingLimit, GINT_TO_POINTER(c->limit));
        long from = 0, to = 0;
        edit->GetSelection(&from, &to);
        // A selection the program sets is shown; the caret of the user's typing is never pushed back.
        if (control != typing_ && (from != c->selectionStart || to != c->selectionEnd))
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
        LayOutNow(*gauge);
    } else if (auto* pictured = dynamic_cast<wxBitmapButton*>(widget)) {
        if (c->image) pictured->SetBitmapLabel(Picture(c->image, kPictureTransparent));
    } else if (auto* button = dynamic_cast<wxButton*>(widget)) {
        if (c->image) {
            ReplaceWidget(control, CreateWidget(control, dialogOf_[control], mirrors_[dialogOf_[control]]->panel));
            return;
        }
        button->SetLabel(ToWx(c->text));
    } else if (auto* picture = dynamic_cast<wxStaticBitmap*>(widget)) {
        if (c->image) picture->SetBitmap(Picture(c->image, kPictureTransparent));
    } else if (widget->GetLabel() != ToWx(c->text)) {
        widget->SetLabel(ToWx(c->text));
    }
    if (!from.WasSyncing() && GetFocus() == control && wxWindow::FindFocus() != widget) widget->SetFocus();
}

void WxBackend::Changed(HWND window) {
    if (auto m = mirrors_.find(window); m != mirrors_.end()) {
        const WindowState* s = GetWindowState(window);
        Syncing from(syncing_);
        if (GetFocus() == window) FocusClientArea(*m->second->panel);
        if (m->second->frame->GetTitle() != ToWx(s->text)) m->second->frame->SetTitle(ToWx(s->text));
        if (m->second->frame->IsShown() != s->visible) {
            m->second->frame->Show(s->visible);
            m->second->mapping = s->visible;
        }
        PaintFace(*m->second->panel);
        m->second->panel->Refresh();
        return;
    }
    Update(window);
}

template <typename Condition>
void WxBackend::ShowUntil(ShowingOnly& showing, Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + kShowPatience;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        if (!showing.TakeEvents()) x11::AwaitEvents(wxGetX11Display(), 10);
}

void WxBackend::Paint(HWND dialog) {
    auto m = mirrors_.find(dialog);
    if (m == mirrors_.end()) return;
    ShowingOnly showing;
    PaintShown(showing, *m->second);
}

void WxBackend::PaintShown(ShowingOnly& showing, Mirror& mirror) {
    GdkDisplay* display = gdk_display_get_default();
    // The server takes every change made so far: a hidden window leaves the screen here.
    gdk_display_sync(display);
    if (!mirror.frame->IsShown()) return;
    const std::uint64_t window = XWindowOf(*mirror.frame);
    // A window manager maps a new window in its own time: painted before, it would show nothing.
    if (mirror.mapping) ShowUntil(showing, [&] { return x11::Viewable(wxGetX11Display(), window); });
    mirror.mapping = false;
    if (!x11::Viewable(wxGetX11Display(), window)) return;  // iconified: nothing of it shows
    showing.TakeEvents();  // what the map exposed
    // Painted here and now, not when the toolkit's loop would come to it.
    mirror.panel->Refresh();
    mirror.panel->Update();
    gdk_display_sync(display);
}

void WxBackend::ClearAway(std::vector<MappedMeanwhile::Mapped> host) {
    // A dialog of the program that came on the screen meanwhile is none of the host's: it stays.
    std::erase_if(host, [this](const MappedMeanwhile::Mapped& window) { return HoldsADialog(window.holder); });
    // Where the host's windows lie now, or lay when they came, if they are gone already.
    std::vector<x11::Place> places;
    for (const MappedMeanwhile::Mapped& window : host)
        places.push_back(x11::PlaceOf(wxGetX11Display(), window.holder).value_or(window.place));
    ShowingOnly showing(std::move(places));
    gdk_display_sync(gdk_display_get_default());
    // Under a window manager the frame around the host's window goes once the manager has seen
    // it close; the program's windows are painted after that, or the frame's place stays stale.
    ShowUntil(showing, [&] {
        return std::ranges::none_of(host,
                                    [](const MappedMeanwhile::Mapped& w) { return x11::Viewable(wxGetX11Display(), w.holder); });
    });
    for (auto& [dialog, mirror] : mirrors_) PaintShown(showing, *mirror);
}

bool WxBackend::HoldsADialog(std::uint64_t holder) const {
    return std::ranges::any_of(mirrors_, [holder](const auto& mirror) {
        return mirror.second->frame->IsShown() && x11::HolderOf(wxGetX11Display(), XWindowOf(*mirror.second->frame)) == holder;
    });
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

namespace {

// A modal box of the host (a message box, a file dialog) stays above every dialog while it
// waits for its answer: raising a dialog that lies under it would hide it, and the program,
// waiting for the box, would look hung.
void RaiseModalBoxes() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next) {
        GtkWidget* widget = static_cast<GtkWidget*>(window->data);
        if (GTK_IS_DIALOG(widget) && gtk_window_get_modal(GTK_WINDOW(widget)) && gtk_widget_get_mapped(widget))
            gdk_window_raise(gtk_widget_get_window(widget));
    }
    g_list_free(windows);
}

}  // namespace

void WxBackend::Activated(HWND dialog) {
    auto m = mirrors_.find(dialog);
    if (m == mirrors_.end()) return;
    if (!syncing_ && m->second->frame->IsShown()) m->second->frame->Raise();
    RaiseOwned(dialog);
    RaiseModalBoxes();
}

// A dialog stays above the window that owns it, whichever of them was raised last.
void WxBackend::RaiseOwned(HWND dialog) {
    for (auto& [other, mirror] : mirrors_) {
        if (GetWindowState(other)->owner != dialog || !mirror->frame->IsShown()) continue;
        mirror->frame->Raise();
        RaiseOwned(other);
    }
}

void WxBackend::MenuChanged(HWND dialog) {
    auto m = mirrors_.find(dialog);
    if (m == mirrors_.end()) return;
    wxFrame& frame = *m->second->frame;
    const HMENU menu = GetMenu(dialog);
    // A check mark or a grayed item changes in place: a new menu bar would make GTK lay the
    // frame out afresh, and a frame of fixed size can come out shrunk and locked.
    if (wxMenuBar* bar = frame.GetMenuBar(); bar && menu && SameItems(*bar, menu)) {
        for (int i = 0; i < GetMenuItemCount(menu); ++i) ShowItemStates(*bar->GetMenu(static_cast<size_t>(i)), GetSubMenu(menu, i));
        return;
    }
    ShowMenuBar(frame, menu);
}

void WxBackend::ShowMenuBar(wxFrame& frame, HMENU menu) {
    const wxSize client = frame.GetClientSize();
    wxMenuBar* old = frame.GetMenuBar();
    if (!menu) {
        frame.SetMenuBar(nullptr);
    } else {
        auto* bar = new wxMenuBar;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char title[128];
            GetMenuString(menu, static_cast<UINT>(i), title, sizeof title, MF_BYPOSITION);
            auto popup = std::make_unique<wxMenu>();
            if (HMENU sub = GetSubMenu(menu, i)) Fill(*popup, sub);
            bar->Append(popup.release(), ToWx(title));
        }
        frame.SetMenuBar(bar);
    }
    delete old;
    frame.SetClientSize(client);
}

void WxBackend::OpenMenuBar(HWND dialog, WPARAM key) {
    if (!systemKey_ || systemKey_->dialog != dialog || systemKey_->key != key || !systemKey_->event) return;
    const std::unique_ptr<HeldKey> held = std::move(systemKey_);
    // The toolkit takes the key as if it came now: it opens the menu bar as its desktop has it
    // (F10, Alt with a marked letter), and the menu then takes the keys that follow.
    passingSystemKey_ = true;
    gtk_main_do_event(held->event.get());
    passingSystemKey_ = false;
}

wxWindow* WxBackend::ClientOf(HWND dialog) const {
    auto m = mirrors_.find(dialog);
    return m == mirrors_.end() ? nullptr : m->second->panel;
}

wxWindow* WxBackend::WidgetOf(HWND control) const {
    auto w = widgets_.find(control);
    return w == widgets_.end() ? nullptr : w->second;
}

wxImage WxBackend::Screenshot(HWND dialog) {
    using namespace std::chrono;
    auto m = mirrors_.find(dialog);
    if (m == mirrors_.end() || !m->second->frame->IsShown()) return {};
    Mirror& mirror = *m->second;
    // A window just shown is painted only once the server has mapped it: wait for the paint.
    mirror.painted = false;
    mirror.panel->Refresh();
    const auto deadline = steady_clock::now() + 5s;
    while (!mirror.painted && steady_clock::now() < deadline) loop_->DispatchTimeout(20);
    if (!mirror.painted) return {};
    const wxPoint origin = mirror.panel->GetScreenPosition();
    const wxSize size = mirror.panel->GetClientSize();
    // Read from the server on the toolkit's own connection, so that its drawing comes first.
    const x11::Pixels shot = x11::Capture(wxGetX11Display(), origin.x, origin.y, size.x, size.y);
    wxImage image(size);  // black where the area is off the screen
    for (int row = 0; row < shot.height; ++row)
        for (int column = 0; column < shot.width; ++column) {
            const std::size_t at = (static_cast<std::size_t>(row) * shot.width + column) * 3;
            image.SetRGB(shot.x - origin.x + column, shot.y - origin.y + row, shot.rgb[at], shot.rgb[at + 1], shot.rgb[at + 2]);
        }
    return image;
}

std::unique_ptr<wxMenu> WxBackend::BuildMenu(HMENU menu) {
    auto built = std::make_unique<wxMenu>();
    Fill(*built, menu);
    return built;
}

UINT WxBackend::CommandOf(int wxId) { return wxId >= kMenuBase ? static_cast<UINT>(wxId - kMenuBase) : 0; }

}  // namespace win
