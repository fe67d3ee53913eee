/*
 * Keeps one process-wide pointer to the clock in force, at first the real one, which scoped
 * objects swap and put back.
 */
#include "platform/clock/clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

class SystemClock : public Clock {
public:
    std::uint32_t TickCount() override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        // Keeps the low 32 bits, so the count wraps to 0 about every 49.7 days.
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    void Sleep(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

SystemClock systemClock;
Clock* current = &systemClock;

}  // namespace

Clock& CurrentClock()
{
    return *current;
}

ScopedClock::ScopedClock(Clock& clock) : previous_(current)
{
    current = &clock;
}

// Nested scopes must end in reverse order, or a replaced clock comes back into force.
ScopedClock::~ScopedClock()
{
    current = previous_;
}

}  // namespace platform
