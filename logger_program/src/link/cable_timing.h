// The serial cable's timing: busy loops of a counting step, calibrated once per run against
// the system tick, so that no sleep ever runs inside a transfer.
#ifndef ZKDLW_CABLE_TIMING_H
#define ZKDLW_CABLE_TIMING_H

#include <cstdint>

// The calibration's results, program-wide.
struct CableTiming {
    bool calibrated = false;
    std::int64_t loopsPerSecond = 0;
    std::int64_t shortStep = 0;  // loops of ShortDelay, about 60 microseconds
    std::int64_t bitDelay = 0;   // loops after every change of the lines
    std::int64_t baseBitDelay = 0;
    std::int64_t loopsPerMs = 0;
};

extern CableTiming CableTimes;

// The counting step of every busy loop: a real call, so that a loop keeps its length.
long Increment(long x);
// Every Increment so far: the busy-loop work done, which a simulated machine turns into time.
std::uint64_t CableLoopCount();

bool NearlyEqual(double a, double b, double eps);

// Measures the loops per second; ends the program through TimerFailure when the tick cannot
// time the loops.
void CalibrateTimer();
void ShortDelay();
void DelayMs(int n);
void BitDelay();  // after every change of the lines
void BusyLoop(std::int64_t loops);
// Shows why the cable cannot be timed and ends the program with exit code 1.
[[noreturn]] void TimerFailure(const char* reason);

// Takes the port configuration's transmit speed; the calibrated bit delay stays as it is.
void SetTransmitSpeed(int percent);

#endif
