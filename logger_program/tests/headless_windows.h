// Tests of the program's windows run headless: a virtual clock, a scripted host and a clean
// window model for each test.
#ifndef ZKDLW_TESTS_HEADLESS_WINDOWS_H
#define ZKDLW_TESTS_HEADLESS_WINDOWS_H

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/win/backend.h"
#include "platform/win/scripted_host.h"

class HeadlessWindows : public ::testing::Test {
protected:
    HeadlessWindows() : scoped_(clock_)
    {
        win::ResetWindowing();
        win::SetHost(&host_);
    }
    ~HeadlessWindows() override
    {
        win::ResetWindowing();
        win::SetHost(nullptr);
    }

    platform::VirtualClock clock_{10000};
    platform::ScopedClock scoped_;
    win::ScriptedHost host_;
};

#endif
