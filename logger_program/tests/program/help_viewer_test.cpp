/*
 * Drives the help viewer against a scripted host, so no real process or window is involved. A test
 * sets what the host will report, calls HelpViewer or CloseHelpViewer, and then reads back which
 * processes were started or ended, which windows were raised and which message boxes appeared. The
 * viewer is remembered from one call to the next, so the order of the requests within a test
 * matters.
 */
#include "help_viewer.h"

#include <cerrno>
#include <gtest/gtest.h>

#include "headless_windows.h"
#include "side_files.h"

namespace {

using namespace win;

class HelpViewerTest : public HeadlessWindows {
protected:
    HelpViewerTest() { host_.workArea = RECT{0, 30, 1000, 700}; }
    // The remembered viewer does not belong to the fixture, so it is closed here to let the next
    // test begin without one. This destructor runs before the base class's, while host_ still
    // exists.
    ~HelpViewerTest() override { CloseHelpViewer(); }

    // The viewer shows one window of its own.
    void ViewerWindowShows(DWORD process, bool visible = true)
    {
        host_.foreignWindows = {ForeignWindow{77, "Help", process, visible}};
    }
};

TEST_F(HelpViewerTest, FirstRequestStartsTheViewerOnTheRightHalfOfTheWorkArea)
{
    EXPECT_EQ(HelpViewer(nullptr, "/opt/zkdlw/z-kelwh.htb", 1), 1);
    ASSERT_EQ(host_.started.size(), 1u);
    const auto& call = host_.started[0];
    EXPECT_EQ(call.arguments, (std::vector<std::string>{ProgramDir() + "/helpview.exe", "/opt/zkdlw/z-kelwh.htb"}));
    ASSERT_TRUE(call.placement);
    // The left edge is halfway across the work area, (0 + 1000) / 2 = 500; the other three edges
    // are the work area's own.
    EXPECT_EQ(call.placement->left, 500);
    EXPECT_EQ(call.placement->top, 30);
    EXPECT_EQ(call.placement->right, 1000);
    EXPECT_EQ(call.placement->bottom, 700);
}

TEST_F(HelpViewerTest, LaterRequestsBringItForwardOrRestartItWhenItsWindowsAreGone)
{
    ASSERT_EQ(HelpViewer(nullptr, "help.htb", 1), 1);
    const DWORD first = host_.started.at(0).processId;

    ViewerWindowShows(first);
    EXPECT_EQ(HelpViewer(nullptr, "help.htb", 1), 1);
    EXPECT_EQ(host_.started.size(), 1u) << "one viewer for two requests";
    EXPECT_EQ(host_.raisedForeign, (std::vector<std::uint64_t>{77}));

    // The user closed it (or it only has hidden windows left): the old one ends, a new one starts.
    ViewerWindowShows(first, false);
    EXPECT_EQ(HelpViewer(nullptr, "help.htb", 1), 1);
    EXPECT_EQ(host_.ended, (std::vector<DWORD>{first}));
    ASSERT_EQ(host_.started.size(), 2u);

    // A window of another program with no viewer behind it is left alone.
    host_.foreignWindows = {ForeignWindow{78, "Editor", 4242, true}};
    EXPECT_EQ(HelpViewer(nullptr, "help.htb", 1), 1);
    EXPECT_EQ(host_.started.size(), 3u);
    EXPECT_EQ(host_.raisedForeign.size(), 1u);
}

TEST_F(HelpViewerTest, CloseEndsOnlyAViewerThatWasStarted)
{
    EXPECT_EQ(HelpViewer(nullptr, nullptr, HelpViewerClose), 1);
    EXPECT_TRUE(host_.ended.empty());
    HelpViewer(nullptr, "help.htb", 0);
    EXPECT_EQ(HelpViewer(nullptr, nullptr, HelpViewerClose), 1);
    EXPECT_EQ(host_.ended, (std::vector<DWORD>{host_.started.at(0).processId}));
    // The close above already forgot the process, so a second close must not end it again.
    CloseHelpViewer();
    EXPECT_EQ(host_.ended.size(), 1u);
}

TEST_F(HelpViewerTest, AViewerThatCannotStartIsReported)
{
    host_.startError = ENOENT;
    EXPECT_EQ(HelpViewer(nullptr, "help.htb", 1), 0);
    ASSERT_EQ(host_.messageBoxes.size(), 1u);
    const auto& box = host_.messageBoxes[0];
    // The 2 in the text is ENOENT, the start error set above.
    EXPECT_EQ(box.text, "Unable to open help viewer: CreateProcess error 2 when trying to execute \"" + ProgramDir() +
                            "/helpview.exe\" \"help.htb\".");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.type, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(box.owner, nullptr);
    // Nothing was remembered, so nothing is ended later.
    CloseHelpViewer();
    EXPECT_TRUE(host_.ended.empty());
}

}  // namespace
