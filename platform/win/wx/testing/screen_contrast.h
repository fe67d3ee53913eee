// How well the texts of a window read, measured as a person meets them: from what the screen
// shows, read back from the X server. GTK's widgets tell where a text lies; the pixels tell its
// colours.
#ifndef KALV_WIN_WX_TESTING_SCREEN_CONTRAST_H
#define KALV_WIN_WX_TESTING_SCREEN_CONTRAST_H

#include "platform/win/wx/testing/x_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/image.h>
#include <wx/settings.h>

#include "platform/colour/contrast.h"
#include "platform/win/wx/testing/desktop_theme.h"

// What the screen shows of an area, in screen coordinates.
inline wxImage ScreenArea(const wxRect& area)
{
    const win::x11::Pixels pixels =
        win::x11::Capture(static_cast<_XDisplay*>(wxGetX11Display()), area.x, area.y, area.width, area.height);
    wxImage image(std::max(pixels.width, 1), std::max(pixels.height, 1));
    std::copy(pixels.rgb.begin(), pixels.rgb.end(), image.GetData());
    return image;
}

inline platform::Rgb PixelOf(const wxImage& image, int x, int y)
{
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// How many pixels of the image have each colour, keyed 0xRRGGBB.
inline std::unordered_map<unsigned, int> ColourCounts(const wxImage& image)
{
    std::unordered_map<unsigned, int> counts;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
        ++counts[(unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2]];
    return counts;
}

inline platform::Rgb RgbOfKey(unsigned key)
{
    return {static_cast<unsigned char>(key >> 16), static_cast<unsigned char>(key >> 8), static_cast<unsigned char>(key)};
}

// The colour most of the area shows: what anything in it is drawn on.
inline platform::Rgb Commonest(const wxImage& area)
{
    const auto counts = ColourCounts(area);
    return RgbOfKey(std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; })->first);
}

// How well what is drawn in an area reads: the contrast between its background, the commonest
// colour, and the colour that stands out from it most.
inline double Contrast(const wxImage& area)
{
    const platform::Rgb background = Commonest(area);
    double most = 1;
    for (const auto& [key, count] : ColourCounts(area))
        most = std::max(most, platform::ContrastRatio(RgbOfKey(key), background));
    return most;
}

// A text that a window shows, where the screen shows it, and how well it reads there.
struct ShownText {
    std::string text;
    wxRect place;
    double contrast = 0;
    bool selected = false;  // shown on the theme's selection colour
};

// The text shown in an area of the screen, measured.
inline ShownText Measured(const std::string& text, const wxRect& place)
{
    const wxImage shown = ScreenArea(place);
    const wxColour selection = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    return {text, place, Contrast(shown), Commonest(shown) == platform::Rgb{selection.Red(), selection.Green(), selection.Blue()}};
}

namespace screen_contrast_detail {

// Every widget under the root, itself and the widgets a widget keeps inside it included, that
// the screen can show: mapped, and with room.
inline void CollectShown(GtkWidget* root, std::vector<GtkWidget*>& shown)
{
    if (!gtk_widget_get_mapped(root) || gtk_widget_get_allocated_width(root) <= 1 ||
        gtk_widget_get_allocated_height(root) <= 1)
        return;
    shown.push_back(root);
    if (GTK_IS_CONTAINER(root))
        gtk_container_forall(
            GTK_CONTAINER(root),
            [](GtkWidget* child, gpointer list) { CollectShown(child, *static_cast<std::vector<GtkWidget*>*>(list)); },
            &shown);
}

// Where a part of a widget, given from its top left corner, lies on the screen.
inline wxRect OnTheScreen(GtkWidget* widget, const GdkRectangle& part)
{
    const wxPoint corner = OnTheScreenAt(widget, part.x, part.y);
    return {corner.x, corner.y, part.width, part.height};
}

inline wxRect WholeOf(GtkWidget* widget)
{
    return OnTheScreen(widget, {0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)});
}

// The runs of a multi-line text that show, each with its place: the stretches of a line that
// one style paints, each on its own background.
inline std::vector<std::pair<std::string, wxRect>> RunsOf(GtkTextView* view)
{
    std::vector<std::pair<std::string, wxRect>> runs;
    GtkWidget* widget = GTK_WIDGET(view);
    const int height = gtk_widget_get_allocated_height(widget);
    const auto onWidget = [view](const GtkTextIter& at) {
        GdkRectangle place;
        gtk_text_view_get_iter_location(view, &at, &place);
        gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, place.x, place.y, &place.x, &place.y);
        return place;
    };
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &start);
    while (!gtk_text_iter_is_end(&start)) {
        GtkTextIter end = start, lineEnd = start;
        if (!gtk_text_iter_ends_line(&lineEnd))
            gtk_text_iter_forward_to_line_end(&lineEnd);
        gtk_text_iter_forward_to_tag_toggle(&end, nullptr);
        if (gtk_text_iter_compare(&end, &lineEnd) > 0)
            end = lineEnd;
        gchar* text = gtk_text_iter_get_text(&start, &end);
        const GdkRectangle from = onWidget(start), to = onWidget(end);
        // A run that wraps reaches the right edge on its first line.
        const int right = to.y == from.y ? to.x : gtk_widget_get_allocated_width(widget);
        if (g_strstrip(text)[0] && from.y >= 0 && from.y + from.height <= height)
            runs.emplace_back(text, OnTheScreen(widget, {from.x, from.y, right - from.x, from.height}));
        g_free(text);
        start = end;
        if (gtk_text_iter_equal(&start, &lineEnd))
            gtk_text_iter_forward_line(&start);
    }
    return runs;
}

}  // namespace screen_contrast_detail

// Every text the window shows, found through its GTK widgets and measured from the screen: the
// labels (static texts; the captions of buttons, check boxes, radio buttons, group boxes and menus;
// the texts of message boxes), what edit fields and drop-down lists show, and each run of a
// multi-line text in one style. Disabled controls are passed over: their text is meant to stand
// back.
inline std::vector<ShownText> TextsOnScreen(GtkWidget* topLevel)
{
    using namespace screen_contrast_detail;
    std::vector<GtkWidget*> widgets;
    CollectShown(topLevel, widgets);
    std::vector<std::pair<std::string, wxRect>> places;
    for (GtkWidget* widget : widgets) {
        if (!gtk_widget_is_sensitive(widget))
            continue;
        if (GTK_IS_LABEL(widget) && *gtk_label_get_text(GTK_LABEL(widget))) {
            places.emplace_back(gtk_label_get_text(GTK_LABEL(widget)), WholeOf(widget));
        } else if (GTK_IS_ENTRY(widget) && *gtk_entry_get_text(GTK_ENTRY(widget))) {
            GdkRectangle area;
            gtk_entry_get_text_area(GTK_ENTRY(widget), &area);
            places.emplace_back(gtk_entry_get_text(GTK_ENTRY(widget)), OnTheScreen(widget, area));
        } else if (GTK_IS_CELL_VIEW(widget)) {
            places.emplace_back("(the choice of a drop-down list)", WholeOf(widget));
        } else if (GTK_IS_TEXT_VIEW(widget)) {
            const auto runs = RunsOf(GTK_TEXT_VIEW(widget));
            places.insert(places.end(), runs.begin(), runs.end());
        }
    }
    std::vector<ShownText> texts;
    for (const auto& [text, place] : places)
        texts.push_back(Measured(text, place));
    return texts;
}

// Whether GTK has drawn the window whole since this was made: styled afresh and painted, in a
// frame of its own that this asks for.
class DrawnAgain {
public:
    explicit DrawnAgain(GtkWidget* topLevel) : clock_(gtk_widget_get_frame_clock(topLevel))
    {
        handler_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer done) {
                                        *static_cast<bool*>(done) = true;
                                    }),
                                    &done_);
        gtk_widget_queue_draw(topLevel);
    }
    ~DrawnAgain() { g_signal_handler_disconnect(clock_, handler_); }
    DrawnAgain(const DrawnAgain&) = delete;
    DrawnAgain& operator=(const DrawnAgain&) = delete;
    bool operator()() const { return done_; }

private:
    GdkFrameClock* clock_;
    gulong handler_ = 0;
    bool done_ = false;
};

// The themes a window is measured in: the one the program starts with, then, as the desktop
// switches them while the program runs, a dark one, one of high contrast, and the light one again.
// A program started with GTK_THEME keeps that theme whatever the desktop says: it is measured in it.
inline std::vector<std::string> ThemesToWalk()
{
    if (const char* fixed = std::getenv("GTK_THEME"); fixed && *fixed)
        return {fixed};
    return {DesktopTheme::kLight, "Adwaita-dark", "HighContrastInverse", DesktopTheme::kLight};
}

// Steps that show a window of the program in every theme of the walk and measure it in each, once
// the screen shows it drawn in that theme; measure is given the theme's name.
inline std::vector<XSteps::Step> InEveryTheme(DesktopTheme& desktop, std::function<GtkWidget*()> window,
                                              std::function<void(const std::string&)> measure)
{
    std::vector<XSteps::Step> steps;
    auto drawn = std::make_shared<std::unique_ptr<DrawnAgain>>();
    const std::vector<std::string> themes = ThemesToWalk();
    for (std::size_t i = 0; i < themes.size(); ++i) {
        const std::string theme = themes[i];
        if (i > 0)
            steps.push_back(Do([&desktop, theme] { desktop.Choose(theme); }));
        steps.push_back([&desktop, i] { return i == 0 || desktop.Taken(); });
        steps.push_back(Do([drawn, window] { *drawn = std::make_unique<DrawnAgain>(window()); }));
        steps.push_back([drawn] { return (**drawn)(); });
        steps.push_back(Do([drawn, measure, theme] {
            drawn->reset();
            measure(theme);
        }));
    }
    return steps;
}

// The texts that read at less than the guidelines ask, each with its ratio, for a test's message.
// A selected item shows in the theme's own selection colours, as every program of the theme shows
// it (Adwaita's white on blue reads at 3.8:1): the theme answers for those.
inline std::vector<std::string> Unreadable(const std::vector<ShownText>& texts)
{
    std::vector<std::string> faint;
    for (const ShownText& text : texts)
        if (!text.selected && text.contrast < platform::kReadableContrast) {
            char ratio[16];
            std::snprintf(ratio, sizeof ratio, "%.2f:1", text.contrast);
            faint.push_back("\"" + text.text + "\" reads at " + ratio);
        }
    return faint;
}

#endif
