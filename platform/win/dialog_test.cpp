/*
 * Checks how dialogs made from templates behave: creation, layout, keyboard order, clicks and
 * keys, the state of each kind of control, destruction, and the drawings kept for a client area. A
 * test creates a dialog whose procedure records its messages, acts on it through Win32-style calls
 * or the User... functions that stand for a display's input, and then compares return values, the
 * recorded messages or the WindowState. Received() holds the messages and Commands() shows the
 * notifications among them as pairs of control id and code. Both include what the setup caused, so
 * tests clear Received() just before the step they examine.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/win/win_test_fixture.h"

namespace win::testing {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class DialogTest : public WinTest {};

TEST_F(DialogTest, TemplateBecomesADialogWithItsControls) {
    HWND dialog = Sample();
    ASSERT_NE(dialog, nullptr);
    char text[64];
    GetWindowText(dialog, text, sizeof text);
    EXPECT_STREQ(text, "Sample");
    GetClassName(dialog, text, sizeof text);
    EXPECT_STREQ(text, "#32770");

    struct Expect {
        int id;
        const char* className;
        bool visible;
        bool enabled;
    };
    // Visible and enabled are separate states: kPlace is hidden yet enabled, and kDisabled is
    // shown yet disabled. Later tests depend on both, for tab order, clicks and drawing.
    for (const Expect& e : {Expect{kLabel, "Static", true, true}, Expect{kName, "Edit", true, true},
                            Expect{kSend, "Button", true, true}, Expect{kPort, "ComboBox", true, true},
                            Expect{kPlace, "Static", false, true}, Expect{kDisabled, "Button", true, false},
                            Expect{kBar, "msctls_progress32", true, true}}) {
        SCOPED_TRACE(e.id);
        HWND item = GetDlgItem(dialog, e.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(GetDlgCtrlID(item), e.id);
        EXPECT_EQ(GetParent(item), dialog);
        GetClassName(item, text, sizeof text);
        EXPECT_STREQ(text, e.className);
        EXPECT_EQ(IsWindowVisible(item), e.visible);
        EXPECT_EQ(IsWindowEnabled(item), e.enabled);
    }
    EXPECT_TRUE(GetWindowStyle(GetDlgItem(dialog, kName)) & WS_TABSTOP);
    // An id that no control has gives null, not the dialog or a neighbour.
    EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);

    // WM_INITDIALOG came first, naming the first tab stop, which then took the focus; the
    // dialog showed after it and became the active window.
    ASSERT_FALSE(Received().empty());
    EXPECT_EQ(Received()[0].message, WM_INITDIALOG);
    EXPECT_EQ(reinterpret_cast<HWND>(Received()[0].wParam), GetDlgItem(dialog, kName));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kName));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(GetActiveWindow(), dialog);
}

TEST_F(DialogTest, MissingTemplateOrUnregisteredClassCreatesNothing) {
    EXPECT_EQ(CreateDialog(&SampleResources(), "NONE", nullptr, RecordingProc), nullptr);
    EXPECT_EQ(CreateDialog(nullptr, "SAMPLE", nullptr, RecordingProc), nullptr);
    EXPECT_EQ(CreateDialog(&SampleResources(), "OWNCLASS", nullptr, RecordingProc), nullptr);
    // The same template that failed above works once its class is registered. A second
    // registration of the name answers 0, so a class is not replaced silently.
    EXPECT_NE(RegisterClass({"OWNCLASS"}), 0u);
    EXPECT_EQ(RegisterClass({"OWNCLASS"}), 0u);
    HWND own = CreateDialog(&SampleResources(), "OWNCLASS", nullptr, RecordingProc);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(IsWindowVisible(own));  // no WS_VISIBLE in its template: shown by the caller
}

TEST_F(DialogTest, AWindowOfAClassWithAnIconCarriesIt) {
    // Static because the window state points at this very object and holds no copy of the pixels,
    // as the comparison of addresses below shows.
    static const Bitmap icon{1, 1, {RGB(0, 160, 0)}};
    RegisterClass({"OWNCLASS", &icon});
    HWND own = CreateDialog(&SampleResources(), "OWNCLASS", nullptr, RecordingProc);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(GetWindowState(own)->image, &icon);
    EXPECT_EQ(GetWindowState(Sample())->image, nullptr);  // the plain dialog class has none
}

TEST_F(DialogTest, GeometryIsInDialogUnitsAndTheFrameMetricsLeadBackToTheClientArea) {
    HWND dialog = Sample();
    RECT client, frame, place;
    GetClientRect(dialog, &client);
    // At 1.5 pixels per unit across and 1.625 down, 200 units make 300 pixels and 120 units make
    // 195.
    EXPECT_EQ(client.right, 300);   // 200 units across
    EXPECT_EQ(client.bottom, 195);  // 120 units down
    GetWindowRect(dialog, &frame);
    GetWindowRect(GetDlgItem(dialog, kPlace), &place);
    // The control's place in the client area, from screen rectangles and system metrics.
    const int x = place.left - (frame.left + GetSystemMetrics(SM_CXBORDER));
    const int y = place.top - (frame.top + GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYCAPTION));
    // 120 * 1.5 is 180 exactly, while 34 * 1.625 is 55.25 and loses its fraction.
    EXPECT_EQ(x, 180);  // 120 units
    EXPECT_EQ(y, 55);   // 34 units
    EXPECT_EQ(place.right - place.left, 57);
    // The same corner by the direct way. ScreenToClient must agree with the sum of frame, border
    // and caption, since programs may place drawings by either.
    POINT p{place.left, place.top};
    ScreenToClient(dialog, &p);
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);

    // A menu bar moves the frame up, not the client area.
    SetMenu(dialog, CreateMenu());
    RECT withMenu;
    GetWindowRect(dialog, &withMenu);
    // The top edge gets smaller by the height of the menu bar, so the difference is taken as old
    // minus new.
    EXPECT_EQ(frame.top - withMenu.top, GetSystemMetrics(SM_CYMENU));
}

TEST_F(DialogTest, TabOrderSkipsHiddenDisabledAndNonStopsAndWraps) {
    HWND dialog = Sample();
    auto id = [](HWND w) { return GetDlgCtrlID(w); };
    HWND name = GetDlgItem(dialog, kName);
    std::vector<int> forward;
    HWND at = name;
    // Each step moves on from the control just found, because the assignment to at happens inside
    // the call. Five steps visit the four other stops and come back to kName, which shows the
    // wrap.
    for (int i = 0; i < 5; ++i) forward.push_back(id(at = GetNextDlgTabItem(dialog, at, FALSE)));
    EXPECT_EQ(forward, (std::vector<int>{kSend, kRadioA, kPort, IDOK, kName}));
    // Backwards from the first stop the order wraps to the last one, IDOK.
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, name, TRUE)), IDOK);
    // Stops are judged at the time of the call: once enabled, kDisabled follows IDOK, and once
    // kSend is hidden the step from kName goes straight to kRadioA.
    EnableWindow(GetDlgItem(dialog, kDisabled), TRUE);
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, GetDlgItem(dialog, IDOK), FALSE)), kDisabled);
    ShowWindow(GetDlgItem(dialog, kSend), SW_HIDE);
    EXPECT_EQ(id(GetNextDlgTabItem(dialog, name, FALSE)), kRadioA);
}

TEST_F(DialogTest, GroupNeighboursStayInsideTheGroupAndWrap) {
    HWND dialog = Sample();
    // Takes and gives control ids, so that the expectations read as steps between ids; TRUE for
    // previous walks backwards.
    auto next = [&](int from, BOOL previous) { return GetDlgCtrlID(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, from), previous)); };
    EXPECT_EQ(next(kRadioA, FALSE), kRadioB);
    EXPECT_EQ(next(kRadioC, FALSE), kRadioA);
    EXPECT_EQ(next(kRadioA, TRUE), kRadioC);
    // The tab neighbour of radio A is the list, its group neighbour radio B.
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dialog, GetDlgItem(dialog, kRadioA), FALSE)), kPort);
    EXPECT_EQ(next(kSend, FALSE), kSend);  // alone in its group
}

TEST_F(DialogTest, ClicksToggleCheckBoxesMoveRadioChecksAndNotifyTheDialog) {
    HWND dialog = Sample();
    Received().clear();
    // kSend is a check box that flips by itself on each click. A posted-style mouse release and
    // BM_CLICK have the same effect, so the second one clears it again.
    SendDlgItemMessage(dialog, kSend, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kSend), BST_CHECKED);
    SendDlgItemMessage(dialog, kSend, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kSend), BST_UNCHECKED);

    // Sets the starting check from the program's side. This sends no BN_CLICKED, which is why
    // kRadioA is missing from the commands at the end.
    CheckDlgButton(dialog, kRadioA, BST_CHECKED);
    SendDlgItemMessage(dialog, kRadioC, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioA), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioC), BST_CHECKED);

    SendDlgItemMessage(dialog, kDisabled, BM_CLICK, 0, 0);  // disabled: nothing
    SendDlgItemMessage(dialog, IDOK, BM_CLICK, 0, 0);
    // The order is that of the clicks. Each accepted click notifies once, and the click on
    // kDisabled leaves no entry.
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{kSend, BN_CLICKED}, {kSend, BN_CLICKED}, {kRadioC, BN_CLICKED}, {IDOK, BN_CLICKED}}));
}

// Return reaches the window with the focus; the dialog manager turns it into a button press.
TEST_F(DialogTest, ReturnPressesTheFocusedOrTheDefaultButton) {
    // One key press: which template to build, where the focus is, and the commands that must
    // result; an empty list means that the key presses nothing.
    struct Case {
        const char* name;
        const char* dialogTemplate;
        int focus;  // 0: the dialog itself
        bool disableDefault;
        std::vector<std::pair<int, int>> commands;
    };
    const std::vector<Case> cases{
        {"in a field: the default button", "DEFAULT", kName, false, {{kGo, BN_CLICKED}}},
        {"on the dialog: the default button", "DEFAULT", 0, false, {{kGo, BN_CLICKED}}},
        {"on another button: that button", "DEFAULT", kOther, false, {{kOther, BN_CLICKED}}},
        {"default button disabled: nothing", "DEFAULT", kName, true, {}},
        {"no default button: IDOK", "SAMPLE", kName, false, {{IDOK, BN_CLICKED}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND dialog = CreateDialog(&SampleResources(), c.dialogTemplate, nullptr, RecordingProc);
        EnableWindow(GetDlgItem(dialog, kGo), !c.disableDefault);
        // A focus of 0 in the table stands for the dialog window, which has no control id to look
        // up.
        const HWND focus = c.focus ? GetDlgItem(dialog, c.focus) : dialog;
        SetFocus(focus);
        // Cleared after the focus is set, since an edit field that loses the focus notifies the
        // dialog too and would add to the commands.
        Received().clear();
        // The key goes to the window with the focus, as a real key press would, and not to the
        // dialog. The test thus covers the way from a control to its dialog.
        const MSG key{focus, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
        DispatchMessage(&key);
        EXPECT_EQ(Commands(), c.commands);
        DestroyWindow(dialog);
    }
}

// Space acts on the focused control as a click does; in a field it is only a typed character.
TEST_F(DialogTest, SpacePressesTheFocusedButtonOrBox) {
    struct Case {
        const char* name;
        const char* dialogTemplate;
        int focus;
        std::vector<std::pair<int, int>> commands;
    };
    const std::vector<Case> cases{
        {"a push button", "DEFAULT", kOther, {{kOther, BN_CLICKED}}},
        {"a check box", "SAMPLE", kSend, {{kSend, BN_CLICKED}}},
        {"a radio button", "SAMPLE", kRadioB, {{kRadioB, BN_CLICKED}}},
        {"an edit field", "SAMPLE", kName, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND dialog = CreateDialog(&SampleResources(), c.dialogTemplate, nullptr, RecordingProc);
        HWND focus = GetDlgItem(dialog, c.focus);
        SetFocus(focus);
        // Read before the key so that the check below tests for a change and does not depend on
        // the state the template starts with.
        const UINT checkBefore = IsDlgButtonChecked(dialog, c.focus);
        Received().clear();
        const MSG key{focus, WM_KEYDOWN, VK_SPACE, 0, 0, {}};
        DispatchMessage(&key);
        EXPECT_EQ(Commands(), c.commands);
        // Just these two controls have a check mark to change; for the push button and the edit
        // field the list of commands says it all.
        if (c.focus == kSend || c.focus == kRadioB) {
            EXPECT_NE(IsDlgButtonChecked(dialog, c.focus), checkBefore);
        }
        DestroyWindow(dialog);
    }
}

TEST_F(DialogTest, ReturnInAWindowOfItsOwnClassIsLeftToIt) {
    RegisterClass({"OWNCLASS"});
    HWND window = CreateDialog(&SampleResources(), "OWNCLASS", nullptr, RecordingProc);
    ASSERT_NE(window, nullptr);
    Received().clear();
    SendMessage(window, WM_KEYDOWN, VK_RETURN, 0);
    // The procedure gets the key itself and nothing else, so no button press was made from it.
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0].message, WM_KEYDOWN);
}

TEST_F(DialogTest, EditFieldsNotifyChangesAndLostFocusAndSelectText) {
    HWND dialog = Sample();
    Received().clear();
    SetDlgItemText(dialog, kName, "hello");
    HWND name = GetDlgItem(dialog, kName);
    // The range 0 to -1 selects the whole text, which EM_GETSEL then reports as real positions, 0
    // and 5 for "hello".
    SendMessage(name, EM_SETSEL, 0, -1);
    // Starts at 9, which is neither expected value, so a message that writes nothing through the
    // two pointers is noticed.
    DWORD start = 9, end = 9;
    SendMessage(name, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
    SendMessage(name, EM_LIMITTEXT, 30, 0);
    EXPECT_EQ(GetWindowState(name)->limit, 30);

    // kName has had the focus since the dialog was created, so moving it away causes the
    // EN_KILLFOCUS between the two changes.
    SetFocus(GetDlgItem(dialog, kSend));
    UserEditedText(name, "typed");  // from the display
    // A text set by the program and one typed by the user both give EN_CHANGE.
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{kName, EN_CHANGE}, {kName, EN_KILLFOCUS}, {kName, EN_CHANGE}}));
    char text[4];
    // Four bytes hold three characters and the terminator, and the result counts the characters
    // copied, not the five in the field.
    EXPECT_EQ(GetDlgItemText(dialog, kName, text, sizeof text), 3u);  // cut to the buffer
    EXPECT_STREQ(text, "typ");
}

// Typing goes on where the caret is: a user's edit must not send the caret back to the start
// (that typed every text backwards), while a text the program sets starts at the beginning.
TEST_F(DialogTest, TypingKeepsTheCaretWhereTheUserLeftIt) {
    HWND dialog = Sample();
    HWND name = GetDlgItem(dialog, kName);
    const auto selection = [name] {
        DWORD start = 99, end = 99;
        SendMessage(name, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return std::pair<DWORD, DWORD>{start, end};
    };
    // No caret is given, so it goes after the last character: both ends of the empty selection are
    // 2.
    UserEditedText(name, "He");
    EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{2, 2}));
    // An x typed after the H leaves the caret at 2, in the middle of the text. The default would
    // have put it at 3.
    UserEditedText(name, "Hxe", 2);
    EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{2, 2}));
    UserEditedText(name, "Hxe", 1);  // no change of text: nothing to learn
    EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{2, 2}));
    SetDlgItemText(dialog, kName, "set");
    EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{0, 0}));

    // Typing stops at the field's limit: what is kept is what the field can show.
    SendMessage(name, EM_LIMITTEXT, 5, 0);
    // Ten digits against a limit of 5 keep the first five; the edit is cut, not refused.
    UserEditedText(name, "4294967297");
    char text[16];
    GetDlgItemText(dialog, kName, text, sizeof text);
    EXPECT_STREQ(text, "42949");
}

// The limit is for typing: a longer text the program sets is kept whole, an edit of it keeps
// the rest, and typing cannot make it longer still.
TEST_F(DialogTest, TextLimitLeavesTextThatTheProgramSetsWhole) {
    HWND dialog = Sample();
    HWND name = GetDlgItem(dialog, kName);
    SendMessage(name, EM_LIMITTEXT, 5, 0);
    const auto text = [dialog] {
        char shown[16] = {};
        GetDlgItemText(dialog, kName, shown, sizeof shown);
        return std::string(shown);
    };
    SetDlgItemText(dialog, kName, "12345678");
    EXPECT_EQ(text(), "12345678");
    // Seven characters are still over the limit of 5, yet nothing is cut, because the edit made
    // the text shorter than the eight it had.
    UserEditedText(name, "1234578");  // one character deleted
    EXPECT_EQ(text(), "1234578");
    // Ten characters come back to seven, the length before this edit. The results fit a cap of the
    // larger of limit and present length: max(5, 8) for the deletion, max(5, 7) here.
    UserEditedText(name, "1234578901");  // typed at the end
    EXPECT_EQ(text(), "1234578");
}

TEST_F(DialogTest, DropDownListAndProgressBarKeepTheirValuesInRange) {
    HWND dialog = Sample();
    EXPECT_EQ(SendDlgItemMessage(dialog, kPort, CB_GETCURSEL, 0, 0), CB_ERR);
    // CB_ADDSTRING answers the index of the new item, so the two calls give 0 and 1.
    EXPECT_EQ(SendDlgItemMessage(dialog, kPort, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Com")), 0);
    EXPECT_EQ(SendDlgItemMessage(dialog, kPort, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Usb-Com")), 1);
    EXPECT_EQ(SendDlgItemMessage(dialog, kPort, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendDlgItemMessage(dialog, kPort, CB_GETCURSEL, 0, 0), 1);
    // With two items the valid indices are 0 and 1. An index of 2 is an error and also drops the
    // selection made before, as the next line checks.
    EXPECT_EQ(SendDlgItemMessage(dialog, kPort, CB_SETCURSEL, 2, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessage(dialog, kPort, CB_GETCURSEL, 0, 0), CB_ERR);
    Received().clear();
    UserSelectedItem(GetDlgItem(dialog, kPort), 0);
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{kPort, CBN_SELCHANGE}}));
    // Emptying the list must clear the selection as well, or the index 0 just picked would point
    // at no item.
    SendDlgItemMessage(dialog, kPort, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendDlgItemMessage(dialog, kPort, CB_GETCURSEL, 0, 0), CB_ERR);

    SendDlgItemMessage(dialog, kBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    // PBM_SETPOS answers the position before the call: first 0, then 99. The 250 is held at the
    // upper end of the range, so the bar reads 100.
    EXPECT_EQ(SendDlgItemMessage(dialog, kBar, PBM_SETPOS, 99, 0), 0);
    EXPECT_EQ(SendDlgItemMessage(dialog, kBar, PBM_SETPOS, 250, 0), 99);
    EXPECT_EQ(SendDlgItemMessage(dialog, kBar, PBM_GETPOS, 0, 0), 100);
}

TEST_F(DialogTest, NumbersReadFromFields) {
    HWND dialog = Sample();
    struct Case {
        const char* text;
        BOOL isSigned;
        UINT value;
        BOOL ok;
    };
    // The whole text must be a number, apart from blanks around it; "3x" is not read as 3. The
    // unsigned range ends at 4294967295, and one more is a failure with value 0, not a wrapped
    // result. A minus sign is accepted just when the caller asks for a signed number.
    for (const Case& c : {Case{"42", FALSE, 42, TRUE}, Case{" 7 ", FALSE, 7, TRUE}, Case{"", FALSE, 0, FALSE},
                          Case{"3x", FALSE, 0, FALSE}, Case{"COM3", FALSE, 0, FALSE}, Case{"-5", FALSE, 0, FALSE},
                          Case{"-5", TRUE, static_cast<UINT>(-5), TRUE}, Case{"4294967295", FALSE, 4294967295u, TRUE},
                          Case{"4294967296", FALSE, 0, FALSE}}) {
        SCOPED_TRACE(c.text);
        SetDlgItemText(dialog, kName, c.text);
        // 2 is neither TRUE nor FALSE, so the comparison shows that ok is written on failure too.
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(dialog, kName, &ok, c.isSigned), c.value);
        EXPECT_EQ(ok, c.ok);
    }
    // The signed flag decides how the bits are written out: read as unsigned, the same value would
    // be 4294967293.
    SetDlgItemInt(dialog, kName, static_cast<UINT>(-3), TRUE);
    char text[8];
    GetDlgItemText(dialog, kName, text, sizeof text);
    EXPECT_STREQ(text, "-3");
}

TEST_F(DialogTest, DestroyingEndsOwnedDialogsFirstAndGivesActivationBack) {
    HWND main = Sample();
    HWND child = CreateDialog(&SampleResources(), "CHILD", main, RecordingProc);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), main);
    EXPECT_EQ(GetActiveWindow(), child);
    DestroyWindow(child);
    EXPECT_FALSE(IsWindow(child));
    // The owner becomes active again when its dialog goes, so the user is not left without an
    // active window.
    EXPECT_EQ(GetActiveWindow(), main);

    // A new child of the same owner, this time left open so that destroying the owner has to end
    // it.
    child = CreateDialog(&SampleResources(), "CHILD", main, RecordingProc);
    Received().clear();
    DestroyWindow(main);
    // Exactly two messages, the owned dialog's first: its procedure can still count on the owner
    // while it handles WM_DESTROY.
    ASSERT_EQ(Received().size(), 2u);
    EXPECT_EQ(Received()[0].window, child);
    EXPECT_EQ(Received()[0].message, WM_DESTROY);
    EXPECT_EQ(Received()[1].window, main);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(DialogTest, CloseLeftToTheDialogManagerMeansCancel) {
    HWND dialog = Sample();
    Received().clear();
    SendMessage(dialog, WM_CLOSE, 0, 0);
    MSG msg;
    // The command waits in the queue and is not sent at once. PeekMessage takes it without
    // blocking, so a missing message fails the test instead of hanging it.
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_COMMAND);
    EXPECT_EQ(LOWORD(msg.wParam), IDCANCEL);
}

// The list to fill travels as the LPARAM. The id is stored before the test, so kPort, which ends
// the enumeration by a false result, is still the last one listed.
BOOL CollectIds(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<int>*>(data)->push_back(GetDlgCtrlID(window));
    return GetDlgCtrlID(window) != kPort;
}

TEST_F(DialogTest, ChildEnumerationFollowsTheTemplateAndStopsOnRequest) {
    HWND dialog = Sample();
    std::vector<int> ids;
    EnumChildWindows(dialog, CollectIds, reinterpret_cast<LPARAM>(&ids));
    EXPECT_EQ(ids, (std::vector<int>{kLabel, kName, kSend, kRadioA, kRadioB, kRadioC, kPort}));
}

TEST_F(DialogTest, DrawingStaysUntilAControlOverItShowsOrHides) {
    HWND dialog = Sample();
    const Bitmap picture{2, 1, {RGB(255, 0, 0), RGB(192, 192, 192)}};
    HDC dc = GetDC(dialog);
    // This is the rectangle of kPlace in client pixels: it starts at 180, 55 and is 57 wide, as
    // the geometry test finds.
    RECT area{180, 55, 237, 122};  // over the hidden picture place
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    TransparentBlt(dc, 180, 55, &picture, RGB(192, 192, 192));
    RECT elsewhere{0, 0, 5, 5};
    FillRect(dc, &elsewhere, CreateSolidBrush(RGB(1, 2, 3)));
    ReleaseDC(dialog, dc);
    const auto& drawing = GetWindowState(dialog)->drawing;
    ASSERT_EQ(drawing.size(), 3u);
    EXPECT_EQ(drawing[1].bitmap, &picture);
    // The call gives a corner and no size, so the recorded rectangle takes the bitmap's: 180 plus
    // a width of 2 is 182.
    EXPECT_EQ(drawing[1].rect.right, 182);

    ShowWindow(GetDlgItem(dialog, kPlace), SW_SHOW);
    ShowWindow(GetDlgItem(dialog, kPlace), SW_HIDE);
    // The fill and the picture lay over the control and are gone, while the small fill in the
    // corner does not touch it and stays.
    ASSERT_EQ(GetWindowState(dialog)->drawing.size(), 1u);
    EXPECT_EQ(GetWindowState(dialog)->drawing[0].fill.colour, RGB(1, 2, 3));
}

// A theme's colours replace the classic ones: what was filled with a system colour paints in
// the new one, every window is painted again, and a colour of its own stays as it was.
TEST_F(DialogTest, SystemColoursChangeWhatIsPaintedWithThem) {
    // Records the windows reported as changed. Wait has to be defined, being pure virtual, and may
    // do nothing because this test waits for no message.
    struct Painted : Backend {
        void Wait(std::optional<std::uint32_t>) override {}
        void Changed(HWND window) override { changed.push_back(window); }
        std::vector<HWND> changed;
    } backend;
    SetBackend(&backend);
    const HWND first = Sample();
    const HWND second = Sample();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    HDC dc = GetDC(first);
    const RECT face{0, 0, 5, 5}, own{10, 0, 15, 5};
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
    FillRect(dc, &own, CreateSolidBrush(RGB(1, 2, 3)));
    ReleaseDC(first, dc);

    // Creating and filling the windows reported changes too; from here on the list holds those of
    // the new colours alone.
    backend.changed.clear();
    // The three entries match the three colours in dark by position. 99 names no system colour and
    // is passed over, while the other two take effect and the call still succeeds.
    const int indices[] = {COLOR_BTNFACE, COLOR_WINDOWTEXT, 99};
    const COLORREF dark[] = {RGB(51, 51, 51), RGB(238, 238, 236), RGB(9, 9, 9)};
    EXPECT_TRUE(SetSysColors(3, indices, dark));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(51, 51, 51));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(238, 238, 236));
    EXPECT_EQ(GetSysColor(99), 0u) << "no such colour";
    const auto& drawing = GetWindowState(first)->drawing;
    ASSERT_EQ(drawing.size(), 2u);
    // The fill was recorded before the change and still gives the new colour: a system brush is
    // resolved when it is read, whereas a solid brush carries its colour.
    EXPECT_EQ(BrushColour(drawing[0].fill), RGB(51, 51, 51));
    EXPECT_EQ(BrushColour(drawing[1].fill), RGB(1, 2, 3));
    EXPECT_THAT(backend.changed, ::testing::UnorderedElementsAre(first, second));

    backend.changed.clear();
    EXPECT_TRUE(SetSysColors(3, indices, dark));
    EXPECT_THAT(backend.changed, ::testing::IsEmpty()) << "nothing changed, nothing to paint";
    // The backend is a local object and must stay alive while installed, so it is taken out before
    // the function ends.
    SetBackend(nullptr);
    ResetWindowing();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240)) << "a fresh desktop has the classic colours";
}

// What a window holds is what its client area shows: a drawing replaces every earlier one it
// leaves nothing of to see, and only those.
TEST_F(DialogTest, DrawingReplacesWhatItLeavesNothingOfToSee) {
    HWND dialog = Sample();
    const COLORREF clear = RGB(192, 192, 192);
    // The second pixel has the clear colour, so what lies under it remains visible; solid below
    // has the same size but no such pixel.
    const Bitmap seeThrough{2, 1, {RGB(255, 0, 0), clear}};
    const Bitmap solid{2, 1, {RGB(255, 0, 0), RGB(0, 0, 255)}};
    const RECT place{10, 10, 12, 11};
    const RECT elsewhere{0, 0, 5, 5};
    const RECT overlapping{11, 10, 20, 20};
    HDC dc = GetDC(dialog);
    FillRect(dc, &elsewhere, CreateSolidBrush(RGB(1, 2, 3)));
    // As a poll draws a picture every second: its place filled, the picture over the fill.
    for (int second = 0; second < 3; ++second) {
        // The fill covers the place completely and so replaces the fill and picture of the round
        // before. Without this the list would grow by two entries a second.
        FillRect(dc, &place, CreateSolidBrush(RGB(4, 5, 6)));
        TransparentBlt(dc, 10, 10, &seeThrough, clear);
    }
    // A picture drawn again at the same place leaves nothing of its earlier self to see, so it
    // replaces that entry and the count stays at 3.
    TransparentBlt(dc, 10, 10, &seeThrough, clear);  // the picture alone, drawn again
    const auto& drawing = GetWindowState(dialog)->drawing;
    ASSERT_EQ(drawing.size(), 3u);
    EXPECT_EQ(drawing[0].fill.colour, RGB(1, 2, 3));
    EXPECT_EQ(drawing[1].bitmap, nullptr) << "the fill shows through the picture's clear pixels";
    EXPECT_EQ(drawing[1].fill.colour, RGB(4, 5, 6));
    EXPECT_EQ(drawing[2].bitmap, &seeThrough);

    // A fill over part of the picture leaves the rest of it to see.
    FillRect(dc, &overlapping, CreateSolidBrush(RGB(7, 8, 9)));
    // The fill starts at x 11 and the picture at x 10, so one column of the picture is left and
    // both entries stay.
    ASSERT_EQ(drawing.size(), 4u);
    // A picture without clear pixels hides the fill and the picture under it, not the fill it
    // only overlaps.
    TransparentBlt(dc, 10, 10, &solid, clear);
    ReleaseDC(dialog, dc);
    // Four entries, less the fill and the picture now hidden, plus the new one, make 3. The fill
    // from 11, 10 to 20, 20 reaches beyond the picture and is kept beneath it. drawing is a
    // reference into the window's state, so it shows each step without being fetched again.
    ASSERT_EQ(drawing.size(), 3u);
    EXPECT_EQ(drawing[0].fill.colour, RGB(1, 2, 3));
    EXPECT_EQ(drawing[1].fill.colour, RGB(7, 8, 9));
    EXPECT_EQ(drawing[2].bitmap, &solid);
}

}  // namespace
}  // namespace win::testing
