/*
 * Checks that texts from a small language catalogue reach the titles and controls of dialogs and
 * the entries of menus. The fixture writes the catalogue to a temporary file and loads it on top
 * of the headless window model. One test then opens a dialog that translates itself, and two build
 * menus from flat tables and compare a printed outline of the result. The loaded catalogue is
 * shared by the whole process, so the fixture has to empty it again after each test.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "headless_windows.h"
#include "language_catalogue.h"
#include "platform/win/scripted_host.h"

namespace {

using namespace win;

class WindowTextsTest : public HeadlessWindows {
protected:
    WindowTextsTest()
    {
        // The base class has already set up the clock, the window model and the host when this
        // body runs.
        path_ = std::filesystem::temp_directory_path() / ("window_texts_" + std::to_string(getpid()) + ".lng");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is read. The doubled backslash puts the escape \374 itself into the file, and
        // the catalogue reader turns it into the byte 0xFC.
        std::ofstream(path_, std::ios::binary) << "\"Start Logger\" \"Logger starten\"\n"
                                                  "\"Cancel\" \"Abbrechen\"\n"
                                                  "\"Options\" \"Optionen\"\n"
                                                  "\"Refresh\" \"Auffrischen\"\n"
                                                  "\"Check Cable\" \"Kabel pr\\374fen\"\n"
                                                  "\"Help\" \"Hilfe\"\n";
        ReadLanguageCatalogue(path_.string());
    }
    ~WindowTextsTest() override
    {
        // The file must go first: reading a path that no longer exists is what puts the texts back
        // to English.
        std::filesystem::remove(path_);
        ReadLanguageCatalogue(path_.string());
    }

    std::filesystem::path path_;
};

std::string Text(HWND window)
{
    char text[256] = {};
    GetWindowText(window, text, sizeof text);
    return text;
}

TEST_F(WindowTextsTest, TitleAndEveryControlTextAreTranslated)
{
    // The controls cover a text with a translation, one missing from the catalogue, an empty one,
    // and "cancel", which differs from an entry only in its case.
    static const ResourceTable table{.dialogs = {{
        .name = "STARTSETLOG", .caption = "Start Logger", .style = WS_POPUP | WS_CAPTION, .cx = 100, .cy = 60,
        .controls = {{ControlKind::Button, 2, "Cancel", 4, 4, 40, 14},
                     {ControlKind::Static, 10, "Options", 4, 20, 40, 8},
                     {ControlKind::Static, 11, "Start automatic port configuration?", 4, 30, 90, 8},
                     {ControlKind::Edit, 12, "", 4, 40, 40, 12},
                     {ControlKind::Static, 13, "cancel", 4, 52, 40, 8}},
    }}};
    const HWND dialog = CreateDialog(&table, "STARTSETLOG", nullptr, [](HWND d, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // The controls already exist when WM_INITDIALOG arrives, so one call here can reach the
        // title and all of them.
        if (m == WM_INITDIALOG)
            TranslateWindowTexts(d);
        return m == WM_INITDIALOG;
    });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Text(dialog), "Logger starten");
    EXPECT_EQ(Text(GetDlgItem(dialog, 2)), "Abbrechen");
    EXPECT_EQ(Text(GetDlgItem(dialog, 10)), "Optionen");
    EXPECT_EQ(Text(GetDlgItem(dialog, 11)), "Start automatic port configuration?");
    EXPECT_EQ(Text(GetDlgItem(dialog, 12)), "");
    EXPECT_EQ(Text(GetDlgItem(dialog, 13)), "cancel");
}

TEST_F(WindowTextsTest, MenusAreBuiltFromTablesWithTranslatedTexts)
{
    // A popup entry opens a level and an end entry closes the innermost one. "Exit" therefore
    // falls back into "Options" after "Port Configuration" is closed, and "Help" lands on the bar
    // itself. The end entry after it finds no open level and ends the table.
    const MenuEntry table[] = {
        {MenuEntryPopup, 0, "Options"},
        {MenuEntryItem, 101, "Refresh"},
        {MenuEntrySeparator, 0, nullptr},
        {MenuEntryGrayed, 108, "Dump Memory"},
        {MenuEntryChecked, 2013, "Show Resistance"},
        {MenuEntryPopup, 0, "Port Configuration"},
        {MenuEntryItem, 2001, "Check Cable"},
        {7, 99, "unknown kinds are skipped"},
        {MenuEntryEnd, 0, nullptr},
        {MenuEntryItem, 102, "Exit"},
        {MenuEntryEnd, 0, nullptr},
        {MenuEntryItem, 5555, "Help"},
        {MenuEntryEnd, 0, nullptr},
        {MenuEntryItem, 1, "never reached"},
    };
    const HMENU bar = CreateMenu();
    BuildMenuFromTable(bar, table);
    // Entries without a translation keep their English text. The literal is split after \xFC
    // because the letters "fe" would otherwise be read as further hex digits.
    EXPECT_EQ(DescribeMenu(bar), "> Optionen\n"
                                 "  101 Auffrischen\n"
                                 "  ---\n"
                                 "  108 Dump Memory [grayed]\n"
                                 "  2013 Show Resistance [checked]\n"
                                 "  > Port Configuration\n"
                                 "    2001 Kabel pr\xFC" "fen\n"
                                 "  102 Exit\n"
                                 "5555 Hilfe\n");
    // A null menu or a null table changes nothing: the bar still holds just "Options" and "Help".
    BuildMenuFromTable(nullptr, table);
    BuildMenuFromTable(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
}

TEST_F(WindowTextsTest, PopupsNestAtMostFourDeep)
{
    // The skipped popup opens no level, so four of the five end entries close the open levels and
    // the fifth ends the table.
    const MenuEntry table[] = {
        {MenuEntryPopup, 0, "1"}, {MenuEntryPopup, 0, "2"}, {MenuEntryPopup, 0, "3"}, {MenuEntryPopup, 0, "4"},
        {MenuEntryPopup, 0, "5"},  // too deep: skipped, its item lands on level 4
        {MenuEntryItem, 50, "five"},
        {MenuEntryEnd, 0, nullptr}, {MenuEntryEnd, 0, nullptr}, {MenuEntryEnd, 0, nullptr},
        {MenuEntryEnd, 0, nullptr}, {MenuEntryEnd, 0, nullptr},
    };
    const HMENU menu = CreatePopupMenu();
    BuildMenuFromTable(menu, table);
    EXPECT_EQ(DescribeMenu(menu), "> 1\n"
                                  "  > 2\n"
                                  "    > 3\n"
                                  "      > 4\n"
                                  "        50 five\n");
}

}  // namespace
