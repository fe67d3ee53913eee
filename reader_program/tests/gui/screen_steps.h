// The reader program walked as a person walks it: real X input at the places the screen shows,
// and what the screen shows read back from the X server.
#ifndef KALVEROR_TESTS_GUI_SCREEN_STEPS_H
#define KALVEROR_TESTS_GUI_SCREEN_STEPS_H

// First: its windowing names (TRUE, FALSE) would meet the toolkit's macros of the same names.
#include "platform/win/wx/x11_windows.h"

#include <algorithm>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include "platform/win/wx/testing/screen_contrast.h"
#include "platform/win/wx/testing/x_input.h"

// Runs the steps to their end in an event loop as the program's own: each runs in whichever loop
// waits then, this one or a box's, and the loop ends with the last, once back in it.
inline void Walk(std::vector<XSteps::Step> steps)
{
    wxGUIEventLoop loop;
    steps.push_back([&loop] {
        if (wxEventLoopBase::GetActive() != &loop)
            return false;
        loop.ScheduleExit();
        return true;
    });
    XSteps stepper;
    stepper.Run(std::move(steps));
    loop.Run();
}

inline GtkWidget* TopLevelOf(const wxWindow& window)
{
    return static_cast<GtkWidget*>(wxGetTopLevelParent(const_cast<wxWindow*>(&window))->GetHandle());
}

// A click on the middle of a control, once the screen shows its window.
inline XSteps::Step ClickOnScreen(std::function<wxWindow*()> control)
{
    return [control] {
        wxWindow* shown = control();
        if (!shown || !OnTheScreen(TopLevelOf(*shown)))
            return false;
        ClickAt(ScreenCentre(*shown));
        return true;
    };
}

// The dialog of the class that the screen shows, null when none is.
template <class Dialog>
Dialog* ShownDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<Dialog*>(window); dialog && dialog->IsShown() && OnTheScreen(TopLevelOf(*dialog)))
            return dialog;
    return nullptr;
}

// A control of the dialog of the class that the screen shows, once it does.
template <class Dialog>
std::function<wxWindow*()> ControlOf(int id)
{
    return [id]() -> wxWindow* {
        Dialog* dialog = ShownDialog<Dialog>();
        return dialog ? dialog->FindWindow(id) : nullptr;
    };
}

inline _XDisplay* XDisplay() { return static_cast<_XDisplay*>(wxGetX11Display()); }

// Where the screen shows a top-level window, with the frame a window manager puts around it.
inline win::x11::Place PlaceOnScreen(GtkWidget* topLevel)
{
    const std::uint64_t holder = win::x11::HolderOf(XDisplay(), win::x11::WindowOf(topLevel));
    return win::x11::PlaceOf(XDisplay(), holder).value_or(win::x11::Place{});
}

// Whether an area shows one colour alone: nothing is drawn in it.
inline bool Blank(const wxImage& image)
{
    const unsigned char* pixels = image.GetData();
    const std::size_t count = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
    for (std::size_t i = 1; i < count; ++i)
        if (!std::equal(pixels, pixels + 3, pixels + i * 3))
            return false;
    return true;
}

// Whether GTK has drawn the top-level window since this was first asked about it (the first ask
// asks for a drawing). Until a window is first drawn, the screen shows in its place whatever lay
// there before.
inline bool DrawnSinceFirstAsked(GtkWidget* topLevel)
{
    static const char drawn[] = "kalveror-test-drawn";
    GObject* window = G_OBJECT(topLevel);
    if (!g_object_get_data(window, drawn)) {
        g_object_set_data(window, drawn, GINT_TO_POINTER(1));
        const auto mark = +[](GtkWidget* widget, cairo_t*, gpointer) -> gboolean {
            g_object_set_data(G_OBJECT(widget), drawn, GINT_TO_POINTER(2));
            return FALSE;
        };
        g_signal_connect_after(topLevel, "draw", G_CALLBACK(mark), nullptr);
        gtk_widget_queue_draw(topLevel);
    }
    return GPOINTER_TO_INT(g_object_get_data(window, drawn)) == 2;
}

// What the screen shows of a top-level window and its frame, saved as a PNG file to look at.
inline void SaveScreenshot(GtkWidget* topLevel, const std::string& file)
{
    const win::x11::Place place = PlaceOnScreen(topLevel);
    wxLogNull quiet;  // the test's own file: a box of the toolkit's would stand in the walk's way
    EXPECT_TRUE(ScreenArea({place.x, place.y, place.width, place.height}).SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
}

#endif
