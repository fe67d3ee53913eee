#include "progress_box.h"

#include <chrono>

#include <gtk/gtk.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/utils.h>

// Xlib last: its macros (None, Status, ...) would meet the names above.
#include <gdk/gdkx.h>

namespace {

// A display that never shows the box must not hold the download for longer than this.
constexpr auto MapWaitLimit = std::chrono::seconds(2);
constexpr int MapPollMs = 5;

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

// Lays the box out with the label as wide as GTK draws the text it holds (the toolkit's own
// measure of a text can fall short of it), and keeps that width for the texts that follow.
void KeepWidthOfText(wxProgressDialog& box, wxStaticText& label)
{
    int natural = 0;
    gtk_widget_get_preferred_width(label.GetHandle(), nullptr, &natural);
    label.SetWindowStyleFlag(label.GetWindowStyleFlag() | wxST_NO_AUTORESIZE);
    label.SetMinSize(wxSize(natural, -1));
    box.Fit();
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
    if (window == nullptr || !GDK_IS_X11_WINDOW(window))
        return true;
    XWindowAttributes attributes;
    return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// Waits until the server shows the box, handling only the display's own events meanwhile.
void AwaitShown(wxProgressDialog& box)
{
    const auto limit = std::chrono::steady_clock::now() + MapWaitLimit;
    while (!ShownByServer(box) && std::chrono::steady_clock::now() < limit) {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->YieldFor(wxEVT_CATEGORY_UI);
        wxMilliSleep(MapPollMs);
    }
}

}  // namespace

wxProgressDialog* OpenProgressBox(wxWindow* parent, const wxString& title, int maximum, const wxString& widestText)
{
    // Laid out around the widest text, the label keeps that width for every text after it.
    auto* box = new wxProgressDialog(title, widestText, maximum, parent,
                                     wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME);
    if (wxStaticText* label = MessageLabel(*box))
        KeepWidthOfText(*box, *label);
    box->Update(0, title);
    AwaitShown(*box);
    box->Refresh();
    PaintNow(*box);
    return box;
}

void ShowInProgressBox(wxProgressDialog& box, int value, const wxString& text)
{
    MoveBar(box, value);
    box.Update(value, text);
    PaintNow(box);
}
