/*
 * Exercises menus through the public calls, on the windows and the scripted host that the fixture
 * supplies. SampleBar builds a bar with a popup inside a popup, and the tests read it back as
 * text, by position and by command id. Further tests tie the life of a bar to its window, and
 * follow a popup's choice from the host's queued answer to the owner's message queue or to the
 * return value. The last one swaps in a backend that records which system keys open a menu bar.
 */
#include "platform/win/win_test_fixture.h"

#include <optional>
#include <utility>
#include <vector>

namespace win::testing {
namespace {

class MenuTest : public WinTest {};

// The separator takes a position of its own, so in options Refresh is at 0, the separator at 1,
// Dump Memory at 2 and the nested popup at 3. The tests by position depend on this order.
HMENU SampleBar() {
    HMENU bar = CreateMenu();
    HMENU options = CreatePopupMenu();
    HMENU deeper = CreatePopupMenu();
    AppendMenu(options, MF_STRING, 104, "Refresh");
    AppendMenu(options, MF_SEPARATOR, 0, nullptr);
    AppendMenu(options, MF_STRING | MF_CHECKED, 108, "Dump Memory");
    AppendMenu(deeper, MF_STRING | MF_GRAYED, 2016, "Calibration/Scaling");
    AppendMenu(options, MF_POPUP, reinterpret_cast<UINT_PTR>(deeper), "Logger for mA and V");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(options), "Options");
    AppendMenu(bar, MF_STRING, 106, "Exit");
    return bar;
}

TEST_F(MenuTest, MenusAreBuiltItemByItemWithSubmenusChecksAndSeparators) {
    HMENU bar = SampleBar();
    EXPECT_EQ(DescribeMenu(bar),
              "> Options\n"
              "  104 Refresh\n"
              "  ---\n"
              "  108 Dump Memory [checked]\n"
              "  > Logger for mA and V\n"
              "    2016 Calibration/Scaling [grayed]\n"
              "106 Exit\n");
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    // Position 0 is the Options popup, which has no command id to give.
    EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuItemID(bar, 1), 106u);
    HMENU options = GetSubMenu(bar, 0);
    char text[32];
    // The count leaves out the terminator: "Dump Memory" is 11 characters and fits the 32 bytes
    // whole.
    EXPECT_EQ(GetMenuString(options, 2, text, sizeof text, MF_BYPOSITION), 11);
    EXPECT_STREQ(text, "Dump Memory");
    EXPECT_EQ(GetMenuState(options, 1, MF_BYPOSITION), MF_SEPARATOR);
    // A menu cannot hold itself.
    EXPECT_FALSE(AppendMenu(options, MF_POPUP, reinterpret_cast<UINT_PTR>(bar), "Loop"));
}

TEST_F(MenuTest, CheckMarksAreFoundByCommandThroughSubmenus) {
    HMENU bar = SampleBar();
    // The result is the state before the call, hence MF_CHECKED although this call clears the
    // mark. Item 108 is in the popup, not in the bar that is passed.
    EXPECT_EQ(CheckMenuItem(bar, 108, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, 108, MF_BYCOMMAND), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(bar, 2016, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    // Item 2016 lies two levels down and was created grayed; setting the check mark must leave
    // that bit alone.
    EXPECT_EQ(GetMenuState(bar, 2016, MF_BYCOMMAND), MF_CHECKED | MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(bar, 999, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
}

TEST_F(MenuTest, MenuBarBelongsToItsWindowAndEndsWithIt) {
    HWND dialog = Sample();
    HMENU bar = SampleBar();
    HMENU options = GetSubMenu(bar, 0);
    ASSERT_TRUE(SetMenu(dialog, bar));
    EXPECT_EQ(GetMenu(dialog), bar);
    DestroyWindow(dialog);
    // A count of -1 means that the handle is no longer known. The popup is checked as well, to
    // show that the whole tree went with the window.
    EXPECT_EQ(GetMenuItemCount(bar), -1);
    EXPECT_EQ(GetMenuItemCount(options), -1);

    // The other way round: the menu goes first, and the window must not keep its handle.
    dialog = Sample();
    bar = SampleBar();
    SetMenu(dialog, bar);
    DestroyMenu(bar);
    EXPECT_EQ(GetMenu(dialog), nullptr);
}

TEST_F(MenuTest, PopupChoiceIsPostedToTheOwnerOrReturned) {
    HWND dialog = Sample();
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 2001, "Check Cable");
    // One answer for each of the next three calls: a choice, a dismissal, a choice. The last call,
    // made without a host, takes none.
    host_.popupChoices = {2001, 0, 2001};

    EXPECT_TRUE(TrackPopupMenu(popup, TPM_CENTERALIGN | TPM_TOPALIGN, 120, 40, 0, dialog, nullptr));
    ASSERT_EQ(host_.popups.size(), 1u);
    EXPECT_EQ(host_.popups[0].menu, "2001 Check Cable\n");
    EXPECT_EQ(host_.popups[0].x, 120);
    EXPECT_EQ(host_.popups[0].owner, dialog);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, dialog);
    EXPECT_EQ(msg.message, WM_COMMAND);
    EXPECT_EQ(LOWORD(msg.wParam), 2001);

    EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, dialog, nullptr));  // dismissed
    // A dismissed popup must leave no WM_COMMAND behind.
    EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
    // The id comes back as the result, so the empty queue checked next shows that it was not
    // delivered twice.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, dialog, nullptr), 2001);
    EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));

    SetHost(nullptr);
    EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, dialog, nullptr));
}

// Notes which windows the display was asked to open the menu bar of, and with which key.
class MenuKeys : public Backend {
public:
    void Wait(std::optional<std::uint32_t>) override {}
    void OpenMenuBar(HWND window, WPARAM key) override { opened.emplace_back(window, key); }
    std::vector<std::pair<HWND, WPARAM>> opened;
};

// A nonzero answer to WM_SYSKEYDOWN claims the key, so the default handling that would open the
// bar is not reached.
INT_PTR TakesSystemKeys(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG || message == WM_SYSKEYDOWN;
}

// F10 or Alt with a letter opens the menu bar when the window has one and its procedure leaves
// the key to the default; a plain key never does.
TEST_F(MenuTest, SystemKeyLeftToTheDefaultOpensTheMenuBar) {
    MenuKeys display;
    // The desktop keeps a bare pointer to this local object, so it has to be detached again before
    // the test returns.
    SetBackend(&display);
    const HWND withBar = Sample();
    SetMenu(withBar, SampleBar());
    const HWND withoutBar = Sample();
    const HWND taking = CreateDialog(&SampleResources(), "SAMPLE", nullptr, TakesSystemKeys);
    SetMenu(taking, SampleBar());

    SendMessage(withBar, WM_SYSKEYDOWN, VK_F10, 0);
    SendMessage(withBar, WM_SYSKEYDOWN, 'O', 0);
    SendMessage(withBar, WM_KEYDOWN, VK_F10, 0);
    SendMessage(withoutBar, WM_SYSKEYDOWN, VK_F10, 0);
    SendMessage(taking, WM_SYSKEYDOWN, VK_F10, 0);
    SetBackend(nullptr);
    // Five keys are sent and two are recorded. The plain WM_KEYDOWN, the window without a bar and
    // the window whose procedure takes the key must leave no entry.
    EXPECT_EQ(display.opened, (std::vector<std::pair<HWND, WPARAM>>{{withBar, VK_F10}, {withBar, 'O'}}));
}

}  // namespace
}  // namespace win::testing
