#include "devices/adaptor_pty_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

// The host holds a descriptor of the terminal side from the start, taken before a program's
// exclusive open could keep it out (only root may open an exclusive terminal): the /dev/pts
// number stays taken while any descriptor of it is open, so it outlives the unplug, which closes
// the master and with it removes the device.
//
// With that descriptor held, the master never sees the PC side's close as a hang-up. inotify
// wakes the host at every open and close of the device instead, and the terminal's exclusive
// flag, which a program's port keeps set while it holds the port, tells whose close it was.
//
// A program that dies holding the port leaves the flag set, though: the kernel closes its
// descriptor and with it drops the program's lock, but clears nothing on the terminal. So when
// the flag outlives a close, the host tests the lock by taking it: taken, no program holds the
// port any more, whoever ran it, and while the host has it no program can take the port, so the
// host clears the flag from no one's session. The lock is tested only then, since taking it,
// however briefly, keeps out a program opening the port at that moment. (Counting the opens and
// closes inotify reports cannot tell the same: it merges an event with an identical one still
// unread, so two opens in a row count as one. The descriptors under /proc show a user only
// their own processes.)
//
// The kernel reports a close a moment before it drops the closing program's lock, so the lock
// may still be taken at a dead program's close. The host then watches the lock's holder, which
// /proc/locks shows to any user, and looks again once that process has ended.
//
// At the unplug the host locks the pseudo-terminal, so that no open of it succeeds any more;
// from then on every close is the PC side's.

namespace sim {
namespace {

std::chrono::nanoseconds ByteTimes(std::size_t count)
{
    return std::chrono::nanoseconds(static_cast<long long>(count) * 1'000'000'000LL / AdaptorPtyHost::kLineRate);
}

struct PortEvents {
    bool closed = false;       // some opener closed the device
    bool reopened = false;     // and an open came after that close
    bool lastWasOpen = false;  // the latest event was an open
};

// Adds what the opens and closes of the device since the last look tell.
void ReadPortEvents(int watch, PortEvents& events)
{
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    while ((length = read(watch, buffer, sizeof buffer)) > 0) {
        for (const char* p = buffer; p < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if ((event->mask & IN_CLOSE) != 0) {
                events.closed = true;
                events.lastWasOpen = false;
            } else if ((event->mask & IN_OPEN) != 0) {
                events.reopened = events.reopened || events.closed;
                events.lastWasOpen = true;
            }
            p += sizeof(inotify_event) + event->len;
        }
    }
}

// A program holds the port from just after its open until just before its close with the
// terminal's exclusive flag set; the flag is the tty's, so the host reads it through its own
// descriptor without taking anything from the program.
bool HeldExclusively(int terminal)
{
    int exclusive = 0;
    return ioctl(terminal, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

// Clears the flag a dead program left set, when no program holds the port's lock: false
// otherwise.
bool ClearOrphanedFlag(int terminal)
{
    if (flock(terminal, LOCK_EX | LOCK_NB) != 0)
        return false;
    ioctl(terminal, TIOCNXCL);
    flock(terminal, LOCK_UN);
    return true;
}

// The process whose lock holds the terminal; 0 when none can be seen.
pid_t LockHolder(int terminal)
{
    struct stat status {};
    if (fstat(terminal, &status) != 0)
        return 0;
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%lu", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long>(status.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:1b:13 0 EOF"; a waiter's line has "->" before FLOCK.
        std::istringstream fields(line);
        std::string number, type, mode, access, where;
        pid_t pid = 0;
        if (fields >> number >> type >> mode >> access >> pid >> where && type == "FLOCK" && where == file)
            return pid;
    }
    return 0;
}

}  // namespace

AdaptorPtyHost::AdaptorPtyHost(AdaptorSimulator& adaptor, bool pacedAtLineRate)
    : adaptor_(adaptor), paced_(pacedAtLineRate)
{
    termios raw{};
    cfmakeraw(&raw);
    char name[128];
    if (openpty(&master_, &terminal_, name, &raw, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "openpty");
    devicePath_ = name;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (watch_ < 0 || stop_ < 0 || inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE) < 0) {
        const std::system_error error(errno, std::generic_category(), "watching the pseudo-terminal");
        Unplug();
        for (int fd : {watch_, stop_, terminal_})
            if (fd >= 0)
                close(fd);
        throw error;
    }
    thread_ = std::thread(&AdaptorPtyHost::Serve, this);
}

AdaptorPtyHost::~AdaptorPtyHost()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_, &one, sizeof one);
    thread_.join();
    Unplug();
    for (int fd : {watch_, stop_, terminal_, holder_})
        if (fd >= 0)
            close(fd);
}

bool AdaptorPtyHost::PortOpen() const
{
    std::lock_guard lock(mutex_);
    return portOpen_;
}

bool AdaptorPtyHost::WaitForPort(bool open, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return portChanged_.wait_for(lock, timeout, [&] { return portOpen_ == open; });
}

void AdaptorPtyHost::Serve()
{
    bool blocked = false;  // the PC side's input queue is full
    bool dead = false;     // unplugged, and all it sent is on its way
    for (;;) {
        // The master is read whether or not a program holds the port: what a program sent
        // just before it went reaches the adaptor at once, as on the wire, and is answered to
        // no one, however short its session was. Left in the master, it would be answered to
        // the next program.
        pollfd fds[] = {{stop_, POLLIN, 0},
                        {watch_, POLLIN, 0},
                        {master_, POLLIN, 0},
                        {holder_, POLLIN, 0}};
        std::optional<std::chrono::nanoseconds> wake;
        if (blocked) {
            fds[2].events |= POLLOUT;
        } else if (!output_.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::max(output_.front().due - Clock::now(), Clock::duration::zero()));
            wake = std::min(wake.value_or(left), left);
        }
        timespec wait{};
        if (wake) {
            wait.tv_sec = wake->count() / 1'000'000'000;
            wait.tv_nsec = wake->count() % 1'000'000'000;
        }
        const timespec* timeout = wake ? &wait : nullptr;
        if (ppoll(fds, 4, timeout, nullptr) < 0 && errno != EINTR)
            return;
        if (fds[0].revents != 0)
            return;
        const bool holderEnded = fds[3].revents != 0;
        if (holderEnded)
            StopWatchingHolder();
        // The input is read even when none shows yet: what a program wrote just before it died
        // may still be on its way when its close is seen.
        FollowPort(holderEnded);
        const bool tookInput = TakeInput();
        ShowPort();
        blocked = open_ && !WriteDue();
        if (output_.empty() && adaptor_.Unplugged()) {
            // A hang-up flushes what the PC side has not read yet. So the line goes dead
            // first, and the device goes away once the PC side writes again or closes it.
            if (!open_ || (dead && tookInput)) {
                Unplug();
                return;
            }
            dead = true;
        }
    }
}

void AdaptorPtyHost::FollowPort(bool holderEnded)
{
    PortEvents events;
    ReadPortEvents(watch_, events);
    bool open = open_ || events.lastWasOpen;
    bool ended = false;
    if (events.closed || holderEnded) {
        // The close may have been a second opener's that gave up while the PC side still holds
        // the port. The flag is read before the events that follow it, so a program that opens
        // the port in the meantime shows up as an open after the close.
        const bool held = ProgramHoldsPort(events.closed);
        ReadPortEvents(watch_, events);
        ended = events.reopened || !held;
        open = held || events.lastWasOpen;
    }
    if (ended)
        EndSession();
    open_ = open;
    if (open_)
        ShowPort();
}

bool AdaptorPtyHost::ProgramHoldsPort(bool atClose)
{
    if (retired_ || !HeldExclusively(terminal_) || ClearOrphanedFlag(terminal_))
        return false;
    if (!atClose || holder_ >= 0)
        return true;
    // A lock still taken at a close may be a dying program's: the kernel reports the close a
    // moment before it drops the lock. So the lock's holder is watched, for the host to look
    // again once it has ended, and the lock is tried once more, in case it went before the
    // watch began. A holder's end does not start a watch of its own: whoever still keeps the
    // lock then shares the holder's descriptor, and their close is heard in turn. pidfd_open()
    // is called through syscall(), as the C library declares it without C linkage.
    holder_ = static_cast<int>(syscall(SYS_pidfd_open, LockHolder(terminal_), 0));
    return !ClearOrphanedFlag(terminal_);
}

void AdaptorPtyHost::StopWatchingHolder()
{
    if (holder_ >= 0)
        close(holder_);
    holder_ = -1;
}

void AdaptorPtyHost::ShowPort()
{
    // A session shows as soon as the host has seen it, before its first input is taken, which
    // may hold the host up inside an answer; its end only once its last input is taken, so
    // that a new opener's bytes cannot reach the adaptor among them.
    std::lock_guard lock(mutex_);
    if (portOpen_ != open_) {
        portOpen_ = open_;
        portChanged_.notify_all();
    }
}

void AdaptorPtyHost::EndSession()
{
    // What the PC side left unread is lost, as on a real port, and the next opener must not
    // see it: it waits in the terminal side's input queue until flushed there. The answers
    // dropped before they went out leave the line free at once.
    output_.clear();
    lineOutFree_ = Clock::time_point{};
    tcflush(terminal_, TCIFLUSH);
    StopWatchingHolder();
}

bool AdaptorPtyHost::TakeInput()
{
    bool took = false;
    std::uint8_t buffer[4096];
    ssize_t length;
    while ((length = read(master_, buffer, sizeof buffer)) > 0) {
        took = true;
        // A close and reopen may have come between the last look at the port and this input:
        // drop the old session's answers before queueing new ones.
        FollowPort(false);
        Clock::time_point ready = Clock::now();
        if (paced_) {
            lineInFree_ = std::max(lineInFree_, ready) + ByteTimes(static_cast<std::size_t>(length));
            ready = lineInFree_;
        }
        const bool plugged = !adaptor_.Unplugged();
        const std::vector<std::uint8_t> answer =
            adaptor_.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(length)));
        if (plugged && adaptor_.Unplugged())
            Retire();
        // What a program wrote just before a close that left the port to no one reaches the
        // adaptor, as on the wire, and its answers reach no one.
        if (!open_)
            continue;
        const Clock::time_point start = paced_ ? std::max(lineOutFree_, ready) : ready;
        for (std::size_t i = 0; i < answer.size(); ++i)
            output_.push_back({answer[i], paced_ ? start + ByteTimes(i + 1) : ready});
        if (paced_)
            lineOutFree_ = start + ByteTimes(answer.size());
    }
    return took;
}

bool AdaptorPtyHost::WriteDue()
{
    const Clock::time_point now = Clock::now();
    std::uint8_t buffer[4096];
    for (;;) {
        std::size_t count = 0;
        while (count < output_.size() && count < sizeof buffer && output_[count].due <= now)
            buffer[count] = output_[count].byte, ++count;
        if (count == 0)
            return true;
        const ssize_t written = write(master_, buffer, count);
        if (written < 0 && errno == EAGAIN)
            return false;
        if (written < 0) {
            output_.clear();  // the port cannot take them at all
            return true;
        }
        output_.erase(output_.begin(), output_.begin() + written);
    }
}

void AdaptorPtyHost::Retire()
{
    // Before the PC side can see that the adaptor stopped answering, the port stops opening.
    const int locked = 1;
    ioctl(master_, TIOCSPTLCK, &locked);
    retired_ = true;
}

void AdaptorPtyHost::Unplug()
{
    // Closing the master removes the device; the PC side sees a hang-up.
    if (master_ >= 0)
        close(master_);
    master_ = -1;
    output_.clear();
}

}  // namespace sim
