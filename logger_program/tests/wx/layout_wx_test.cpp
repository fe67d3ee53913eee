// Every dialog template of the program (all three editions draw on the one resource table) laid
// out through the wx backend on a real display: no two controls overlap (a group box and what
// it holds excepted), every control lies inside its dialog, every text fits its control, and
// every edit field and drop-down list is at least as tall as its widget needs. A screenshot of
// each is saved in the build folder.
#include "display_fixture.h"
#include "every_template.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <sstream>

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/window.h>

namespace {

using namespace win;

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

class LayoutOnTheDisplay : public DisplayTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(LayoutOnTheDisplay, ControlsFitAndDoNotOverlap)
{
    const HWND dialog = ShowTemplate(GetParam());
    ASSERT_NE(dialog, nullptr);
    const wxImage shot = backend_->Screenshot(dialog);
    ASSERT_TRUE(shot.IsOk());
    shot.SaveFile("zkdlw_layout_" + GetParam() + ".png", wxBITMAP_TYPE_PNG);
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
