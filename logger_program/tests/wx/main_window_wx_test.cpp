// The program started as its entry point starts it, on a real display, in each of its three
// editions: the main window with its menu bar and port columns is saved as a PNG in the build
// folder, then closed.
#include "display_fixture.h"
#include "main_window.h"
#include "port_config.h"
#include "port_slots.h"
#include "program_start.h"
#include "side_files.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/window.h>

namespace {

using namespace win;
namespace fs = std::filesystem;

WxBackend* theBackend = nullptr;
wxImage shot;
std::string labelText;
std::string shotFile;

wxImage Screenshot(HWND dialog, const char* file)
{
    wxWindow* client = theBackend->ClientOf(dialog);
    if (!client)
        return {};
    client->Refresh();
    client->Update();
    const wxPoint origin = client->GetScreenPosition();
    const wxSize size = client->GetClientSize();
    wxBitmap bitmap(size);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
    }
    wxImage image = bitmap.ConvertToImage();
    image.SaveFile(file, wxBITMAP_TYPE_PNG);
    return image;
}

// Runs from the program's own message loop once the window has been painted.
void ShootAndClose(HWND window, UINT, UINT_PTR id, DWORD)
{
    KillTimer(window, id);
    char text[32] = "";
    GetDlgItemText(MainWindow, 201, text, sizeof text);
    labelText = text;
    shot = Screenshot(MainWindow, shotFile.c_str());
    PostMessage(MainWindow, WM_CLOSE, 0, 0);
}

class MainWindowOnTheDisplay : public DisplayTest, public ::testing::WithParamInterface<int> {};

TEST_P(MainWindowOnTheDisplay, ProgramStartsShowsItsColumnsAndCloses)
{
    const fs::path data = fs::temp_directory_path() / ("zkdlw_wx_" + std::to_string(getpid()));
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Slot 1 on the adaptor at COM5, no search at start: no question and no help viewer.
    std::ofstream(SideFilePathCreate(SideFilePortConfiguration), std::ios::binary)
        << "0 100 1 0 0 0 0 0 0 0 1 0 0 0 5 2 3 4\r\n";
    theBackend = backend_.get();
    shotFile = "zkdlw_main_window_" + std::to_string(GetParam()) + ".png";

    // A helper window's timer runs the shot from inside the program's loop.
    static const ResourceTable helperResources{.dialogs = {{.name = "HELPER", .caption = "helper"}}};
    const HWND helper = CreateDialog(&helperResources, "HELPER", nullptr, nullptr);
    SetTimer(helper, 1, 1500, ShootAndClose);

    EXPECT_EQ(AppMain(GetParam(), &ProgramResources(), nullptr, "", SW_SHOWNORMAL), 0);
    EXPECT_EQ(labelText, "USB-COM:5");
    ASSERT_TRUE(shot.IsOk());
    EXPECT_GT(shot.GetWidth(), 400);
    EXPECT_TRUE(fs::exists(shotFile));

    theBackend = nullptr;
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, MainWindowOnTheDisplay,
                         ::testing::Values(CommunicationsEdition, CalibrationEdition, ServiceEdition));

}  // namespace
