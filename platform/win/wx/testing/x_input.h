// Input as a person gives it: synthesized X events (XTest, through xdotool) at the
// places the screen shows, and steps that wait for what the screen shows next. Nothing here
// hands a widget its input directly: the X server delivers every key and click.
#ifndef KALV_WIN_WX_TESTING_X_INPUT_H
#define KALV_WIN_WX_TESTING_X_INPUT_H

// The layer's names first: GTK's TRUE and FALSE macros would meet its constants of those names.
#include "platform/process/process.h"
#include "platform/win/backend.h"
#include "platform/win/wx/testing/window_manager.h"
#include "platform/win/wx/wx_backend.h"
#include "platform/win/wx/x11_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include <wx/utils.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/window.h>

// Where a point of a widget, given from the widget's top left corner, lies on the screen.
inline wxPoint OnTheScreenAt(GtkWidget* widget, int x, int y)
{
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int inTop = 0, downTop = 0, originX = 0, originY = 0;
    gtk_widget_translate_coordinates(widget, top, x, y, &inTop, &downTop);
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    return {originX + inTop, originY + downTop};
}

// The middle of a widget on the screen.
inline wxPoint ScreenCentre(GtkWidget* widget)
{
    return OnTheScreenAt(widget, gtk_widget_get_allocated_width(widget) / 2, gtk_widget_get_allocated_height(widget) / 2);
}

inline wxPoint ScreenCentre(const wxWindow& widget)
{
    const wxRect place = widget.GetScreenRect();
    return {place.x + place.width / 2, place.y + place.height / 2};
}

// xdotool started: its keys and clicks go to the X server as a person's would, and the toolkit
// takes them from there in its own time.
inline platform::Process StartXdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    int error = 0;
    const platform::Process process = platform::StartProcess(command, {}, &error);
    EXPECT_EQ(error, 0) << "xdotool cannot run: scripts/install-deps installs it";
    return process;
}

// xdotool, run to its end while the program waits: what it does reaches the program afterwards.
inline void Xdotool(const std::vector<std::string>& arguments)
{
    platform::Process process = StartXdotool(arguments);
    while (platform::IsRunning(process))
        wxMilliSleep(5);
}

inline void ClickAt(const wxPoint& place)
{
    // A GTK button takes a click only once it has seen the pointer come in.
    Xdotool({"mousemove", std::to_string(place.x), std::to_string(place.y), "sleep", "0.2", "click", "1"});
}

// A click on the middle of a control of a dialog, as the screen shows it.
inline void ClickControl(const win::WxBackend& backend, win::HWND dialog, int id)
{
    ClickAt(ScreenCentre(*backend.WidgetOf(win::GetDlgItem(dialog, id))));
}

inline void TypeText(const std::string& text) { Xdotool({"type", "--delay", "20", "--", text}); }

// A key by its X name ("F1", "Return").
inline void PressKey(const std::string& key) { Xdotool({"key", key}); }

inline std::string ControlText(win::HWND dialog, int id)
{
    char text[256] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// The first mapped widget under root (itself included) that the test accepts.
inline GtkWidget* FindShown(GtkWidget* root, const std::function<bool(GtkWidget*)>& test)
{
    if (!gtk_widget_get_mapped(root))
        return nullptr;
    if (test(root))
        return root;
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(root)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(root));
        for (GList* child = children; child && !found; child = child->next)
            found = FindShown(static_cast<GtkWidget*>(child->data), test);
        g_list_free(children);
    }
    return found;
}

// Whether the X server shows the top-level window. The toolkit counts a window mapped as soon as
// it has asked for it; a window manager places and maps it in its own time, and a click made
// before then lands on whatever lay at the place.
inline bool OnTheScreen(GtkWidget* topLevel)
{
    return gtk_widget_get_mapped(topLevel) && win::x11::Viewable(wxGetX11Display(), win::x11::WindowOf(topLevel));
}

// Whether a dialog of the program is on the screen.
inline bool OnTheScreen(const win::WxBackend& backend, win::HWND dialog)
{
    wxWindow* client = dialog && win::IsWindowVisible(dialog) ? backend.ClientOf(dialog) : nullptr;
    return client && OnTheScreen(static_cast<GtkWidget*>(wxGetTopLevelParent(client)->GetHandle()));
}

// The first widget, in any of the program's top-level windows that the toolkit has mapped, that
// the test accepts; only in those that the screen shows already when asked.
inline GtkWidget* FindInWindows(const std::function<bool(GtkWidget*)>& test, bool onTheScreenOnly)
{
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* window = windows; window && !found; window = window->next)
        if (!onTheScreenOnly || OnTheScreen(static_cast<GtkWidget*>(window->data)))
            found = FindShown(static_cast<GtkWidget*>(window->data), test);
    g_list_free(windows);
    return found;
}

// The first widget on the screen, in any of the program's top-level windows, that the test accepts.
inline GtkWidget* FindShownAnywhere(const std::function<bool(GtkWidget*)>& test) { return FindInWindows(test, true); }

// A menu item by its text, in the menu bar, an open menu or a popup; when asked, only one that
// the screen shows already.
inline GtkWidget* OpenMenuItem(const std::string& label, bool onTheScreenOnly)
{
    return FindInWindows(
        [&label](GtkWidget* widget) {
            if (!GTK_IS_MENU_ITEM(widget))
                return false;
            const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
            return text && label == text;
        },
        onTheScreenOnly);
}

// A menu item on the screen by its text.
inline GtkWidget* ShownMenuItem(const std::string& label) { return OpenMenuItem(label, true); }

inline bool IsMessageBox(GtkWidget* widget) { return GTK_IS_MESSAGE_DIALOG(widget); }

// The message box on the screen, null when none is.
inline GtkWidget* ShownMessageBox() { return FindShownAnywhere(IsMessageBox); }

// The message box the program has open, whether or not the screen shows it yet: one that is
// about to come is not gone.
inline GtkWidget* OpenMessageBox() { return FindInWindows(IsMessageBox, false); }

// A button of a message box by its text, mnemonic marks aside; null when it has none.
inline GtkWidget* MessageBoxButton(GtkWidget* box, const std::string& text)
{
    return FindShown(box, [&text](GtkWidget* widget) {
        if (!GTK_IS_BUTTON(widget) || !gtk_button_get_label(GTK_BUTTON(widget)))
            return false;
        std::string label = gtk_button_get_label(GTK_BUTTON(widget));
        std::erase(label, '_');
        return label == text;
    });
}

inline std::string MessageBoxText(GtkWidget* box)
{
    gchar* text = nullptr;
    g_object_get(box, "text", &text, nullptr);
    const std::string result = text ? text : "";
    g_free(text);
    return result;
}

// The X window that shows a dialog of the program.
inline std::uint64_t XWindowOf(const win::WxBackend& backend, win::HWND dialog)
{
    wxWindow* frame = wxGetTopLevelParent(backend.ClientOf(dialog));
    return win::x11::WindowOf(static_cast<GtkWidget*>(frame->GetHandle()));
}

// Steps run one after another from a toolkit timer, so that they run inside whichever loop
// waits: the program's, a dialog's, a message box's or a popup menu's. A step answers whether
// it is done; one that is not done within half a minute fails the test (a loaded machine is
// slow, not wrong) and ends the test program, whatever box of the program stands open.
class XSteps : public wxTimer {
public:
    using Step = std::function<bool()>;
    static constexpr std::chrono::seconds StepPatience{30};

    void Run(std::vector<Step> steps)
    {
        steps_ = std::move(steps);
        deadline_ = std::chrono::steady_clock::now() + StepPatience;
        Start(100);
    }
    bool Done() const { return steps_.empty(); }

    void Notify() override
    {
        // The input of a step can run the toolkit's loop, and this timer with it.
        if (running_ || steps_.empty())
            return;
        running_ = true;
        const bool done = steps_.front()();
        running_ = false;
        if (done) {
            steps_.erase(steps_.begin());
            ++passed_;
            deadline_ = std::chrono::steady_clock::now() + StepPatience;
        } else if (std::chrono::steady_clock::now() > deadline_) {
            EndFailedTestProgram("step " + std::to_string(passed_ + 1) + " did not come about");
        }
        if (steps_.empty())
            Stop();
    }

private:
    std::vector<Step> steps_;
    std::chrono::steady_clock::time_point deadline_;
    bool running_ = false;
    int passed_ = 0;
};

// A step that does what it is given and is done.
inline XSteps::Step Do(std::function<void()> action)
{
    return [action] {
        action();
        return true;
    };
}

#endif
