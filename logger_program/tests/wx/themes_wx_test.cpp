// The program's windows in the desktop's theme, whichever it is: light, dark or of high contrast,
// and switched while the program runs, as a desktop switches it. Measured from the screen, every
// text reads at 4.5:1 or more against what it is drawn on, and the pictures stand out.
#include "program_on_display.h"

#include "../adaptor_fixture.h"
#include "every_template.h"
#include "main_window.h"
#include "platform/win/wx/testing/screen_contrast.h"
#include "port_status.h"

#include <gmock/gmock.h>

#include <map>

#include <wx/settings.h>

namespace {

using namespace win;
using ::testing::IsEmpty;

GtkWidget* TopLevelOf(const WxBackend& backend, HWND dialog)
{
    return static_cast<GtkWidget*>(wxGetTopLevelParent(backend.ClientOf(dialog))->GetHandle());
}

// What is wrong with the readability of a window, by theme.
using Faults = std::map<std::string, std::vector<std::string>>;

// The texts of the window that do not read, and a fault when it shows a text and none is found.
// What the screen shows of the window is saved as a PNG file in the build folder.
void MeasureTexts(GtkWidget* topLevel, const std::string& theme, Faults& faults, const std::string& shot, bool showsText = true)
{
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(topLevel), &x, &y);
    ScreenArea({x, y, gtk_widget_get_allocated_width(topLevel), gtk_widget_get_allocated_height(topLevel)})
        .SaveFile("zkdlw_theme_" + shot + "_" + theme + ".png", wxBITMAP_TYPE_PNG);
    const std::vector<ShownText> texts = TextsOnScreen(topLevel);
    if (showsText && texts.empty())
        faults[theme].push_back("no text found");
    for (const std::string& faint : Unreadable(texts))
        faults[theme].push_back(faint);
}

// Runs the steps while the layer waits for input, as the program's loops wait.
void RunSteps(WxBackend& backend, std::vector<XSteps::Step> list)
{
    XSteps steps;
    steps.Run(std::move(list));
    while (!steps.Done()) {
        MSG msg;
        while (PeekMessage(&msg, PM_REMOVE))
            DispatchMessage(&msg);
        backend.Wait(50);
    }
}

class TemplateInEveryTheme : public DisplayTest, public ::testing::WithParamInterface<std::string> {};

// Each box as the program lays it out, shown first in the theme the program starts with, then
// switched while it shows.
TEST_P(TemplateInEveryTheme, EveryTextReads)
{
    DesktopTheme desktop;
    const HWND dialog = ShowTemplate(GetParam());
    ASSERT_NE(dialog, nullptr);
    GtkWidget* top = TopLevelOf(*backend_, dialog);
    // The wait box and the progress box get their texts from the program.
    const bool showsText = std::ranges::any_of(GetWindowState(dialog)->children, [](HWND control) {
        const WindowState* c = GetWindowState(control);
        return c->visible && !c->text.empty() && c->kind != ControlKind::Icon;
    });
    Faults faults;
    int shot = 0;
    RunSteps(*backend_, InEveryTheme(desktop, [top] { return top; }, [&](const std::string& theme) {
                 MeasureTexts(top, theme, faults, GetParam() + "_" + std::to_string(++shot), showsText);
             }));
    EXPECT_THAT(faults, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryTemplate, TemplateInEveryTheme, ::testing::ValuesIn(TemplateNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The colours the layer hands out are the theme's, in the theme the program started with and
// after a switch: the face is what the screen shows a dialog's client area in, the others are
// what the toolkit reads from the theme.
TEST_F(DisplayTest, SystemColoursFollowTheTheme)
{
    DesktopTheme desktop;
    const HWND dialog = ShowTemplate("MESSAGEBOX");
    ASSERT_NE(dialog, nullptr);
    std::map<std::string, COLORREF> faces;
    RunSteps(*backend_, InEveryTheme(desktop, [&] { return TopLevelOf(*backend_, dialog); }, [&](const std::string& theme) {
        for (const auto& [index, themed] : {std::pair{COLOR_WINDOW, wxSYS_COLOUR_WINDOW}, {COLOR_WINDOWTEXT, wxSYS_COLOUR_WINDOWTEXT},
                                            {COLOR_HIGHLIGHT, wxSYS_COLOUR_HIGHLIGHT}, {COLOR_BTNTEXT, wxSYS_COLOUR_BTNTEXT}}) {
            const wxColour c = wxSystemSettings::GetColour(themed);
            EXPECT_EQ(GetSysColor(index), RGB(c.Red(), c.Green(), c.Blue())) << theme << ", colour " << index;
        }
        const wxImage shown = backend_->Screenshot(dialog);
        ASSERT_TRUE(shown.IsOk());
        const platform::Rgb face = Commonest(shown);
        EXPECT_EQ(RGB(face.red, face.green, face.blue), GetSysColor(COLOR_BTNFACE)) << theme << ": what the screen shows";
        faces[theme] = GetSysColor(COLOR_BTNFACE);
    }));
    if (ThemesToWalk().size() > 1) {
        EXPECT_NE(faces["Adwaita-dark"], faces[DesktopTheme::kLight]);
    }
}

// Where a picture drawn on the window shows on the screen.
wxRect PlaceOnScreen(const WxBackend& backend, HWND window, const RECT& client)
{
    const wxPoint corner = backend.ClientOf(window)->ClientToScreen(wxPoint(client.left, client.top));
    return {corner.x, corner.y, client.right - client.left, client.bottom - client.top};
}

// How a picture stands out from the background it is drawn on: the share of its own pixels (those
// not of the background) that stand at 3:1 or more against it, as the edges of a shape must.
double StandingOut(const wxImage& picture, platform::Rgb background)
{
    int own = 0, standing = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            const platform::Rgb pixel = PixelOf(picture, x, y);
            if (pixel == background)
                continue;
            ++own;
            standing += platform::ContrastRatio(pixel, background) >= 3;
        }
    return own ? static_cast<double>(standing) / own : 0;
}

// The pictures of the main window: the ports' icons and the loggers' pictures drawn over their
// places. Each stands out from the window's face, and what shows around a logger's picture is
// the face as the theme has it now.
void MeasurePictures(const WxBackend& backend, const std::string& theme, Faults& faults)
{
    const platform::Rgb face{static_cast<unsigned char>(GetRValue(GetSysColor(COLOR_BTNFACE))),
                             static_cast<unsigned char>(GetGValue(GetSysColor(COLOR_BTNFACE))),
                             static_cast<unsigned char>(GetBValue(GetSysColor(COLOR_BTNFACE)))};
    std::vector<std::pair<std::string, wxImage>> pictures;
    for (int port = 0; port < 4; ++port)
        if (wxWindow* icon = backend.WidgetOf(GetDlgItem(MainWindow, PortIconId + port)); icon && icon->IsShown())
            pictures.emplace_back("port icon " + std::to_string(port + 1), ScreenArea(icon->GetScreenRect()));
    for (const DrawOp& op : GetWindowState(MainWindow)->drawing)
        if (op.bitmap) {
            const wxImage shown = ScreenArea(PlaceOnScreen(backend, MainWindow, op.rect));
            pictures.emplace_back("logger picture", shown);
            if (PixelOf(shown, 0, 0) != face)
                faults[theme].push_back("a logger picture's corner does not show the face");
        }
    if (pictures.empty())
        faults[theme].push_back("no picture found");
    for (const auto& [name, shown] : pictures)
        if (StandingOut(shown, face) < 0.25)
            faults[theme].push_back(name + " does not stand out");
}

class MainWindowInEveryTheme : public ProgramOnTheDisplay, public ::testing::WithParamInterface<Edition> {};

// The main window of each edition with a logger checked on its first port: the port's name, the
// logger's status lines and pictures, in every theme, switched while the program runs.
TEST_P(MainWindowInEveryTheme, EveryTextReadsAndThePicturesStandOut)
{
    ServedAdaptorLogger adaptor;
    DesktopTheme desktop;
    Faults faults;
    int shot = 0;
    std::vector<XSteps::Step> steps{
        [] { return MainWindow != nullptr && StartupTicks >= 4 && IsWindowVisible(GetDlgItem(MainWindow, PortIconId)); },
        ClickPortIcon(), PickMenuItem("Check Logger"),
        [] { return !ControlText(MainWindow, ColumnLoggerId).empty() && !ControlText(MainWindow, ColumnTransmission1).empty(); }};
    std::ranges::move(InEveryTheme(desktop, [this] { return TopLevelOf(*backend_, MainWindow); },
                                   [&](const std::string& theme) {
                                       MeasureTexts(TopLevelOf(*backend_, MainWindow), theme, faults,
                                                    "main_window_" + std::to_string(GetParam()) + "_" + std::to_string(++shot));
                                       MeasurePictures(*backend_, theme, faults);
                                   }),
                      std::back_inserter(steps));
    steps.push_back(Do([] { PostMessage(MainWindow, WM_CLOSE, 0, 0); }));
    steps_->Run(std::move(steps));
    EXPECT_EQ(RunProgram(7, GetParam()), 0);
    EXPECT_TRUE(steps_->Done());
    EXPECT_THAT(faults, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, MainWindowInEveryTheme,
                         ::testing::Values(CommunicationsEdition, CalibrationEdition, ServiceEdition));

}  // namespace
