// Tick count and sleep, replaceable by a virtual clock so that tests pay no real waiting.
#ifndef KALV_PLATFORM_CLOCK_H
#define KALV_PLATFORM_CLOCK_H

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t TickCount() = 0;  // milliseconds, wrapping like the system tick
    virtual void Sleep(int milliseconds) = 0;
};

// The clock in force: the real one unless a test installed another.
Clock& CurrentClock();

// Installs a clock for the life of the object and restores the previous one after.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// Time that moves only when slept on or advanced by hand.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(std::uint32_t start = 0) : now_(start) {}
    std::uint32_t TickCount() override { return now_; }
    void Sleep(int milliseconds) override { Advance(milliseconds); }
    void Advance(int milliseconds) { now_ += static_cast<std::uint32_t>(milliseconds); }

private:
    std::uint32_t now_;
};

}  // namespace platform

#endif
