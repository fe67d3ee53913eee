// The reader program's windows in the desktop's theme, whichever it is: light, dark or of high
// contrast, and switched while the program runs, as a desktop switches it. Measured from the
// screen, every text reads at 4.5:1 or more against what it is drawn on.
#include "screen_steps.h"

#include "platform/win/wx/testing/screen_contrast.h"

#include <gmock/gmock.h>

#include <functional>
#include <map>

#include "../fakes.h"
#include "grace_dialog.h"
#include "gui_fixture.h"
#include "multisave_dialog.h"
#include "port_config_dialog.h"

namespace {

using testing::IsEmpty;

// What is wrong with the readability of a window, by theme.
using Faults = std::map<std::string, std::vector<std::string>>;

// The texts a wx control draws itself, which GTK does not know of: the rows and the header of a
// list, the items of a tree. Each with its place on the screen.
using DrawnTexts = std::function<std::vector<std::pair<std::string, wxRect>>()>;

std::vector<std::pair<std::string, wxRect>> ListTexts(wxListView& list)
{
    std::vector<std::pair<std::string, wxRect>> texts;
    wxRect first;
    list.GetItemRect(0, first);
    const wxRect whole = list.GetScreenRect();
    texts.emplace_back("the list's header", wxRect(whole.x, whole.y, whole.width, list.ClientToScreen(first.GetTopLeft()).y - whole.y));
    for (long row = 0; row < list.GetItemCount(); ++row) {
        wxRect place;
        list.GetItemRect(row, place);
        // Inside the row: the focus frame of the row below may reach its edge.
        texts.emplace_back("row " + std::to_string(row + 1), wxRect(list.ClientToScreen(place.GetTopLeft()), place.GetSize()).Deflate(0, 2));
    }
    return texts;
}

std::vector<std::pair<std::string, wxRect>> TreeTexts(wxTreeCtrl& tree)
{
    std::vector<std::pair<std::string, wxRect>> texts;
    std::vector<wxTreeItemId> items{tree.GetRootItem()};
    for (std::size_t i = 0; i < items.size(); ++i) {
        wxRect place;
        if (tree.GetBoundingRect(items[i], place, true))
            texts.emplace_back(tree.GetItemText(items[i]).utf8_string(), wxRect(tree.ClientToScreen(place.GetTopLeft()), place.GetSize()));
        wxTreeItemIdValue cookie;
        for (auto child = tree.GetFirstChild(items[i], cookie); child.IsOk(); child = tree.GetNextChild(items[i], cookie))
            items.push_back(child);
    }
    return texts;
}

template <class Control>
Control* ChildOf(wxWindow& window)
{
    for (wxWindow* child : window.GetChildren())
        if (auto* control = dynamic_cast<Control*>(child))
            return control;
    return nullptr;
}

void Measure(GtkWidget* topLevel, const DrawnTexts& drawn, const std::string& theme, Faults& faults)
{
    std::vector<ShownText> texts = TextsOnScreen(topLevel);
    if (texts.empty())
        faults[theme].push_back("no text found");
    if (drawn)
        for (const auto& [text, place] : drawn())
            texts.push_back(Measured(text, place));
    for (const std::string& faint : Unreadable(texts))
        faults[theme].push_back(faint);
}

// One window of the program: the steps that open it once the main window shows, the window,
// the texts that wx draws in it, and the steps that close it.
struct Window {
    std::string name;
    std::vector<XSteps::Step> open;
    std::function<GtkWidget*()> topLevel;
    DrawnTexts drawn;
    std::vector<XSteps::Step> close;
};

// A reader drive with two records, the second one alarmed.
fake::World TwoRecordsOnADrive()
{
    fake::World world;
    world.drives = {"/media/r/"};
    world.readerAt = {"/media/r/"};
    world.records.resize(2);
    world.records[0].comments[0] = "Cold store 1", world.records[0].comments[1] = "Shelf 3";
    world.records[1].serial = "0000000ABCDEF22", world.records[1].alarm = true;
    world.records[1].comments[0] = "Truck 7/North";
    return world;
}

class ReaderInEveryTheme : public GuiTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (!IsSkipped())
            wxConfigBase::Get()->Write(ViewerDirectoryKey, wxString::FromUTF8(viewer.path().string()));
    }

    // The main window with both records downloaded and the alarmed one's information shown:
    // its comment lines in blue, its alarm in red.
    std::vector<XSteps::Step> ShowAlarmedRecord()
    {
        return {ClickOnScreen([this] { return frame->FindWindow(ID_DOWNLOAD_READER); }),
                [this] { return frame->recordList->GetItemCount() == 2 && !ShownDialog<wxDialog>(); },
                Do([this] {
                    wxRect row;
                    frame->recordList->GetItemRect(1, row);
                    ClickAt(frame->recordList->ClientToScreen(wxPoint(row.x + 20, row.y + row.height / 2)));
                }),
                [this] { return Info().Contains("Alarm Warning"); }};
    }

    template <class Dialog>
    static std::function<GtkWidget*()> DialogShown()
    {
        return [] { return TopLevelOf(*ShownDialog<Dialog>()); };
    }

    Window TheWindow(int which)
    {
        const auto main = [this] { return TopLevelOf(*frame); };
        const auto closeWith = [](std::function<wxWindow*()> button, std::function<bool()> gone) {
            return std::vector<XSteps::Step>{ClickOnScreen(std::move(button)), [gone] { return gone(); }};
        };
        switch (which) {
        case 0:
            return {"main window", ShowAlarmedRecord(), main, [this] { return ListTexts(*frame->recordList); }, {}};
        case 1:
            return {"erase and grace periods", {ClickOnScreen([this] { return frame->FindWindow(ID_RESET_READER); }), [] { return ShownDialog<GraceDialog>() != nullptr; }},
                    DialogShown<GraceDialog>(), {},
                    closeWith(ControlOf<GraceDialog>(wxID_CANCEL), [] { return !ShownDialog<GraceDialog>(); })};
        case 2:
            return {"port configuration", {ClickOnScreen([this] { return frame->FindWindow(ID_PORT_CONFIGURATION); }), [] { return ShownDialog<PortConfigDialog>() != nullptr; }},
                    DialogShown<PortConfigDialog>(), {},
                    closeWith(ControlOf<PortConfigDialog>(wxID_CANCEL), [] { return !ShownDialog<PortConfigDialog>(); })};
        case 3: {
            std::vector<XSteps::Step> open = ShowAlarmedRecord();
            open.push_back(ClickOnScreen([this] { return frame->FindWindow(ID_SELECT_ALL); }));
            open.push_back([this] { return frame->recordList->GetSelectedItemCount() == 2; });
            open.push_back(ClickOnScreen([this] { return frame->FindWindow(ID_SAVE); }));
            open.push_back([] { return ShownDialog<MultisaveDialog>() != nullptr; });
            return {"multi-save", open, DialogShown<MultisaveDialog>(),
                    [] { return TreeTexts(*ChildOf<wxTreeCtrl>(*ShownDialog<MultisaveDialog>())); },
                    closeWith(ControlOf<MultisaveDialog>(wxID_CANCEL), [] { return !ShownDialog<MultisaveDialog>(); })};
        }
        default:
            return {"About", {ClickOnScreen([this] { return frame->FindWindow(ID_ABOUT); }), [] { return ShownMessageBox() != nullptr; }},
                    [] { return ShownMessageBox(); }, {},
                    {Do([] { ClickAt(ScreenCentre(MessageBoxButton(ShownMessageBox(), "OK"))); }), [] { return !OpenMessageBox(); }}};
        }
    }

    TempFolder viewer{"kalveror-themes"};
    fake::World world = TwoRecordsOnADrive();
    fake::Library library{world};
};

std::string WindowName(int which)
{
    static const char* const names[] = {"MainWindow", "EraseAndGracePeriods", "PortConfiguration", "MultiSave", "About"};
    return names[which];
}

TEST_P(ReaderInEveryTheme, EveryTextReads)
{
    DesktopTheme desktop;
    Window window = TheWindow(GetParam());
    SCOPED_TRACE(window.name);
    OpenFrame(library);
    Faults faults;
    std::vector<XSteps::Step> steps = window.open;
    int shot = 0;
    std::ranges::move(InEveryTheme(desktop, window.topLevel,
                                   [&](const std::string& theme) {
                                       Measure(window.topLevel(), window.drawn, theme, faults);
                                       SaveScreenshot(window.topLevel(), "kalveror_theme_" + WindowName(GetParam()) + "_" +
                                                                             std::to_string(++shot) + "_" + theme + ".png");
                                   }),
                      std::back_inserter(steps));
    std::ranges::move(window.close, std::back_inserter(steps));
    Walk(std::move(steps));
    EXPECT_THAT(faults, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, ReaderInEveryTheme, testing::Range(0, 5),
                         [](const testing::TestParamInfo<int>& info) { return WindowName(info.param); });

}  // namespace
