// Serves an AdaptorSimulator on a pseudo-terminal, so that the PC side reaches it through the
// serial layer like a real adaptor's port.
//
// When the PC side closes the port, what it left unread is dropped. That happens on the host's
// thread a moment after the close, so a PC side that reopens at once must empty its input on
// opening, as a freshly opened COM port is empty. What a program sent before it went reaches
// the adaptor all the same, as on the wire. Its answers reach no one once the host has seen that
// program go before the next one opens; a program that opens at once, before the host has seen
// the close, may get some of them, as a program opening a line gets answers still in flight.
// The library copes as it must on a line: it asks for the revision up to three times.
//
// A program that dies holding the port ends its session like one that closes it.
//
// An unplug is final the moment the adaptor answers its last byte: from then on the port does
// not open again, and its /dev/pts number stays taken until the host is destroyed, so that a
// port name still mapped to it can never reach another process's terminal.
#ifndef KALV_DEVICES_ADAPTOR_PTY_HOST_H
#define KALV_DEVICES_ADAPTOR_PTY_HOST_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "devices/adaptor_simulator.h"

namespace sim {

class AdaptorPtyHost {
public:
    // 115200 baud with 8N1 framing: ten bits a byte.
    static constexpr int kLineRate = 11520;

    // Serves `adaptor` (which must outlive the host) from a thread of its own. Paced, the bytes
    // the PC writes reach the adaptor, and its answers reach the PC, no faster than the line
    // rate. Throws std::system_error when no pseudo-terminal can be made.
    explicit AdaptorPtyHost(AdaptorSimulator& adaptor, bool pacedAtLineRate = false);
    ~AdaptorPtyHost();
    AdaptorPtyHost(const AdaptorPtyHost&) = delete;
    AdaptorPtyHost& operator=(const AdaptorPtyHost&) = delete;

    // The port's device, /dev/pts/N; it opens no more once the adaptor is unplugged.
    const std::string& DevicePath() const { return devicePath_; }

    // Whether the PC side has the port open, as the host last saw it: an open shows before the
    // host takes the session's first byte, a close only once it has taken the last.
    bool PortOpen() const;
    // Waits until PortOpen() is `open`; false when the time ran out first.
    bool WaitForPort(bool open, std::chrono::milliseconds timeout) const;

private:
    using Clock = std::chrono::steady_clock;
    struct OutByte {
        std::uint8_t byte;
        Clock::time_point due;
    };

    void Serve();
    // Follows the PC side's opens and closes; `holderEnded` when the watched holder is gone.
    void FollowPort(bool holderEnded);
    // Whether a live program holds the port; a dead one's flag is cleared on the way. At a
    // close, the holder of a lock still taken is watched.
    bool ProgramHoldsPort(bool atClose);
    void StopWatchingHolder();
    void ShowPort();  // makes PortOpen() tell what the serving thread knows
    void Retire();
    void EndSession();
    bool TakeInput();  // false when there was none
    bool WriteDue();   // false while the port takes no more
    void Unplug();

    AdaptorSimulator& adaptor_;
    const bool paced_;
    std::string devicePath_;
    int master_ = -1;
    // The host's own descriptor of the terminal side: it keeps the /dev/pts number taken until
    // the host goes. Never read.
    int terminal_ = -1;
    int watch_ = -1;  // inotify on the device: wakes the host when the PC side opens or closes it
    int stop_ = -1;
    // A pidfd of the process whose lock held the port at a close: the host looks again when it
    // ends.
    int holder_ = -1;

    bool retired_ = false;  // the port opens no more
    bool open_ = false;  // the PC side holds the port; only the serving thread writes it
    std::deque<OutByte> output_;
    Clock::time_point lineInFree_{};
    Clock::time_point lineOutFree_{};

    mutable std::mutex mutex_;
    mutable std::condition_variable portChanged_;
    bool portOpen_ = false;

    std::thread thread_;
};

}  // namespace sim

#endif
