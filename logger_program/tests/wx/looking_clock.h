// The real time, with a look at the screen whenever the program asks the time or sleeps: the
// program is single-threaded, so that look happens inside whatever the program is doing, with
// nothing of its message loop run since it last changed its windows.
#ifndef ZKDLW_TESTS_WX_LOOKING_CLOCK_H
#define ZKDLW_TESTS_WX_LOOKING_CLOCK_H

#include <functional>
#include <utility>

#include "platform/clock/clock.h"

class LookingClock : public platform::Clock {
public:
    explicit LookingClock(std::function<void()> look) : real_(platform::CurrentClock()), look_(std::move(look)) {}
    std::uint32_t TickCount() override
    {
        look_();
        return real_.TickCount();
    }
    void Sleep(int milliseconds) override
    {
        look_();
        real_.Sleep(milliseconds);
    }

private:
    platform::Clock& real_;
    std::function<void()> look_;
};

#endif
