// A whole 32 KiB logger memory read over the serial cable, on a simulated PC whose modem-line
// calls cost the given time each: simulated time, transfer windows, handshakes, bytes a window.
#include <chrono>
#include <cstdio>
#include <vector>

#include "cable_link.h"
#include "cable_reads.h"
#include "cable_timing.h"
#include "devices/cable_sim.h"
#include "devices/logger_sim.h"

namespace {

constexpr int MemorySize = 32768;
// Ten million loop steps a second: the calibrated delays come out as on any PC, the busy
// loops cost the benchmark little.
constexpr double MicrosecondsPerLoop = 0.1;

void ReadOnce(double lineCallMicroseconds)
{
    CableState = {};
    CableTimes = {};
    sim::CableClock clock(CableLoopCount, MicrosecondsPerLoop);
    platform::ScopedClock scoped(clock);
    sim::LoggerSim logger(MemorySize);
    sim::CableSimulator cable(clock, {.lineCallMicroseconds = lineCallMicroseconds});
    logger.AttachTo(cable.Bus());
    for (int a = 0; a < MemorySize; ++a)
        logger.Memory()[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>(a * 7 + (a >> 8));
    SetCablePortOpener([&cable](const std::string&) { return cable.Open(); });
    PortSlot slot;
    slot.comNumber = 1;
    CalibrateTimer();

    std::vector<std::uint8_t> image(MemorySize);
    const double simStart = clock.NowMs();
    const std::size_t linesStart = cable.LineCalls();
    const auto wallStart = std::chrono::steady_clock::now();
    int position = 0, windows = 0, rc = 0;
    while (position < MemorySize && rc == 0) {
        rc = CableReadMemoryChunk(slot, position, image, MemorySize, nullptr);
        ++windows;
    }
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    const bool same = rc == 0 && image == logger.Memory();
    std::printf("%8.1f us %12.1f s %8d %10zu %12.0f %14zu %10.0f   %s\n", lineCallMicroseconds,
                (clock.NowMs() - simStart) / 1000.0, windows, cable.Handshakes(),
                static_cast<double>(MemorySize) / windows, cable.LineCalls() - linesStart, wallMs,
                same ? "identical" : "DIFFERS");
    CloseCablePort(slot);
    SetCablePortOpener(nullptr);
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("32 KiB over the serial cable (bit delay from the calibration, 750 ms read windows)\n");
    std::printf("%11s %14s %8s %10s %12s %14s %10s\n", "line call", "simulated", "windows", "handshakes",
                "bytes/window", "line calls", "wall ms");
    for (const double cost : {1.0, 5.0, 10.0, 20.0, 50.0})
        ReadOnce(cost);
    return 0;
}
