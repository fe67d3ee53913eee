#include <gtest/gtest.h>

#include <cstdio>

#include "cable_link.h"
#include "cable_timing.h"
#include "devices/cable_sim.h"
#include "platform/win/scripted_host.h"

namespace {

// Shows message boxes on stderr, so that a death test can see what the dying program said.
class StderrHost : public win::ScriptedHost {
public:
    int ShowMessageBox(win::HWND owner, const std::string& text, const std::string& caption, win::UINT type) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        return ScriptedHost::ShowMessageBox(owner, text, caption, type);
    }
};

class CalibrationTest : public ::testing::Test {
protected:
    CalibrationTest() { CableTimes = {}; }
};

TEST_F(CalibrationTest, MeasuresTheLoopsPerSecondWithAMargin)
{
    // Machines of 1 us and 10 ns a loop step: the second's 2 * i * j * 1000 is far beyond 32 bits.
    for (const double us : {1.0, 0.01}) {
        SCOPED_TRACE(us);
        CableTimes = {};
        sim::CableClock clock(CableLoopCount, us);
        platform::ScopedClock scoped(clock);
        CalibrateTimer();
        const double expected = 1.2e6 / us;
        EXPECT_TRUE(CableTimes.calibrated);
        EXPECT_NEAR(static_cast<double>(CableTimes.loopsPerSecond), expected, expected * 0.01);
        EXPECT_EQ(CableTimes.shortStep, CableTimes.loopsPerSecond / 20000);
        EXPECT_EQ(CableTimes.bitDelay, (CableTimes.shortStep + 25) / 7);
        EXPECT_EQ(CableTimes.baseBitDelay, CableTimes.bitDelay);
        EXPECT_EQ(CableTimes.loopsPerMs, CableTimes.loopsPerSecond / 1000);
    }
}

TEST_F(CalibrationTest, DelaysCalibrateFirstAndLastTheirTime)
{
    sim::CableClock clock(CableLoopCount, 1.0);
    platform::ScopedClock scoped(clock);
    DelayMs(1);
    ASSERT_TRUE(CableTimes.calibrated);
    const double before = clock.NowMs();
    DelayMs(100);
    // The 20 % margin makes a delay that much longer, never shorter.
    EXPECT_NEAR(clock.NowMs() - before, 120.0, 1.5);
    const double shortStart = clock.NowMs();
    ShortDelay();
    EXPECT_NEAR((clock.NowMs() - shortStart) * 1000, 60.0, 1.0);  // about 60 us
}

TEST_F(CalibrationTest, TransmitSpeedLeavesTheBitDelay)
{
    sim::CableClock clock(CableLoopCount, 1.0);
    platform::ScopedClock scoped(clock);
    CalibrateTimer();
    const auto bitDelay = CableTimes.bitDelay;
    SetTransmitSpeed(50);
    EXPECT_EQ(CableTimes.bitDelay, bitDelay);
}

// A tick that moves by whole steps per reading, changing its step after `switchAfter` readings.
class SteppingTick : public platform::Clock {
public:
    SteppingTick(int first, int later, int switchAfter) : first_(first), later_(later), switchAfter_(switchAfter) {}
    std::uint32_t TickCount() override
    {
        now_ += ++calls_ <= switchAfter_ ? first_ : later_;
        return now_;
    }
    void Sleep(int ms) override { now_ += static_cast<std::uint32_t>(ms); }

private:
    int first_, later_, switchAfter_;
    int calls_ = 0;
    std::uint32_t now_ = 0;
};

void CalibrateOn(platform::Clock& clock)
{
    StderrHost host;
    win::SetHost(&host);
    platform::ScopedClock scoped(clock);
    CalibrateTimer();
}

TEST_F(CalibrationTest, ATickThatCountsBothRunsAlikeEndsTheProgram)
{
    // The tick moves 1 ms per reading and the loops take no time: both runs count 499 passes.
    sim::CableClock clock(CableLoopCount, 0.0);
    clock.tickCallMs = 1;
    EXPECT_EXIT(CalibrateOn(clock), ::testing::ExitedWithCode(1),
                "Serial cable timer initialisation failed: ijdiff ~ 0\n\nThis computer cannot operate");
}

TEST_F(CalibrationTest, ARunTwoCountingMoreIsNoCalibration)
{
    // Run 1 sees 2 ms a reading, run 2 1 ms: i - j is negative.
    SteppingTick tick(2, 1, 260);
    EXPECT_EXIT(CalibrateOn(tick), ::testing::ExitedWithCode(1), "ijdiff ~ 0");
}

}  // namespace
