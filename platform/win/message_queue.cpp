// The one message queue: posted messages first, then timers that are due; waiting goes to the
// backend, or to the clock when there is no display.
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "platform/clock/clock.h"
#include "platform/win/desktop.h"

namespace win {
namespace detail {
namespace {

// The signed difference of two 32-bit ticks stays right when the counter wraps: due 5 at tick
// 0xFFFFFFFB gives 10. Zero or less means due; it holds for spans below 2^31 milliseconds.
std::int32_t Until(std::uint32_t due) { return static_cast<std::int32_t>(due - GetTickCount()); }

// Milliseconds until the first timer is due (0 when one is due now), none without timers.
std::optional<std::uint32_t> NextTimerDelay() {
    std::optional<std::uint32_t> delay;
    for (const Timer& t : TheDesktop().timers) {
        // An overdue timer counts as 0; without the clamp, 5 ms late would turn into an unsigned
        // wait of 4294967291.
        const auto wait = static_cast<std::uint32_t>(std::max<std::int32_t>(0, Until(t.due)));
        if (!delay || wait < *delay) delay = wait;
    }
    return delay;
}

// Picks the timer that has been due longest, so one with a short interval cannot starve the
// others; on a tie the one earlier in the list wins. The pointer leads into the timer list and is
// good only until that list changes.
Timer* DueTimer() {
    Timer* first = nullptr;
    for (Timer& t : TheDesktop().timers)
        if (Until(t.due) <= 0 && (!first || static_cast<std::int32_t>(t.due - first->due) < 0)) first = &t;
    return first;
}

// No value means no timer is running and the wait has no limit. The callers look again after each
// return, so a backend may come back early.
void Wait(std::optional<std::uint32_t> milliseconds) {
    if (Backend* backend = TheDesktop().backend) {
        backend->Wait(milliseconds);
        return;
    }
    if (!milliseconds)
        throw std::logic_error("waiting for a message that can never come: nothing is posted, no timer runs, no display is attached");
    platform::CurrentClock().Sleep(static_cast<int>(*milliseconds));
}

// Key state changes when a key message is taken, not when it is posted, so GetKeyState agrees with
// the message the program is handling.
void NoteKeys(const MSG& msg) {
    if (msg.message == WM_KEYDOWN) TheDesktop().keysDown[static_cast<int>(msg.wParam)] = true;
    if (msg.message == WM_KEYUP) TheDesktop().keysDown[static_cast<int>(msg.wParam)] = false;
}

bool Take(MSG* msg, bool remove) {
    Desktop& d = TheDesktop();
    if (!d.queue.empty()) {
        *msg = d.queue.front();
        if (remove) {
            d.queue.pop_front();
            NoteKeys(*msg);
        }
        return true;
    }
    // Timer messages are never queued but made here on demand, and only when no posted message is
    // left. The callback travels in lParam, where DispatchMessage finds it.
    if (Timer* t = DueTimer()) {
        *msg = MSG{t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->callback), GetTickCount(), {}};
        // The next due time counts from now, not from the old due time, so periods missed while
        // nobody looked are dropped. A peek that does not remove leaves the timer due.
        if (remove) t->due = GetTickCount() + t->interval;
        return true;
    }
    return false;
}

}  // namespace

void KillTimersOf(HWND window) {
    std::erase_if(TheDesktop().timers, [&](const Timer& t) { return t.window == window; });
}

}  // namespace detail

using namespace detail;

DWORD GetTickCount() { return platform::CurrentClock().TickCount(); }

// A null window is accepted, since messages such as WM_QUIT belong to none; any other handle must
// be that of a living window.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !IsWindow(window)) return FALSE;
    TheDesktop().queue.push_back(MSG{window, message, wParam, lParam, GetTickCount(), {}});
    return TRUE;
}

// The copy is stamped with the time of posting, whatever time the caller filled in. Unlike in
// PostMessage, the window is not checked.
void PostInput(const MSG& message) {
    MSG msg = message;
    msg.time = GetTickCount();
    TheDesktop().queue.push_back(msg);
}

// Quit waits its turn in the queue, so messages posted earlier are still delivered.
void PostQuitMessage(int exitCode) { PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

UINT RegisterWindowMessage(const char* name) {
    if (!name || !*name) return 0;
    auto& registered = TheDesktop().registeredMessages;
    auto it = registered.find(name);
    if (it != registered.end()) return it->second;
    // Names are not removed one by one, so the count gives the next free id: 0xC000 for the first
    // name, 0xC001 for the second.
    const UINT id = static_cast<UINT>(0xC000 + registered.size());
    registered.emplace(name, id);
    return id;
}

BOOL GetMessage(MSG* msg) {
    while (!Take(msg, true)) Wait(NextTimerDelay());
    return msg->message != WM_QUIT;
}

BOOL PeekMessage(MSG* msg, UINT remove) { return Take(msg, remove & PM_REMOVE); }

// Leaves the message or timer for the next GetMessage or PeekMessage. Timers need their own check,
// as they are not in the queue.
BOOL WaitMessage() {
    while (!MessagesWaiting() && !DueTimer()) Wait(NextTimerDelay());
    return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    // A timer with a callback goes straight to it and past the window procedure; one without is
    // sent to the window as WM_TIMER.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

int TranslateAccelerator(HWND window, HACCEL table, const MSG* msg) {
    if (!table || !msg || !IsWindow(window) || msg->message != WM_KEYDOWN) return 0;
    for (const ACCEL& entry : table->entries) {
        if ((entry.fVirt & FVIRTKEY) && entry.key == msg->wParam) {
            // Sent, so the command has been handled by the time 1 tells the caller that the key is
            // used up. The 1 in the high word marks an accelerator; a popup choice has 0 there.
            SendMessage(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
            return 1;
        }
    }
    return 0;
}

SHORT GetKeyState(int virtualKey) {
    auto& keys = TheDesktop().keysDown;
    auto it = keys.find(virtualKey);
    // 0x8000 is the sign bit of a SHORT, so a key that is down reads as negative.
    return it != keys.end() && it->second ? static_cast<SHORT>(0x8000) : 0;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC callback) {
    if (!IsWindow(window)) return 0;
    // Setting an id that is already running replaces that timer and starts its interval afresh,
    // instead of leaving two under one id.
    KillTimer(window, id);
    TheDesktop().timers.push_back(Timer{window, id, milliseconds, GetTickCount() + milliseconds, callback});
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto& timers = TheDesktop().timers;
    return std::erase_if(timers, [&](const Timer& t) { return t.window == window && t.id == id; }) > 0;
}

void SetBackend(Backend* backend) { TheDesktop().backend = backend; }

bool MessagesWaiting() { return !TheDesktop().queue.empty(); }

void ResetWindowing() {
    Desktop& d = TheDesktop();
    // The backend hears of each top-level window while the list still exists; the assignment below
    // wipes windows, menus, timers, queue and registered names together.
    if (d.backend)
        for (HWND top : d.zOrder) d.backend->Destroyed(top);
    Backend* backend = d.backend;
    Host* host = d.host;
    const std::uintptr_t next = d.nextHandle;  // handles stay unique for the life of the process
    d = Desktop{};
    d.backend = backend;
    d.host = host;
    d.nextHandle = next;
}

}  // namespace win
