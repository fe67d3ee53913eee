/*
 * Checks the message queue against the fixture's clock, which stands at 5000 when a test starts
 * and moves only when it is advanced or slept on, so due times can be compared exactly. Messages
 * are posted, taken with GetMessage or PeekMessage and dispatched, and what the sample dialog's
 * procedure received is read from Received(). The cases cover order, timers with and without a
 * callback, quitting, key state, accelerators and registered messages.
 */
#include <stdexcept>

#include "platform/win/win_test_fixture.h"

namespace win::testing {
namespace {

class MessageQueueTest : public WinTest {};

TEST_F(MessageQueueTest, PostedMessagesComeInOrderWhileSentOnesArriveAtOnce) {
    HWND dialog = Sample();
    // Drops whatever was recorded while the dialog was being created, so the counts below cover
    // only this test's messages.
    Received().clear();
    PostMessage(dialog, WM_COMMAND, 1, 0);
    PostMessage(dialog, WM_COMMAND, 2, 0);
    SendMessage(dialog, WM_COMMAND, 3, 0);
    // Only the sent message has arrived, ahead of the two posted before it, which wait for the
    // loop.
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0].wParam, 3u);

    MSG msg;
    ASSERT_TRUE(GetMessage(&msg));
    DispatchMessage(&msg);
    ASSERT_TRUE(GetMessage(&msg));
    DispatchMessage(&msg);
    ASSERT_EQ(Received().size(), 3u);
    EXPECT_EQ(Received()[1].wParam, 1u);
    EXPECT_EQ(Received()[2].wParam, 2u);
    EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
    // A handle that names no window is refused at once instead of being queued.
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(std::uintptr_t{999999}), WM_COMMAND, 0, 0));
}

TEST_F(MessageQueueTest, PeekWithoutRemovingLeavesTheMessage) {
    PostMessage(nullptr, WM_USER, 7, 0);
    MSG msg;
    // Both peeks must succeed: the first leaves the message for the second, and only the third
    // finds nothing.
    ASSERT_TRUE(PeekMessage(&msg, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
}

TEST_F(MessageQueueTest, GetMessageSleepsUntilThePeriodicTimerIsDue) {
    HWND dialog = Sample();
    ASSERT_EQ(SetTimer(dialog, 1, 1000, nullptr), 1u);
    MSG msg;
    // Each timer is taken exactly when due, so the next is 1000 later: 5000 + 1000 = 6000, then
    // 7000 and 8000.
    for (std::uint32_t tick : {6000u, 7000u, 8000u}) {
        ASSERT_TRUE(GetMessage(&msg));
        EXPECT_EQ(msg.message, WM_TIMER);
        EXPECT_EQ(msg.hwnd, dialog);
        EXPECT_EQ(msg.wParam, 1u);
        EXPECT_EQ(clock_.TickCount(), tick);  // waited on the clock, exactly to the due time
    }
    // A posted message goes before a timer that is due.
    clock_.Advance(1000);
    PostMessage(dialog, WM_USER, 0, 0);
    ASSERT_TRUE(GetMessage(&msg));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(GetMessage(&msg));
    EXPECT_EQ(msg.message, WM_TIMER);
    // Both messages were ready at 9000, so neither GetMessage slept.
    EXPECT_EQ(clock_.TickCount(), 9000u);
}

TEST_F(MessageQueueTest, TimerMessagesDoNotPileUpWhileNobodyTakesThem) {
    HWND dialog = Sample();
    SetTimer(dialog, 1, 1000, nullptr);
    // Five whole periods pass, yet only one message may come of them.
    clock_.Advance(5500);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
    // The timer was taken at 10500 and is due again at 11500. At 11499 there is still nothing; one
    // more millisecond brings it.
    clock_.Advance(999);
    EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
    clock_.Advance(1);
    EXPECT_TRUE(PeekMessage(&msg, PM_REMOVE));
}

int oneShotCalls = 0;
// Kills its timer from inside the callback, then posts a message so that the loop has one more
// thing to take before it runs dry.
void OneShot(HWND window, UINT message, UINT_PTR id, DWORD) {
    ++oneShotCalls;
    EXPECT_EQ(message, WM_TIMER);
    KillTimer(window, id);
    PostMessage(window, WM_USER + 5, id, 0);
}

TEST_F(MessageQueueTest, ACallbackTimerThatKillsItselfFiresOnceAndNeverReachesTheProcedure) {
    // The counter is a global, so it is reset in case the test runs more than once in a process.
    oneShotCalls = 0;
    HWND dialog = Sample();
    SetTimer(dialog, 2, 100, OneShot);
    Received().clear();
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg));
    EXPECT_EQ(clock_.TickCount(), 5100u);
    // Taking the message does not run the callback; this dispatch does, and the dialog's procedure
    // must see none of it.
    DispatchMessage(&msg);
    EXPECT_EQ(oneShotCalls, 1);
    EXPECT_TRUE(Received().empty());
    ASSERT_TRUE(GetMessage(&msg));
    EXPECT_EQ(msg.message, WM_USER + 5u);
    // Nothing is posted and no timer runs: without a display that wait could never end.
    EXPECT_THROW(GetMessage(&msg), std::logic_error);
    // The timer had an interval of 100, so a second call here would mean that it outlived
    // KillTimer.
    EXPECT_EQ(oneShotCalls, 1);
}

TEST_F(MessageQueueTest, TimersEndWithTheirWindowOrWhenKilled) {
    HWND dialog = Sample();
    SetTimer(dialog, 1, 50, nullptr);
    SetTimer(dialog, 2, 50, nullptr);
    EXPECT_TRUE(KillTimer(dialog, 2));
    // The second kill finds nothing left to remove and reports that.
    EXPECT_FALSE(KillTimer(dialog, 2));
    DestroyWindow(dialog);
    // Well past the 50 ms of timer 1, which was never killed by hand: it has to be gone along with
    // its window.
    clock_.Advance(100);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
    // A destroyed window cannot get a new timer; 0 stands for failure.
    EXPECT_EQ(SetTimer(dialog, 1, 50, nullptr), 0u);
}

TEST_F(MessageQueueTest, WaitMessageReturnsWhenATimerIsDue) {
    HWND dialog = Sample();
    SetTimer(dialog, 1, 250, nullptr);
    // Nothing is posted, so the wait sleeps to the due time, 5000 + 250.
    WaitMessage();
    EXPECT_EQ(clock_.TickCount(), 5250u);
}

TEST_F(MessageQueueTest, QuitEndsGetMessageWithTheExitCode) {
    PostQuitMessage(3);
    MSG msg;
    EXPECT_FALSE(GetMessage(&msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    // The exit code travels in wParam, which is still filled in although GetMessage returns FALSE.
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessageQueueTest, KeyStateFollowsTheKeyMessagesTaken) {
    HWND dialog = Sample();
    PostMessage(dialog, WM_KEYDOWN, VK_SHIFT, 0);
    // The key message is only posted so far; the state must not change until it is taken.
    EXPECT_EQ(GetKeyState(static_cast<int>(VK_SHIFT)), 0);
    MSG msg;
    GetMessage(&msg);
    // Down is shown by the sign bit, hence the test for a negative value.
    EXPECT_LT(GetKeyState(static_cast<int>(VK_SHIFT)), 0);
    PostMessage(dialog, WM_KEYUP, VK_SHIFT, 0);
    GetMessage(&msg);
    EXPECT_EQ(GetKeyState(static_cast<int>(VK_SHIFT)), 0);
}

TEST_F(MessageQueueTest, AcceleratorTurnsF1IntoACommandAndLeavesOtherKeys) {
    HWND dialog = Sample();
    HACCEL table = LoadAccelerators(&SampleResources(), "1");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LoadAccelerators(&SampleResources(), "2"), nullptr);
    Received().clear();
    MSG f1{dialog, WM_KEYDOWN, VK_F1, 0, 0, {}};
    MSG esc{dialog, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    MSG f1Up{dialog, WM_KEYUP, VK_F1, 0, 0, {}};
    EXPECT_EQ(TranslateAccelerator(dialog, table, &f1), 1);
    EXPECT_EQ(TranslateAccelerator(dialog, table, &esc), 0);
    EXPECT_EQ(TranslateAccelerator(dialog, table, &f1Up), 0);
    // Of the three keys only F1 going down gives a command. The 1 beside the id is the mark of an
    // accelerator.
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{5555, 1}}));
}

TEST_F(MessageQueueTest, RegisteredMessagesAreStableAndDistinct) {
    const UINT help = RegisterWindowMessage("commdlg_help");
    // Registered ids start at 0xC000, well above the WM_USER messages used in these tests.
    EXPECT_GE(help, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("commdlg_help"), help);
    EXPECT_NE(RegisterWindowMessage("other"), help);
}

}  // namespace
}  // namespace win::testing
