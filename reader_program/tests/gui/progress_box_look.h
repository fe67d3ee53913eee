// The reader's progress box as the screen shows it while a download runs: its text, whole or
// cut, and how far its bar is filled, read back from the X server at each report the reader
// makes and once more as the box goes. Include it first: its windowing names (TRUE, FALSE)
// would meet the toolkit's macros of the same names.
#ifndef KALVEROR_TESTS_GUI_PROGRESS_BOX_LOOK_H
#define KALVEROR_TESTS_GUI_PROGRESS_BOX_LOOK_H

#include "platform/win/wx/x11_windows.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/progdlg.h>
#include <wx/regex.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "forwarding_reader.h"

// GTK last: glib's macros (TRUE, FALSE) would clash with the names above.
#include <gtk/gtk.h>

// A library reader with a look taken at every progress report it makes, after the program has
// shown it and before the reader reads on.
class WatchedReader : public ForwardingReader {
public:
    using ForwardingReader::ForwardingReader;
    bool DownloadRecords(ZKEL::ProgressCallback progress, ZKEL::RecordCallback onRecord) override
    {
        forward = progress;
        return reader_->DownloadRecords(Reported, onRecord);
    }
    static inline std::function<void()> look;

private:
    // The library's progress callback carries no context.
    static void Reported(int k)
    {
        forward(k);
        look();
    }
    static inline ZKEL::ProgressCallback forward = nullptr;
};

// What the screen showed of the progress box at one look.
struct ProgressLook {
    wxString text;
    int allocatedWidth = 0;
    int naturalWidth = 0;
    bool painted = false;   // the label's text is drawn in the box as the server shows it
    bool endDrawn = false;  // and so is the end of its text
    int barWidth = 0;
    int filled = 0;  // columns of the bar drawn in the colour of its filled part
};

// Takes a look at the reader's progress box whenever asked, once for each text it shows, and a
// last one as the box goes; a screenshot of each look goes to a folder that stays when the
// test fails.
class ProgressBoxWatch {
public:
    explicit ProgressBoxWatch(const std::string& name)
        : shots_(std::filesystem::temp_directory_path() / ("kalveror-" + name + "-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(shots_);
    }
    ~ProgressBoxWatch()
    {
        if (!testing::Test::HasFailure())
            std::filesystem::remove_all(shots_);
    }

    void Look()
    {
        if (!box_ && !Watch())
            return;
        if (looks_.empty() || looks_.back().text != label_->GetLabel())
            looks_.push_back(LookNow());
    }

    const std::vector<ProgressLook>& looks() const { return looks_; }
    const std::filesystem::path& shots() const { return shots_; }

private:
    // Finds the shown box and its message and bar, kept for the look as it goes, when the box is
    // no longer whole enough to be asked for them.
    bool Watch()
    {
        wxGenericProgressDialog* box = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* shown = dynamic_cast<wxGenericProgressDialog*>(window); shown && shown->IsShown())
                box = shown;
        if (!box)
            return false;
        label_ = nullptr;
        gauge_ = nullptr;
        for (wxWindow* child : box->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->GetLabel() == box->GetMessage())
                label_ = text;
            if (auto* bar = dynamic_cast<wxGauge*>(child))
                gauge_ = bar;
        }
        if (!label_ || !gauge_) {
            ADD_FAILURE() << "a progress box without its message or its bar";
            return false;
        }
        box_ = box;
        box_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            event.Skip();
            if (event.GetEventObject() != box_)
                return;
            looks_.push_back(LookNow());
            box_ = nullptr;
        });
        return true;
    }

    // The message as the toolkit has laid it out, and the message and the bar as the X server
    // shows them.
    ProgressLook LookNow() const
    {
        ProgressLook look;
        look.text = label_->GetLabel();
        GtkWidget* widget = label_->GetHandle();
        look.allocatedWidth = gtk_widget_get_allocated_width(widget);
        // The width GTK draws the text in: the label's own preferred width may be what it was told.
        PangoLayout* layout = gtk_widget_create_pango_layout(widget, look.text.utf8_str());
        pango_layout_get_pixel_size(layout, &look.naturalWidth, nullptr);
        g_object_unref(layout);
        GtkAllocation place, bar;
        gtk_widget_get_allocation(widget, &place);
        gtk_widget_get_allocation(gauge_->GetHandle(), &bar);

        const win::x11::Pixels shot =
            win::x11::CaptureWindow(wxGetX11Display(), win::x11::WindowOf(box_->GetHandle()));
        const wxRect area(place.x, place.y, place.width, place.height);
        look.painted = HasText(shot, area, place.x, place.x + look.naturalWidth);
        look.endDrawn = HasText(shot, area, place.x + look.naturalWidth * 85 / 100, place.x + look.naturalWidth);
        look.barWidth = bar.width;
        for (int x = bar.x; x < bar.x + bar.width; ++x)
            look.filled += Coloured(shot, x, bar.y + bar.height / 2);
        if (!shot.rgb.empty()) {
            wxImage image(shot.width, shot.height);
            std::copy(shot.rgb.begin(), shot.rgb.end(), image.GetData());
            image.SaveFile((shots_ / ("look-" + std::to_string(looks_.size()) + ".png")).string(), wxBITMAP_TYPE_PNG);
        }
        return look;
    }

    static const std::uint8_t* Pixel(const win::x11::Pixels& shot, int x, int y)
    {
        if (x < 0 || y < 0 || x >= shot.width || y >= shot.height)
            return nullptr;
        return &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
    }

    // Dark pixels, as text is drawn, in the columns from left to right of the rows of the area.
    static bool HasText(const win::x11::Pixels& shot, const wxRect& area, int left, int right)
    {
        for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
            for (int x = left; x < right; ++x)
                if (const std::uint8_t* pixel = Pixel(shot, x, y); pixel && pixel[0] + pixel[1] + pixel[2] < 3 * 100)
                    return true;
        return false;
    }

    // The bar's filled part is drawn in the theme's colour, its trough in greys.
    static bool Coloured(const win::x11::Pixels& shot, int x, int y)
    {
        const std::uint8_t* pixel = Pixel(shot, x, y);
        return pixel && *std::max_element(pixel, pixel + 3) - *std::min_element(pixel, pixel + 3) > 60;
    }

    std::filesystem::path shots_;
    std::vector<ProgressLook> looks_;
    wxWindow* box_ = nullptr;
    wxStaticText* label_ = nullptr;
    wxGauge* gauge_ = nullptr;
};

// Every look of a download of count records showed a text of that download, whole, beside a
// bar as far as the text says: record k of count at k - 1 of count, the box's first text at 0.
inline void ExpectEachLookWholeAndInStep(const ProgressBoxWatch& watch, int count)
{
    const wxRegEx reported("^Downloaded record ([0-9]+) of ([0-9]+)$");
    for (std::size_t n = 0; n < watch.looks().size(); ++n) {
        const ProgressLook& look = watch.looks()[n];
        SCOPED_TRACE(testing::Message() << "look " << n << " \"" << look.text << "\", " << look.allocatedWidth
                                        << " of " << look.naturalWidth << " pixels, bar " << look.filled << " of "
                                        << look.barWidth << ", screenshots in " << watch.shots());
        int value = 0;
        if (reported.Matches(look.text)) {
            EXPECT_EQ(reported.GetMatch(look.text, 2), wxString::Format("%d", count));
            value = std::max(wxAtoi(reported.GetMatch(look.text, 1)) - 1, 0);
        } else {
            EXPECT_EQ(look.text, "Downloading Records");
        }
        EXPECT_GE(look.allocatedWidth, look.naturalWidth);
        EXPECT_TRUE(look.painted) << "a blank box";
        EXPECT_TRUE(look.endDrawn) << "a cut text";
        // Within what the theme rounds: the end of the filled part, and its least width.
        EXPECT_NEAR(look.filled, look.barWidth * value / count, 3) << "a bar at another value than its text";
    }
}

#endif
