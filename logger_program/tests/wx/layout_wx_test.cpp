// Every dialog template of the program (all three editions draw on the one resource table) laid
// out through the wx backend on a real display: no two controls overlap (a group box and what
// it holds excepted), every control lies inside its dialog, every text fits its control, and
// every edit field and drop-down list is at least as tall as its widget needs. A screenshot of
// each is saved in the build folder.
#include "display_fixture.h"
#include "program_start.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <sstream>

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/window.h>

namespace {

using namespace win;

// The pictures the program gives its picture buttons, by template: the start dialog's arrows
// and the memory editor's navigation bitmaps.
const std::map<std::string, std::map<int, const char*>>& ButtonPictures()
{
    static const std::map<std::string, std::map<int, const char*>> pictures{
        {"STARTSETLOG", {{850, "UP_ARROW"}, {752, "UP_ARROW"}, {751, "UP_ARROW"}, {754, "UP_ARROW"},
                         {753, "UP_ARROW"}, {756, "UP_ARROW"}, {755, "UP_ARROW"}, {750, "DOWN_ARROW"},
                         {852, "DOWN_ARROW"}, {851, "DOWN_ARROW"}, {854, "DOWN_ARROW"}, {853, "DOWN_ARROW"},
                         {855, "DOWN_ARROW"}, {856, "DOWN_ARROW"}}},
        {"QUORSRV", {{300, "BMEMBEG"}, {301, "BMEMUP"}, {302, "BMEMUPD"}, {303, "BMEMUPDC"},
                     {304, "BMEMDN"}, {305, "BMEMEND"}}},
    };
    return pictures;
}

std::string shownTemplate;

INT_PTR GivePictures(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    if (auto found = ButtonPictures().find(shownTemplate); found != ButtonPictures().end())
        for (const auto& [id, picture] : found->second)
            SendDlgItemMessage(dialog, id, BM_SETIMAGE, IMAGE_ICON,
                               reinterpret_cast<LPARAM>(LoadIcon(&ProgramResources(), picture)));
    return TRUE;
}

std::string Name(HWND control)
{
    const WindowState* s = GetWindowState(control);
    std::ostringstream name;
    name << "control " << s->id << " \"" << s->text << "\"";
    return name.str();
}

bool Inside(const wxRect& outer, const wxRect& inner)
{
    return outer.Contains(inner.GetTopLeft()) && outer.Contains(inner.GetBottomRight());
}

// What is wrong with the dialog's layout on the display, one line per fault.
std::vector<std::string> LayoutFaults(WxBackend& backend, HWND dialog)
{
    std::vector<std::string> faults;
    wxWindow* client = backend.ClientOf(dialog);
    const wxRect area(wxPoint(0, 0), client->GetClientSize());
    std::vector<HWND> shown;
    for (HWND control : GetWindowState(dialog)->children)
        if (backend.WidgetOf(control))
            shown.push_back(control);
    const auto rectOf = [&](HWND control) { return backend.WidgetOf(control)->GetRect(); };
    const auto isGroup = [](HWND control) { return GetWindowState(control)->kind == ControlKind::GroupBox; };

    wxClientDC dc(client);
    for (HWND control : shown) {
        const WindowState* s = GetWindowState(control);
        wxWindow* widget = backend.WidgetOf(control);
        const wxRect rect = rectOf(control);
        if (!Inside(area, rect))
            faults.push_back(Name(control) + " lies outside the dialog");
        const wxSize natural = widget->GetBestSize();
        switch (s->kind) {
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            if (natural.x > rect.width || natural.y > rect.height)
                faults.push_back(Name(control) + " is clipped: needs " + std::to_string(natural.x) + "x" +
                                 std::to_string(natural.y) + ", has " + std::to_string(rect.width) + "x" +
                                 std::to_string(rect.height));
            break;
        case ControlKind::Static:
        case ControlKind::GroupBox: {
            dc.SetFont(widget->GetFont());
            const wxSize text = dc.GetTextExtent(widget->GetLabel());
            if (text.x > rect.width || (s->kind == ControlKind::Static && text.y > rect.height + 1))
                faults.push_back(Name(control) + " text is clipped: needs " + std::to_string(text.x) + " wide, has " +
                                 std::to_string(rect.width));
            break;
        }
        case ControlKind::Edit:
        case ControlKind::DropDownList:
            if (NaturalHeight(*widget) > rect.height)
                faults.push_back(Name(control) + " is lower than its widget: needs " + std::to_string(NaturalHeight(*widget)) +
                                 ", has " + std::to_string(rect.height));
            break;
        default: break;
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const wxRect a = rectOf(shown[i]), b = rectOf(shown[j]);
            if (!a.Intersects(b))
                continue;
            if ((isGroup(shown[i]) && !isGroup(shown[j]) && Inside(a, b)) ||
                (isGroup(shown[j]) && !isGroup(shown[i]) && Inside(b, a)))
                continue;
            faults.push_back(Name(shown[i]) + " overlaps " + Name(shown[j]));
        }
    return faults;
}

std::vector<std::string> TemplateNames()
{
    std::vector<std::string> names;
    for (const DialogTemplate& dialog : ProgramResources().dialogs)
        names.push_back(dialog.name);
    return names;
}

class LayoutOnTheDisplay : public DisplayTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        RegisterClass(WNDCLASS{"ZKDLDLG"});  // the main window's template names its class
    }
};

TEST_P(LayoutOnTheDisplay, ControlsFitAndDoNotOverlap)
{
    shownTemplate = GetParam();
    const HWND dialog = CreateDialog(&ProgramResources(), shownTemplate.c_str(), nullptr, GivePictures);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    const wxImage shot = backend_->Screenshot(dialog);
    ASSERT_TRUE(shot.IsOk());
    shot.SaveFile("zkdlw_layout_" + shownTemplate + ".png", wxBITMAP_TYPE_PNG);
    EXPECT_THAT(LayoutFaults(*backend_, dialog), ::testing::IsEmpty());
}

// The memory editor's dump is read by column: its rows line up whatever the bytes hold, so all
// rows of the same length are drawn the same width. A screenshot of the dump is saved.
TEST_F(DisplayTest, MemoryDumpRowsLineUp)
{
    const HWND dialog = CreateDialog(&ProgramResources(), "QUORSRV", nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    const std::string rows[] = {"11 11 11 11 11 11 11 11 | 11 11 11 11 11 11 11 11 iiiiiiiiiiiiiiii",
                                "DD DD DD DD DD DD DD DD | DD DD DD DD DD DD DD DD WWWWWWWWWWWWWWWW",
                                "50 31 00 7F 80 FF 0A 20 | 41 6D 2E 20 31 30 3A 30 P1......Am. 10:0"};
    std::vector<int> widths;
    for (int row = 0; row < 16; ++row) {
        SetDlgItemText(dialog, 601 + row, rows[row % 3].c_str());
        wxWindow* shown = backend_->WidgetOf(GetDlgItem(dialog, 601 + row));
        wxClientDC dc(shown);
        dc.SetFont(shown->GetFont());
        widths.push_back(dc.GetTextExtent(shown->GetLabel()).x);
    }
    EXPECT_EQ(std::ranges::count(widths, widths[0]), 16) << ::testing::PrintToString(widths);
    const wxImage shot = backend_->Screenshot(dialog);
    ASSERT_TRUE(shot.IsOk());
    shot.SaveFile("zkdlw_memory_dump.png", wxBITMAP_TYPE_PNG);
}

INSTANTIATE_TEST_SUITE_P(EveryTemplate, LayoutOnTheDisplay, ::testing::ValuesIn(TemplateNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
