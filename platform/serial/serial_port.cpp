// The termios port. Every read and write is driven to its end with poll() under the Win32
// time-out rules, so callers never see an operation that is still pending.
#include "platform/serial/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Deadline = std::optional<SteadyClock::time_point>;

// A total time-out of multiplier * length + constant; both 0 means no limit.
Deadline TotalDeadline(SteadyClock::time_point start, int multiplierMs, int constantMs, int length)
{
    const std::int64_t totalMs = std::int64_t{multiplierMs} * length + constantMs;
    if (totalMs <= 0)
        return std::nullopt;
    return start + std::chrono::milliseconds(totalMs);
}

Deadline Earlier(Deadline a, Deadline b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

// poll() time-out in ms for a deadline: -1 waits without limit, 0 means it has passed.
int PollTimeout(Deadline deadline)
{
    if (!deadline)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(std::min<std::int64_t>(left, 1 << 30)) : 0;
}

std::optional<speed_t> SpeedFor(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return std::nullopt;
    }
}

class TermiosPort : public SerialPort {
public:
    explicit TermiosPort(int fd) : fd_(fd) {}

    ~TermiosPort() override
    {
        // The exclusive flag lives on the tty, not on our descriptor: left set, it would
        // lock out the next open of a tty that someone else still holds (a pty's other side).
        ioctl(fd_, TIOCNXCL);
        close(fd_);
    }

    bool Configure(int baud, const SerialTimeouts& timeouts) override
    {
        const auto speed = SpeedFor(baud);
        termios settings{};
        if (!speed || tcgetattr(fd_, &settings) != 0)
            return false;
        cfmakeraw(&settings);
        settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
        settings.c_cflag |= CS8 | CREAD | CLOCAL;
        settings.c_iflag &= ~(IXON | IXOFF | IXANY);
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        if (cfsetispeed(&settings, *speed) != 0 || cfsetospeed(&settings, *speed) != 0)
            return false;
        if (tcsetattr(fd_, TCSANOW, &settings) != 0)
            return false;
        timeouts_ = timeouts;
        return true;
    }

    int Write(const void* data, int length) override
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        const Deadline deadline = TotalDeadline(SteadyClock::now(), timeouts_.writeTotalMultiplierMs,
                                                timeouts_.writeTotalConstantMs, length);
        int done = 0;
        while (done < length) {
            const int ready = WaitFor(POLLOUT, deadline);
            if (ready <= 0)
                return ready < 0 ? -1 : done;
            const ssize_t n = write(fd_, bytes + done, static_cast<size_t>(length - done));
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return -1;
            if (n > 0)
                done += static_cast<int>(n);
        }
        return done;
    }

    int Read(void* data, int length) override
    {
        auto* bytes = static_cast<unsigned char*>(data);
        const Deadline total = TotalDeadline(SteadyClock::now(), timeouts_.readTotalMultiplierMs,
                                             timeouts_.readTotalConstantMs, length);
        Deadline interval;  // runs from the last byte received, once one has come
        int done = 0;
        while (done < length) {
            const int ready = WaitFor(POLLIN, Earlier(total, interval));
            if (ready <= 0)
                return ready < 0 ? -1 : done;
            const ssize_t n = read(fd_, bytes + done, static_cast<size_t>(length - done));
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return -1;
            if (n > 0) {
                done += static_cast<int>(n);
                if (timeouts_.readIntervalMs > 0)
                    interval = SteadyClock::now() + std::chrono::milliseconds(timeouts_.readIntervalMs);
            } else if (hungUp_) {
                return -1;
            }
        }
        return done;
    }

    bool Purge() override { return tcflush(fd_, TCIOFLUSH) == 0; }

    bool SetDtr(bool on) override { return SetModemLine(TIOCM_DTR, on); }
    bool SetRts(bool on) override { return SetModemLine(TIOCM_RTS, on); }

    bool GetModemStatus(ModemStatus* status) override
    {
        int lines = 0;
        if (ioctl(fd_, TIOCMGET, &lines) != 0)
            return false;
        status->cts = (lines & TIOCM_CTS) != 0;
        status->dsr = (lines & TIOCM_DSR) != 0;
        status->ri = (lines & TIOCM_RI) != 0;
        return true;
    }

    bool SetBreak(bool on) override { return ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0; }

private:
    // 1 when the descriptor is ready, 0 when the deadline passed, -1 on an error.
    // A hang-up with nothing left to read is an error; with data left it still reads.
    int WaitFor(short events, Deadline deadline)
    {
        for (;;) {
            pollfd entry{fd_, events, 0};
            const int result = poll(&entry, 1, PollTimeout(deadline));
            if (result < 0 && errno == EINTR)
                continue;
            if (result < 0 || (entry.revents & (POLLERR | POLLNVAL)) != 0)
                return -1;
            if (result == 0)
                return 0;
            hungUp_ = (entry.revents & POLLHUP) != 0;
            if ((entry.revents & events) == 0)
                return -1;
            return 1;
        }
    }

    bool SetModemLine(int line, bool on)
    {
        return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
    }

    int fd_;
    SerialTimeouts timeouts_;
    bool hungUp_ = false;
};

// Opens, locks out every other opener, and checks that the device is a terminal.
int OpenExclusive(const std::string& path, int* error)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (!isatty(fd)) {
        *error = ENOTTY;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = errno == EWOULDBLOCK ? EBUSY : errno;
    } else {
        // The lock keeps out cooperating openers; TIOCEXCL also keeps out the rest
        // (except a privileged process, which the lock still stops).
        ioctl(fd, TIOCEXCL);
        // A port starts empty: nothing left unread by an earlier opener is handed to this one.
        tcflush(fd, TCIFLUSH);
        return fd;
    }
    close(fd);
    return -1;
}

}  // namespace

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& name, int* error)
{
    const std::string path = DevicePathForPort(name);
    if (path.empty()) {
        *error = ENOENT;
        return nullptr;
    }
    const int fd = OpenExclusive(path, error);
    if (fd < 0)
        return nullptr;
    *error = 0;
    return std::make_unique<TermiosPort>(fd);
}

}  // namespace platform
