#include "cable_timing.h"

#include <cmath>
#include <cstdlib>

#include "language_catalogue.h"
#include "platform/clock/clock.h"
#include "platform/win/win.h"
#include "text_format.h"

CableTiming CableTimes;

namespace {

// Written by every Increment, so that no busy loop is dead to the compiler.
volatile std::uint64_t loopCount = 0;

std::uint32_t Now()
{
    return platform::CurrentClock().TickCount();
}

// Passes of `perPass` increments until more than 499 ms have gone by.
std::int64_t CountPasses(int perPass)
{
    const std::uint32_t t = Now();
    std::int64_t passes = 0;
    for (;;) {
        long x = 0;
        for (int k = 0; k < perPass; ++k)
            x = Increment(x);
        if (Now() - t > 499)
            return passes;
        ++passes;
    }
}

void CalibrateWhenNeeded()
{
    if (!CableTimes.calibrated)
        CalibrateTimer();
}

}  // namespace

long Increment(long x)
{
    loopCount = loopCount + 1;
    return x + 1;
}

std::uint64_t CableLoopCount()
{
    return loopCount;
}

bool NearlyEqual(double a, double b, double eps)
{
    return std::fabs(a - b) <= eps;
}

void CalibrateTimer()
{
    CableTimes.calibrated = true;
    const std::int64_t i = CountPasses(1000);
    if (i == 0)
        TimerFailure("i == 0");
    const std::int64_t j = CountPasses(2000);
    if (j == 0)
        TimerFailure("j == 0");
    // Run 2 costs twice the increments per pass, so it must count fewer passes; a run that
    // counts as many or more measured the tick, not the loop.
    const double d = static_cast<double>(i - j);
    if (d <= 0 || NearlyEqual(d, 0, 0.0001))
        TimerFailure("ijdiff ~ 0");
    // Increments per second without the loop overhead; 64 bits hold it on any machine.
    std::int64_t loops = static_cast<std::int64_t>(2.0 * static_cast<double>(i) * static_cast<double>(j) * 1000.0 / d);

    const std::int64_t half = loops / 2;
    const std::uint32_t t = Now();
    BusyLoop(half);
    const double elapsed = static_cast<double>(Now() - t);
    if (NearlyEqual(elapsed, 0, 0.0001))
        TimerFailure("tickdiff ~ 0");
    loops = static_cast<std::int64_t>(1000.0 / elapsed * static_cast<double>(half) * 1.2);  // 20 % margin

    CableTimes.loopsPerSecond = loops;
    CableTimes.shortStep = loops / 20000;
    CableTimes.bitDelay = (CableTimes.shortStep + 25) / 7;
    CableTimes.baseBitDelay = CableTimes.bitDelay;
    CableTimes.loopsPerMs = loops / 1000;
}

void BusyLoop(std::int64_t loops)
{
    long x = 0;
    for (std::int64_t k = 0; k < loops; ++k)
        x = Increment(x);
}

void ShortDelay()
{
    CalibrateWhenNeeded();
    BusyLoop(CableTimes.shortStep);
}

void BitDelay()
{
    CalibrateWhenNeeded();
    BusyLoop(CableTimes.bitDelay);
}

void DelayMs(int n)
{
    CalibrateWhenNeeded();
    BusyLoop(n * CableTimes.loopsPerMs);
}

void TimerFailure(const char* reason)
{
    const std::string text = FormatText(
        Translate("Serial cable timer initialisation failed: %s\n\nThis computer cannot operate the serial cable "
                  "reliably. You should use the USB adaptor instead."),
        reason);
    win::MessageBox(nullptr, text.c_str(), nullptr, win::MB_OK | win::MB_ICONERROR);
    std::exit(1);
}

void SetTransmitSpeed(int)
{
    // The build switch is on: the calibrated bit delay serves every transmit speed.
}
