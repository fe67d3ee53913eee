#include "progress_box.h"

#include <chrono>
#include <functional>

#include <gtk/gtk.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

// Xlib last: its macros (None, Status, ...) would meet the names above.
#include <gdk/gdkx.h>

namespace {

// A display that never shows the box as asked must not hold the download for longer than this.
constexpr auto DisplayWaitLimit = std::chrono::seconds(2);
constexpr int DisplayPollMs = 5;

// The label that shows the box's message: its text child holding the message.
wxStaticText* MessageLabel(wxProgressDialog& box)
{
    for (wxWindow* child : box.GetChildren()) {
        auto* label = dynamic_cast<wxStaticText*>(child);
        if (label != nullptr && label->GetLabel() == box.GetMessage())
            return label;
    }
    return nullptr;
}

// The message takes the box's whole width, as wide as the bar at least, and keeps it whatever
// text it is given.
void SpreadMessage(wxProgressDialog& box, wxStaticText& label)
{
    label.SetWindowStyleFlag(label.GetWindowStyleFlag() | wxST_NO_AUTORESIZE);
    if (wxSizerItem* item = box.GetSizer()->GetItem(&label, true))
        item->SetFlag(item->GetFlag() | wxEXPAND);
    box.Layout();
}

// Moves the bar and lays it out at once in the room it has. GTK sizes the filled part of a bar
// only in a layout pass of its loop, and the box is drawn without one while the toolkit takes
// the new text and when it is painted here: the new text beside the bar as it was.
void MoveBar(wxProgressDialog& box, int value)
{
    wxGauge* bar = nullptr;
    for (wxWindow* child : box.GetChildren())
        if (!bar)
            bar = dynamic_cast<wxGauge*>(child);
    if (bar == nullptr)
        return;
    bar->SetValue(value);
    if (!gtk_widget_get_mapped(bar->GetHandle()))
        return;
    GtkAllocation room;
    gtk_widget_get_allocation(bar->GetHandle(), &room);
    gtk_widget_size_allocate(bar->GetHandle(), &room);
}

// Lets the toolkit lay the box out and draw it, with only the display's own events handled
// (no input, no timer), and puts what it drew on the screen.
void PaintNow(wxProgressDialog& box)
{
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI);
    box.Update();
}

// Whether the server shows the box: mapped, and every window holding it too (under a window
// manager its frame, which it maps after the box). Only the server knows; a box drawn before
// it shows is lost.
bool ShownByServer(wxProgressDialog& box)
{
    GdkWindow* window = gtk_widget_get_window(box.GetHandle());
    if (window == nullptr)
        return true;
    XWindowAttributes attributes;
    return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// Handles only the display's own events (no input, no timer) until the condition holds.
void AwaitDisplay(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + DisplayWaitLimit;
    while (!done() && std::chrono::steady_clock::now() < limit) {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->YieldFor(wxEVT_CATEGORY_UI);
        wxMilliSleep(DisplayPollMs);
    }
}

// Before the label takes a text wider than it is, the box grows to hold the text, and the display
// shows it grown: the text given first would be drawn cut. The width is GTK's, which the
// toolkit's own measure of a text can fall short of.
void MakeRoom(wxProgressDialog& box, wxStaticText& label, const wxString& text)
{
    PangoLayout* layout = gtk_widget_create_pango_layout(label.GetHandle(), text.utf8_str());
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    if (width <= label.GetSize().x)
        return;
    label.SetMinSize(wxSize(width, -1));
    box.Fit();
    AwaitDisplay([&] { return gtk_widget_get_allocated_width(label.GetHandle()) >= width; });
}

}  // namespace

wxProgressDialog* OpenProgressBox(wxWindow* parent, const wxString& title, int maximum)
{
    auto* box = new wxProgressDialog(title, title, maximum, parent,
                                     wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME);
    if (wxStaticText* label = MessageLabel(*box))
        SpreadMessage(*box, *label);
    AwaitDisplay([box] { return ShownByServer(*box); });
    box->Refresh();
    PaintNow(*box);
    return box;
}

void ShowInProgressBox(wxProgressDialog& box, int value, const wxString& text)
{
    if (wxStaticText* label = MessageLabel(box))
        MakeRoom(box, *label, text);
    MoveBar(box, value);
    box.Update(value, text);
    PaintNow(box);
}
