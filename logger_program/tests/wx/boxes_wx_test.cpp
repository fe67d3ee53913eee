// The wait box and the progress box on a real display: each is opened as the program opens it,
// shown until the display has painted it, saved as a PNG in the build folder, and closed.
#include "dialog_support.h"
#include "port_slots.h"
#include "platform/win/wx/wx_backend.h"
#include "platform/win/wx/wx_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <wx/colour.h>
#include <wx/image.h>

// The display's libraries keep caches for the life of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libglib-2.0\nleak:libdbus-1\nleak:libgtk-3\nleak:libgdk-3\n";
}

namespace {

using namespace win;

#include "logger_program/resources/b1880.xpm"

const ResourceTable& Resources()
{
    static const ResourceTable table{
        .dialogs = {WaitBoxTemplate(), ProgressBoxTemplate()},
        .images = {{"B1880", b1880_xpm}},
    };
    return table;
}

// Saves what the display shows of the dialog's client area once it has been painted.
wxImage Screenshot(WxBackend& backend, HWND dialog, const char* file)
{
    const wxImage image = backend.Screenshot(dialog);
    EXPECT_TRUE(image.IsOk() && image.SaveFile(file, wxBITMAP_TYPE_PNG));
    return image;
}

// The first window that holds the control.
HWND BoxWith(int controlId)
{
    struct Search {
        int controlId;
        HWND found;
    } search{controlId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (GetDlgItem(window, s->controlId) && !s->found)
                s->found = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Each box gets a display of its own: ctest runs every test in a process of its own.
class BoxesOnTheDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY: run under xvfb-run -a";
        backend_ = std::make_unique<WxBackend>();
        host_ = std::make_unique<WxHost>(*backend_);
        SetBackend(backend_.get());
        SetHost(host_.get());
        ProgramInstance = &Resources();
        BusyPicture = LoadBitmap(&Resources(), "B1880");
        ASSERT_NE(BusyPicture, nullptr);
    }
    void TearDown() override
    {
        BusyPicture = nullptr;
        ProgramInstance = nullptr;
        SetHost(nullptr);
        SetBackend(nullptr);
        ResetWindowing();
        host_.reset();
        backend_.reset();
    }

    std::unique_ptr<WxBackend> backend_;
    std::unique_ptr<WxHost> host_;
};

TEST_F(BoxesOnTheDisplay, WaitBoxShowsItsTextAndTheBusyPicture)
{
    ShowWaitBox(0, "Searching for cable");
    const HWND wait = BoxWith(123);
    ASSERT_NE(wait, nullptr);
    const wxImage shot = Screenshot(*backend_, wait, "zkdlw_wait_box.png");
    ASSERT_TRUE(shot.IsOk());
    // The picture's transparent grey shows the face colour.
    RECT place;
    GetWindowRect(GetDlgItem(wait, PictureControl), &place);
    POINT at{place.left, place.top};
    ScreenToClient(wait, &at);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(wxColour(shot.GetRed(at.x + 1, at.y + 1), shot.GetGreen(at.x + 1, at.y + 1),
                       shot.GetBlue(at.x + 1, at.y + 1)),
              wxColour(GetRValue(face), GetGValue(face), GetBValue(face)));
    ShowWaitBox(1, nullptr);
    EXPECT_EQ(backend_->ClientOf(wait), nullptr);
}

TEST_F(BoxesOnTheDisplay, ProgressBoxShowsItsBarAndPercentage)
{
    ProgressDialog(0, 0, 0, "Reading Data");
    ProgressDialog(2, 8192, 4096, nullptr);
    const HWND progress = BoxWith(3334);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(Screenshot(*backend_, progress, "zkdlw_progress_box.png").IsOk());
    ProgressDialog(1, 0, 0, nullptr);
    EXPECT_EQ(backend_->ClientOf(progress), nullptr);
}

}  // namespace
