// The record list and the multi-save box as the screen shows them, walked with real X input, on
// a bare display and inside a window manager's frames.
#include "screen_steps.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <optional>

#include <wx/display.h>

#include "../fakes.h"
#include "gui_fixture.h"
#include "multisave_dialog.h"

// Xlib last: its macros (None, Status, ...) would meet the names above.
#include <X11/Xlib.h>

using testing::IsEmpty;

namespace {

std::vector<Window> ChildrenOf(Display* display, Window window)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
        found.assign(children, children + count);
    if (children)
        XFree(children);
    return found;
}

// The width a window manager gives the title of a window, -1 on a bare display. Openbox draws the
// title in a window of its own in the frame's title bar: the widest window in a part of the frame
// that is neither one of the part's 3-pixel edges nor as tall as the part.
int TitleRoom(const wxWindow& topLevel)
{
    Display* display = XDisplay();
    const Window client = win::x11::WindowOf(TopLevelOf(topLevel));
    const Window frame = win::x11::HolderOf(display, client);
    if (frame == client)
        return -1;
    int room = -1;
    for (const Window part : ChildrenOf(display, frame)) {
        const int partHeight = win::x11::PlaceOf(display, part).value_or(win::x11::Place{}).height;
        for (const Window inner : ChildrenOf(display, part))
            if (const auto place = win::x11::PlaceOf(display, inner); place && place->height > 3 && place->height < partHeight)
                room = std::max(room, place->width);
    }
    return room;
}

// Whether no window lies over the top-level window on the screen. Under a window manager a box
// that has closed can stay there for a moment: the manager removes its frame in its own time.
bool Uncovered(const wxWindow& topLevel)
{
    Display* display = XDisplay();
    const Window holder = win::x11::HolderOf(display, win::x11::WindowOf(TopLevelOf(topLevel)));
    const std::optional<win::x11::Place> place = win::x11::PlaceOf(display, holder);
    if (!place)
        return false;
    const wxRect area(place->x, place->y, place->width, place->height);
    const std::vector<Window> stack = ChildrenOf(display, DefaultRootWindow(display));  // from the bottom
    for (auto above = std::find(stack.begin(), stack.end(), holder); above != stack.end(); ++above) {
        const std::optional<win::x11::Place> other = win::x11::PlaceOf(display, *above);
        if (*above != holder && other && win::x11::Viewable(display, *above) &&
            area.Intersects(wxRect(other->x, other->y, other->width, other->height)))
            return false;
    }
    return true;
}

bool Dark(const wxImage& image, int x, int y)
{
    return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 100;
}

// The first and the last pixel row that hold text; nothing when none does.
std::optional<std::pair<int, int>> InkRows(const wxImage& image)
{
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (Dark(image, x, y)) {
                rows = std::make_pair(rows ? rows->first : y, y);
                break;
            }
    return rows;
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

std::vector<wxTreeItemId> AllItems(const wxTreeCtrl& tree, const wxTreeItemId& item)
{
    std::vector<wxTreeItemId> items{item};
    wxTreeItemIdValue cookie;
    for (auto child = tree.GetFirstChild(item, cookie); child.IsOk(); child = tree.GetNextChild(item, cookie)) {
        const std::vector<wxTreeItemId> below = AllItems(tree, child);
        items.insert(items.end(), below.begin(), below.end());
    }
    return items;
}

// What the multi-save box shows once the screen shows its preview.
struct MultisaveLook {
    win::x11::Place box;             // with its frame
    int titleRoom = -1;              // see TitleRoom
    int titleWidth = 0;              // the title in the box's font in bold, as title bars draw it
    std::vector<std::string> cutTexts;  // texts of the tree that reach past its right edge
    bool pathRowEndsInside = false;  // the screen shows the tree's background at the right end of the path's row
};

std::optional<MultisaveLook> LookAt(MultisaveDialog& box)
{
    wxTreeCtrl* tree = nullptr;
    for (wxWindow* child : box.GetChildren())
        if (!tree)
            tree = dynamic_cast<wxTreeCtrl*>(child);
    if (!tree)
        return std::nullopt;
    const wxSize client = tree->GetClientSize();
    const wxImage shown = ScreenArea(wxRect(tree->ClientToScreen(wxPoint(0, 0)), client));
    wxRect root;
    if (!tree->GetBoundingRect(tree->GetRootItem(), root, true) || Blank(shown.GetSubImage(root.Intersect(wxRect(client)))))
        return std::nullopt;  // the tree is not drawn yet
    MultisaveLook look;
    look.box = PlaceOnScreen(TopLevelOf(box));
    look.titleRoom = TitleRoom(box);
    const wxFont bold = box.GetFont().Bold();
    box.GetTextExtent(box.GetTitle(), &look.titleWidth, nullptr, nullptr, nullptr, &bold);
    for (const wxTreeItemId& item : AllItems(*tree, tree->GetRootItem())) {
        wxRect text;
        if (!tree->GetBoundingRect(item, text, true) || text.GetRight() >= client.x)
            look.cutTexts.push_back(tree->GetItemText(item).utf8_string());
    }
    // The tree's background: its empty corner below the last item.
    const wxColour background(shown.GetRed(client.x - 1, client.y - 1), shown.GetGreen(client.x - 1, client.y - 1),
                              shown.GetBlue(client.x - 1, client.y - 1));
    look.pathRowEndsInside = true;
    for (int y = std::max(root.GetTop(), 0); y <= root.GetBottom() && y < client.y; ++y)
        look.pathRowEndsInside &= wxColour(shown.GetRed(client.x - 1, y), shown.GetGreen(client.x - 1, y),
                                           shown.GetBlue(client.x - 1, y)) == background;
    return look;
}

class ScreenWalk : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        world.drives = {"/media/r/"};
        world.readerAt = {"/media/r/"};
    }

    // A download, with a click, of records with these first comment lines, in a new main window.
    void DownloadRecords(const std::vector<std::string>& comments)
    {
        if (frame) {
            frame->Destroy();
            Settle();
        }
        world.records.clear();
        for (const std::string& comment : comments) {
            fake::RecordSpec& record = world.records.emplace_back();
            record.serial = "00000000SAVE" + std::to_string(world.records.size());
            record.comments[0] = comment;
        }
        OpenFrame(library);
        Walk({ClickOnScreen([this] { return frame->FindWindow(ID_DOWNLOAD_READER); }),
              [this] { return frame->recordList->GetItemCount() == static_cast<int>(world.records.size()); }});
    }

    // Select All, Save: the multi-save box as the screen shows it, closed with Cancel.
    MultisaveLook LookAtMultisaveBox(const std::filesystem::path& viewer, const std::string& screenshot)
    {
        wxConfigBase::Get()->Write(ViewerDirectoryKey, wxString::FromUTF8(viewer.string()));
        DownloadRecords({"Cold store 1", "Truck 7/North", "Pharmacy fridge"});
        MultisaveLook look;
        Walk({ClickOnScreen([this] { return frame->FindWindow(ID_SELECT_ALL); }),
              [this] { return frame->recordList->GetSelectedItemCount() == 3; },
              ClickOnScreen([this] { return frame->FindWindow(ID_SAVE); }),
              [&] {
                  MultisaveDialog* box = ShownDialog<MultisaveDialog>();
                  const std::optional<MultisaveLook> seen =
                      box && DrawnSinceFirstAsked(TopLevelOf(*box)) ? LookAt(*box) : std::nullopt;
                  if (seen) {
                      look = *seen;
                      SaveScreenshot(TopLevelOf(*box), screenshot);
                  }
                  return seen.has_value();
              },
              ClickOnScreen(ControlOf<MultisaveDialog>(wxID_CANCEL)),
              [] { return !ShownDialog<MultisaveDialog>(); }});
        return look;
    }

    // What the screen shows of a cell of the record list.
    wxImage CellOnScreen(long row, int column)
    {
        wxRect cell;
        EXPECT_TRUE(frame->recordList->GetSubItemRect(row, column, cell));
        return ScreenArea(wxRect(frame->recordList->ClientToScreen(cell.GetTopLeft()), cell.GetSize()));
    }

    TempFolder demo{"kalveror-screen"};
    fake::World world;
    fake::Library library{world};
};

// Select All, Save: the box is as wide as its title and the viewer folder's path need: a short
// path needs less room than the title, the demo's path more.
TEST_F(ScreenWalk, MultisaveBoxShowsItsWholeTitleAndPath)
{
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {demo.path(), "kalveror_multisave_short.png"},
        {demo.path() / "kalv-demo" / "reader" / "viewer", "kalveror_multisave.png"}};
    for (const auto& [viewer, screenshot] : cases) {
        SCOPED_TRACE(viewer);
        const MultisaveLook look = LookAtMultisaveBox(viewer, screenshot);
        EXPECT_THAT(look.cutTexts, IsEmpty());
        EXPECT_TRUE(look.pathRowEndsInside) << "the path runs into the tree's edge";
        if (look.titleRoom >= 0) {
            EXPECT_GE(look.titleRoom, look.titleWidth) << "the window manager shortens the title";
        }
    }
}

// A path wider than the screen widens the box only as far as the screen lets it.
TEST_F(ScreenWalk, MultisaveBoxForAPathWiderThanTheScreenStaysOnIt)
{
    std::filesystem::path viewer = demo.path();
    for (int level = 0; level < 30; ++level)
        viewer /= "a folder with a rather long name " + std::to_string(level);
    const MultisaveLook look = LookAtMultisaveBox(viewer, "kalveror_multisave_wide.png");
    const wxRect screen = wxDisplay(frame).GetClientArea();
    EXPECT_GE(look.box.x, screen.x);
    EXPECT_LE(look.box.x + look.box.width, screen.GetRight() + 1);
    EXPECT_GE(look.box.width, screen.width * 9 / 10) << "as wide as the screen lets it be";
    if (look.titleRoom >= 0) {
        EXPECT_GE(look.titleRoom, look.titleWidth);
    }
}

// A comment line holding a line break reads whole in its row: drawn within the row, just as the
// same line is drawn with a blank in place of the break, or without a break that ends it.
TEST_F(ScreenWalk, CommentWithALineBreakIsDrawnWholeInItsRow)
{
    const std::pair<std::string, std::string> cases[] = {
        {"CR\r\nLF", "CR LF"}, {"SHELF 3\r", "SHELF 3"}, {"UP\rDOWN", "UP DOWN"}, {"LS\xE2\x80\xA8PS", "LS PS"}};
    std::vector<std::string> comments;
    for (const auto& [broken, plain] : cases) {
        comments.push_back(broken);
        comments.push_back(plain);
    }
    DownloadRecords(comments);
    const long last = static_cast<long>(comments.size()) - 1;
    // The list as drawn once nothing covers it: the progress box may stay on the screen a moment.
    Walk({[this] { return Uncovered(*frame); },
          [&] { return DrawnSinceFirstAsked(TopLevelOf(*frame)) && !Blank(CellOnScreen(last, FirstCommentColumn)); }});
    for (long row = 0; row < static_cast<long>(comments.size()); row += 2) {
        const auto& [broken, plain] = cases[row / 2];
        SCOPED_TRACE(plain);
        EXPECT_EQ(Cell(row, FirstCommentColumn), plain);
        const wxImage drawn = CellOnScreen(row, FirstCommentColumn);
        const std::optional<std::pair<int, int>> ink = InkRows(drawn);
        ASSERT_TRUE(ink);
        EXPECT_GT(ink->first, 0) << "its top is cut";
        EXPECT_LT(ink->second, drawn.GetHeight() - 1) << "its bottom is cut";
        EXPECT_TRUE(SamePixels(drawn, CellOnScreen(row + 1, FirstCommentColumn)));
    }
    SaveScreenshot(TopLevelOf(*frame), "kalveror_line_breaks.png");
}

}  // namespace
