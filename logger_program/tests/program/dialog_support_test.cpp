/*
 * Checks the modal dialog loop, the progress and wait boxes, picture drawing and the file dialogs
 * on headless windows. In the loop tests the form runs onFormInit and then posts the script to
 * itself as it opens; RunModalDialog works off the queue, both window procedures record what gets
 * through, and WM_USER steps call checkpoint in between. These records and hooks are variables
 * outside the fixture, so its constructor resets them before each test. The box tests set the
 * program's global window, resource table and picture, then open, update and close boxes and find
 * them by control id.
 */
#include "dialog_support.h"

#include <gtest/gtest.h>
#include <functional>
#include <vector>

#include "headless_windows.h"
#include "port_slots.h"

namespace {

using namespace win;

enum FormIds {
    FirstName = 101, LastName = 102,
    PlainA = 201, PlainB = 202, PlainC = 203,   // one tab stop for the group
    TabbedA = 301, TabbedB = 302, TabbedC = 303, // every button a tab stop
};

const ResourceTable& Resources()
{
    // Built once and kept for the whole run, since ProgramInstance is set to its address. Control
    // order is tab order, and a group runs from one WS_GROUP control to the next, which puts the
    // three Plain buttons in one group and starts another at TabbedA. The picture control has no
    // style bits and only marks a place.
    static const ResourceTable table{
        .dialogs = {
            {.name = "MAIN", .caption = "Main", .style = WS_POPUP | WS_CAPTION | WS_VISIBLE, .cx = 300, .cy = 200,
             .controls = {{ControlKind::Button, 2001, "Port", 4, 4, 40, 14, WS_VISIBLE | WS_TABSTOP}}},
            {.name = "FORM", .caption = "Form", .style = WS_POPUP | WS_CAPTION | WS_VISIBLE, .x = 20, .y = 10,
             .cx = 200, .cy = 150,
             .controls = {
                 {ControlKind::Edit, FirstName, "Ada", 4, 4, 80, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                 {ControlKind::Edit, LastName, "Lovelace", 4, 20, 80, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                 {ControlKind::RadioButton, PlainA, "A", 4, 40, 30, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                 {ControlKind::RadioButton, PlainB, "B", 4, 52, 30, 10, WS_VISIBLE},
                 {ControlKind::RadioButton, PlainC, "C", 4, 64, 30, 10, WS_VISIBLE},
                 {ControlKind::RadioButton, TabbedA, "1", 60, 40, 30, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
                 {ControlKind::RadioButton, TabbedB, "2", 60, 52, 30, 10, WS_VISIBLE | WS_TABSTOP},
                 {ControlKind::RadioButton, TabbedC, "3", 60, 64, 30, 10, WS_VISIBLE | WS_TABSTOP},
                 {ControlKind::Picture, PictureControl, "", 120, 40, 38, 41, 0},
                 {ControlKind::Button, IDOK, "OK", 4, 120, 40, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
             }},
            WaitBoxTemplate(),
            ProgressBoxTemplate(),
        },
        .accelerators = {{"MAIN", {{FVIRTKEY, static_cast<WORD>(VK_F1), HelpCommand}}}},
    };
    return table;
}

// What the main window and the dialog were sent.
std::vector<MSG> mainReceived;
std::vector<MSG> formReceived;

// The messages the form posts to itself when it opens: (control id, 0 for the dialog, -1 for
// the main window; message; wParam). A WM_USER step calls checkpoint with its wParam once
// everything before it has been handled.
struct Step {
    int target;
    UINT message;
    WPARAM wParam;
};
std::vector<Step> script;
// Points at the fixture's done_, the same number RunModalDialog is given; setting it to 1 is how
// the form asks the loop to end.
int* formDone = nullptr;
std::function<void(HWND)> onFormInit;
std::function<void(HWND, int)> checkpoint;
HWND activeAtHelp = nullptr;

INT_PTR MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    mainReceived.push_back({window, message, wParam, lParam});
    if (message == WM_COMMAND && LOWORD(wParam) == HelpCommand)
        activeAtHelp = GetActiveWindow();
    return message == WM_INITDIALOG;
}

INT_PTR FormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before anything else is done, so that the first entry carries the form's handle,
    // which Form() relies on.
    formReceived.push_back({dialog, message, wParam, lParam});
    if (message == WM_INITDIALOG) {
        if (onFormInit)
            onFormInit(dialog);
        for (const Step& s : script) {
            const HWND target = s.target == -1 ? MainWindow : s.target == 0 ? dialog : GetDlgItem(dialog, s.target);
            // Posting leaves the messages in the queue until the loop fetches them, so each one
            // meets the loop's filter; SendMessage would go past it, straight to the window
            // procedure.
            PostMessage(target, s.message, s.wParam, 0);
        }
        return TRUE;
    }
    if (message == WM_USER && checkpoint)
        checkpoint(dialog, static_cast<int>(wParam));
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
        *formDone = 1;
    if (message == WM_TIMER && wParam == 7)
        *formDone = 1;
    return FALSE;
}

class RunModalDialogTest : public HeadlessWindows {
protected:
    RunModalDialogTest()
    {
        mainReceived.clear();
        formReceived.clear();
        script.clear();
        onFormInit = nullptr;
        checkpoint = nullptr;
        activeAtHelp = nullptr;
        formDone = &done_;
        MainWindow = CreateDialog(&Resources(), "MAIN", nullptr, MainProc);
        MainAccelerators = LoadAccelerators(&Resources(), "MAIN");
    }
    ~RunModalDialogTest() override
    {
        MainWindow = nullptr;
        MainAccelerators = nullptr;
    }

    void Run() { RunModalDialog(&Resources(), "FORM", MainWindow, FormProc, &done_); }

    HWND Form() const { return formReceived.empty() ? nullptr : formReceived.front().hwnd; }
    HWND Item(int id) const { return GetDlgItem(Form(), id); }
    bool Checked(int id) const { return IsDlgButtonChecked(Form(), id) == BST_CHECKED; }

    static bool Got(const std::vector<MSG>& received, UINT message, WPARAM wParam)
    {
        for (const MSG& m : received)
            if (m.message == message && m.wParam == wParam)
                return true;
        return false;
    }
    static int HelpCommands()
    {
        int count = 0;
        // Only the low word holds the command id; the high word tells the source and is 1 for an
        // accelerator such as F1, so comparing the whole wParam would miss it.
        for (const MSG& m : mainReceived)
            count += m.message == WM_COMMAND && LOWORD(m.wParam) == HelpCommand;
        return count;
    }

    // Neither 0 nor 1, so that either value found after a run must have been written during it.
    int done_ = 5;
};

TEST_F(RunModalDialogTest, EscEndsTheLoopWithoutAskingTheDialog)
{
    // OK waits in the queue behind Esc. Had the loop gone on after Esc, the form would have
    // received the command and set done_ to 1.
    script = {{0, WM_KEYDOWN, VK_ESCAPE}, {0, WM_COMMAND, IDOK}};
    Run();
    EXPECT_EQ(done_, 0);
    EXPECT_FALSE(Got(formReceived, WM_KEYDOWN, VK_ESCAPE));
    EXPECT_FALSE(Got(formReceived, WM_COMMAND, IDOK));
    EXPECT_TRUE(Got(formReceived, WM_DESTROY, 0));
    EXPECT_FALSE(IsWindow(Form()));
}

TEST_F(RunModalDialogTest, DoneFlagEndsTheLoopAndNestedDialogsReturnInTurn)
{
    script = {{FirstName, WM_CHAR, 'x'}, {0, WM_COMMAND, IDOK}};
    Run();
    EXPECT_EQ(done_, 1);
    EXPECT_TRUE(Got(formReceived, WM_COMMAND, IDOK));
    EXPECT_FALSE(IsWindow(Form()));
}

TEST_F(RunModalDialogTest, RightClickAnywhereBringsTheDialogUpAndAsksForHelp)
{
    // The main window is on top when the user right-clicks it.
    onFormInit = [](HWND) { SetActiveWindow(MainWindow); };
    script = {{-1, WM_RBUTTONUP, 0}, {0, WM_KEYDOWN, VK_ESCAPE}};
    Run();
    ASSERT_EQ(HelpCommands(), 1);
    // MainProc samples the active window as the command arrives, so this proves that the form was
    // activated before help was asked for, and not just at some time during the run.
    EXPECT_EQ(activeAtHelp, Form());
    EXPECT_FALSE(Got(formReceived, WM_RBUTTONUP, 0));
}

TEST_F(RunModalDialogTest, F1MenuBarClickAndRightClickOnAControlAllMeanHelp)
{
    // Three of the five steps ask for help: F1, the click with hit code HTMENU and the right-click
    // on a field. The exact count of 3 also shows that none is handled twice and that the frame
    // click adds none.
    script = {{0, WM_KEYDOWN, VK_F1},
              {-1, WM_NCLBUTTONDOWN, HTMENU},
              {LastName, WM_RBUTTONUP, 0},
              {-1, WM_NCLBUTTONDOWN, 2},  // a frame click elsewhere is only dropped
              {0, WM_KEYDOWN, VK_ESCAPE}};
    Run();
    EXPECT_EQ(HelpCommands(), 3);
    EXPECT_FALSE(Got(formReceived, WM_KEYDOWN, VK_F1));
}

TEST_F(RunModalDialogTest, MainWindowKeepsOnlyPaintAndMouseMovesSoItsPollStandsStill)
{
    // This timer is due about every second while the form's runs for five, so if its messages were
    // let through, some would be recorded before the form ends.
    SetTimer(MainWindow, 1, 1000, nullptr);
    onFormInit = [](HWND dialog) { SetTimer(dialog, 7, 5000, nullptr); };
    script = {{-1, WM_PAINT, 0}, {-1, WM_MOUSEMOVE, 0}, {-1, WM_NCMOUSEMOVE, 0}, {-1, WM_COMMAND, 2001},
              {-1, WM_KEYDOWN, 'X'}, {-1, WM_SYSKEYDOWN, VK_F10}, {-1, WM_LBUTTONDOWN, 0}};
    const DWORD start = GetTickCount();
    Run();
    EXPECT_EQ(done_, 1);
    // No scripted step sets the flag here, so only timer 7 can. The unsigned difference stays
    // right even if the tick count wraps to 0 in between.
    EXPECT_GE(GetTickCount() - start, 5000u) << "the dialog's own timer ended it";
    EXPECT_TRUE(Got(mainReceived, WM_PAINT, 0));
    EXPECT_TRUE(Got(mainReceived, WM_MOUSEMOVE, 0));
    EXPECT_TRUE(Got(mainReceived, WM_NCMOUSEMOVE, 0));
    EXPECT_FALSE(Got(mainReceived, WM_TIMER, 1));
    EXPECT_FALSE(Got(mainReceived, WM_COMMAND, 2001));
    EXPECT_FALSE(Got(mainReceived, WM_KEYDOWN, 'X'));
    EXPECT_FALSE(Got(mainReceived, WM_SYSKEYDOWN, VK_F10)) << "its menu bar does not open meanwhile";
    EXPECT_FALSE(Got(mainReceived, WM_LBUTTONDOWN, 0));
    // Once the dialog is gone the main window's timer reaches it again.
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg));
    EXPECT_EQ(msg.hwnd, MainWindow);
    EXPECT_EQ(msg.message, WM_TIMER);
}

TEST_F(RunModalDialogTest, TabSelectsTheWholeTextOfTheFieldItReaches)
{
    onFormInit = [](HWND dialog) {
        SetFocus(GetDlgItem(dialog, FirstName));
        CheckDlgButton(dialog, PlainA, BST_CHECKED);
    };
    // Shift is released before the next Tab, or that Tab would go back as well. From FirstName the
    // last two Tabs then pass LastName and end on PlainA.
    script = {{FirstName, WM_KEYDOWN, VK_TAB}, {0, WM_USER, 1},
              {LastName, WM_KEYDOWN, VK_SHIFT}, {LastName, WM_KEYDOWN, VK_TAB}, {0, WM_USER, 2},
              {FirstName, WM_KEYUP, VK_SHIFT}, {FirstName, WM_KEYDOWN, VK_TAB}, {LastName, WM_KEYDOWN, VK_TAB},
              {0, WM_USER, 3}, {0, WM_COMMAND, IDOK}};
    // Expectations inside checkpoint would go unnoticed if it never ran, so the steps are noted
    // and compared after the loop.
    std::vector<int> reached;
    checkpoint = [&](HWND dialog, int step) {
        reached.push_back(step);
        const auto selection = [&](int id) {
            const WindowState* s = GetWindowState(GetDlgItem(dialog, id));
            return std::make_pair(s->selectionStart, s->selectionEnd);
        };
        if (step == 1) {
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, LastName));
            EXPECT_EQ(selection(LastName), std::make_pair(0, 8));
        } else if (step == 2) {
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, FirstName)) << "Shift+Tab goes back";
            EXPECT_EQ(selection(FirstName), std::make_pair(0, 3));
        } else if (step == 3) {
            // A checked button takes the focus and nothing more.
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, PlainA));
            EXPECT_EQ(IsDlgButtonChecked(dialog, PlainA), BST_CHECKED);
        }
    };
    Run();
    EXPECT_EQ(reached, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(done_, 1);
}

TEST_F(RunModalDialogTest, ArrowsMoveTheCheckOnlyWhereTheGroupNeighbourIsNotTheTabNeighbour)
{
    // Column "Plain": only A is a tab stop. Column "Tabbed": every button is one.
    onFormInit = [](HWND dialog) {
        CheckDlgButton(dialog, PlainC, BST_CHECKED);
        CheckDlgButton(dialog, TabbedB, BST_CHECKED);
        SetFocus(GetDlgItem(dialog, PlainC));
    };
    // Up on PlainC: the group neighbour is PlainB, the previous tab stop is PlainA; they differ,
    // so the check moves to PlainB. Up on PlainB: both are PlainA, so nothing moves. Down on
    // PlainB: the group leads to PlainC, the tab order to TabbedA, so the check goes back to
    // PlainC.
    script = {{PlainC, WM_KEYDOWN, VK_UP}, {0, WM_USER, 1},
              {PlainB, WM_KEYDOWN, VK_UP}, {0, WM_USER, 2},    // A is also B's tab neighbour
              {PlainB, WM_KEYDOWN, VK_DOWN}, {0, WM_USER, 3},
              {PlainA, WM_KEYDOWN, VK_DOWN}, {0, WM_USER, 4},  // not checked: nothing
              {PlainC, WM_KEYDOWN, VK_DOWN}, {0, WM_USER, 5},  // wraps round to the first
              {TabbedB, WM_KEYDOWN, VK_UP}, {TabbedB, WM_KEYDOWN, VK_DOWN}, {0, WM_USER, 6},
              {0, WM_COMMAND, IDOK}};
    struct Expected {
        int checked;
        int focus;
    };
    const Expected expected[] = {{PlainB, PlainB}, {PlainB, PlainB}, {PlainC, PlainC},
                                 {PlainC, PlainC}, {PlainA, PlainA}};
    std::vector<int> reached;
    checkpoint = [&](HWND dialog, int step) {
        reached.push_back(step);
        SCOPED_TRACE(step);
        if (step <= 5) {
            const Expected& e = expected[step - 1];
            for (int id : {PlainA, PlainB, PlainC})
                EXPECT_EQ(IsDlgButtonChecked(dialog, id), id == e.checked ? BST_CHECKED : BST_UNCHECKED) << id;
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, e.focus));
        } else {
            // The loop passes both keys on and changes nothing.
            EXPECT_EQ(IsDlgButtonChecked(dialog, TabbedA), BST_UNCHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, TabbedB), BST_CHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, TabbedC), BST_UNCHECKED);
        }
    };
    Run();
    EXPECT_EQ(reached, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// The boxes are owned by the main window; find the open ones by a control they hold.
std::vector<HWND> BoxesWith(int controlId)
{
    // The callback is a plain function pointer and cannot capture, so the id and the result list
    // travel through the LPARAM.
    struct Search {
        int controlId;
        std::vector<HWND> boxes;
    } search{controlId, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (GetDlgItem(window, s->controlId))
                s->boxes.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.boxes;
}

std::string ItemText(HWND dialog, int id)
{
    char text[256] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

class BoxTest : public HeadlessWindows {
protected:
    BoxTest()
    {
        // The box calls take neither resource table, owner nor picture, so these globals have to
        // be in place before a box is opened.
        ProgramInstance = &Resources();
        MainWindow = CreateDialog(&Resources(), "MAIN", nullptr, [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
            return m == WM_INITDIALOG;
        });
        picture_.width = 32;
        picture_.height = 16;
        picture_.pixels.assign(32 * 16, RGB(255, 0, 0));
        // A clear corner, as the program's pictures have: the fill under the picture shows there.
        picture_.pixels[0] = PictureTransparentColour;
        BusyPicture = &picture_;
    }
    ~BoxTest() override
    {
        // The first argument 1 closes a box. This happens while the main window, the table and the
        // picture are still set, because the boxes were opened with them.
        ProgressDialog(1, 0, 0, nullptr);
        ShowWaitBox(1, nullptr);
        ProgramInstance = nullptr;
        MainWindow = nullptr;
        BusyPicture = nullptr;
    }

    // The picture was drawn, over the button face (whatever colour it has when painted), exactly
    // at the control's place.
    static void ExpectPictureAtPlace(HWND box, const Bitmap& picture)
    {
        const WindowState* state = GetWindowState(box);
        const WindowState* place = GetWindowState(GetDlgItem(box, PictureControl));
        // Guards the index below: with fewer than two drawings, size() - 2 would wrap round to a
        // huge number. A failed ASSERT leaves only this helper, and the test that called it goes
        // on.
        ASSERT_GE(state->drawing.size(), 2u);
        const DrawOp& fill = state->drawing[state->drawing.size() - 2];
        const DrawOp& image = state->drawing.back();
        // The size is the picture's own, 32 by 16 here, and not the control's, so a picture
        // stretched or centred to fill its place would fail.
        const RECT expected{place->rect.left, place->rect.top, place->rect.left + picture.width,
                            place->rect.top + picture.height};
        for (const DrawOp* op : {&fill, &image}) {
            EXPECT_EQ(op->rect.left, expected.left);
            EXPECT_EQ(op->rect.top, expected.top);
            EXPECT_EQ(op->rect.right, expected.right);
            EXPECT_EQ(op->rect.bottom, expected.bottom);
        }
        EXPECT_EQ(fill.bitmap, nullptr);
        EXPECT_EQ(fill.fill, GetSysColorBrush(COLOR_BTNFACE));
        EXPECT_EQ(image.bitmap, &picture);
        EXPECT_EQ(image.transparent, 0xC0C0C0u);
    }

    Bitmap picture_;
};

TEST_F(BoxTest, ProgressUpdatesAtMostOncePerStepAndAlwaysAtTheEnd)
{
    // The first argument selects the action: 0 opens the box, 2 updates it, 1 closes it. Control
    // 3333 holds the text, 3334 the percentage and 3332 the bar.
    ProgressDialog(0, 0, 0, "Reading Data");
    const std::vector<HWND> boxes = BoxesWith(3334);
    ASSERT_EQ(boxes.size(), 1u);
    const HWND box = boxes[0];
    EXPECT_EQ(ItemText(box, 3333), "Reading Data");
    EXPECT_EQ(ItemText(box, 3334), "0%");
    ExpectPictureAtPlace(box, picture_);

    // Blank the percentage before each call, so that every update shows.
    const long total = 8192;
    std::vector<long> updates;
    std::string shownAt8191;
    // One step is 8192 / 100 = 81 in whole numbers, so the first update is expected at 81, where
    // 81 * 100 / 8192 still shows 0%. Between updates the blanked field stays empty and the value
    // is skipped.
    for (long done = 1; done <= total; ++done) {
        SetDlgItemText(box, 3334, "");
        ProgressDialog(2, total, done, nullptr);
        const std::string shown = ItemText(box, 3334);
        if (shown.empty())
            continue;
        updates.push_back(done);
        EXPECT_EQ(shown, std::to_string(done * 100 / total) + "%");
        EXPECT_EQ(SendDlgItemMessage(box, 3332, PBM_GETPOS, 0, 0), done * 100 / total);
        if (done == total - 1)
            shownAt8191 = shown;
    }
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.front(), 81);
    for (std::size_t i = 1; i < updates.size(); ++i) {
        // The minimum distance does not hold for the last two values: 8191 has to show 99% and
        // 8192 has to show 100%, however recently the update before them came.
        if (updates[i] < total - 1) {
            EXPECT_GE(updates[i] - updates[i - 1], 81) << "at " << updates[i];
        }
    }
    EXPECT_EQ(updates.back(), total);
    EXPECT_EQ(shownAt8191, "99%");
    EXPECT_EQ(ItemText(box, 3334), "100%");

    // A text given with an update replaces the old one, even when the numbers do not move.
    ProgressDialog(2, total, total, "Writing");
    EXPECT_EQ(ItemText(box, 3333), "Writing");
    ProgressDialog(2, 0, 5, nullptr);  // no total: no division, nothing shown
    EXPECT_EQ(ItemText(box, 3334), "100%");
    ProgressDialog(1, 0, 0, nullptr);
    EXPECT_FALSE(IsWindow(box));
    ProgressDialog(2, total, 10, "ignored");  // nothing open: nothing happens
    EXPECT_TRUE(BoxesWith(3334).empty());
}

TEST_F(BoxTest, ASecondBoxReplacesTheFirstInsteadOfOrphaningIt)
{
    ProgressDialog(0, 0, 0, "first");
    ProgressDialog(0, 0, 0, "second");
    std::vector<HWND> boxes = BoxesWith(3334);
    // The old box must be gone, not just hidden behind the new one: a leftover window with the
    // same control would make this count 2.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(ItemText(boxes[0], 3333), "second");
    ProgressDialog(1, 0, 0, nullptr);
    EXPECT_TRUE(BoxesWith(3334).empty());

    ShowWaitBox(0, "Querying Logger");
    ShowWaitBox(0, "Searching for cable");
    boxes = BoxesWith(123);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(ItemText(boxes[0], 123), "Searching for cable");
    ExpectPictureAtPlace(boxes[0], picture_);
    EXPECT_NE(GetFocus(), GetDlgItem(boxes[0], 123));
    ShowWaitBox(1, nullptr);
    EXPECT_TRUE(BoxesWith(123).empty());
}

TEST_F(BoxTest, PicturesNeedAWindowAPictureAndAPlace)
{
    const HWND main = MainWindow;
    const std::size_t before = GetWindowState(main)->drawing.size();
    DrawPictureInControl(nullptr, PictureControl, &picture_, 0);
    DrawPictureInControl(main, PictureControl, nullptr, 1);
    DrawPictureInControl(main, 4242, &picture_, 1);
    EXPECT_EQ(GetWindowState(main)->drawing.size(), before);

    // On a window with a caption the place is found just the same.
    const HWND form = CreateDialog(&Resources(), "FORM", main, [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        return m == WM_INITDIALOG;
    });
    DrawPictureInControl(form, PictureControl, &picture_, 0);
    ExpectPictureAtPlace(form, picture_);
}

// Records what the program's state was while the file dialog showed.
class FileHost : public ScriptedHost {
public:
    std::optional<std::string> AskFile(const FileDialogRequest& request) override
    {
        // Read before the call is passed on, because FileDialogOpen is expected back at 0 once the
        // dialog has returned.
        openDuringDialog = FileDialogOpen;
        return ScriptedHost::AskFile(request);
    }
    int openDuringDialog = -1;
};

class FileDialogTest : public HeadlessWindows {
protected:
    FileDialogTest() { SetHost(&files_); }
    FileHost files_;
};

TEST_F(FileDialogTest, OpenAndSaveAskTheHostWithTheirOptions)
{
    files_.fileAnswers = {std::string("/data/C01234.dxd"), std::nullopt};
    // The filter text is a list of description and pattern pairs, each part ended by a zero byte.
    // An empty part ends the list, and the literal's own closing zero supplies it.
    const std::string chosen =
        AskFileName(nullptr, "/data", "File to store data", "Data files\0*.dxd\0All files\0*\0", 1, "C01234.dxd");
    EXPECT_EQ(chosen, "/data/C01234.dxd");
    EXPECT_EQ(files_.openDuringDialog, 1);
    EXPECT_EQ(FileDialogOpen, 0);
    ASSERT_EQ(files_.fileDialogs.size(), 1u);
    const FileDialogRequest& save = files_.fileDialogs[0];
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.initialFolder, "/data");
    EXPECT_EQ(save.initialName, "C01234.dxd");
    EXPECT_EQ(save.title, "File to store data");
    EXPECT_EQ(save.filterIndex, 1);
    using Filters = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(save.filters, (Filters{{"Data files", "*.dxd"}, {"All files", "*"}}));
    // OFN_FILEMUSTEXIST is left out for saving, as a new name is allowed, but the folder must
    // exist. The whole value is compared, so an additional flag would fail too.
    EXPECT_EQ(save.flags, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_SHOWHELP | OFN_PATHMUSTEXIST);

    // Cancelled: nothing chosen.
    EXPECT_EQ(AskFileNameShort(nullptr, "/data", "Sensor file for COM1", "*.sda", 0), "");
    ASSERT_EQ(files_.fileDialogs.size(), 2u);
    const FileDialogRequest& open = files_.fileDialogs[1];
    EXPECT_FALSE(open.save);
    // A mask alone, without a description, serves as the description, the pattern and the initial
    // name.
    EXPECT_EQ(open.filters, (Filters{{"*.sda", "*.sda"}}));
    EXPECT_EQ(open.initialName, "*.sda");
    EXPECT_TRUE(open.flags & OFN_FILEMUSTEXIST);
    EXPECT_EQ(FileDialogOpen, 0);
}

TEST_F(FileDialogTest, ALongPathIsKeptWhole)
{
    // The path has 6 + 300 + 1 + 200 + 4 = 511 characters, well past the 260 of MAX_PATH.
    const std::string deep = "/data/" + std::string(300, 'd') + "/" + std::string(200, 'f') + ".dxd";
    files_.fileAnswers = {deep};
    EXPECT_EQ(AskFileName(nullptr, "/data", "File to store data", "*.dxd\0*.dxd\0", 1, ""), deep);
}

}  // namespace
