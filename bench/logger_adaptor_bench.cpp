// A whole 32 KiB logger memory read by the logger program over the adaptor, served on a
// pseudo-terminal paced at the line rate. Prints the wall time against the wire floor: the time
// the bytes written and received need on the line, one direction after the other as the paced
// adaptor takes them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adaptor_link.h"
#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/logger_sim.h"
#include "logger_reads.h"
#include "port_slots.h"

int main()
{
    constexpr int memorySize = 32768;
    constexpr int runs = 3;
    sim::AdaptorSimulator adaptor;
    sim::LoggerSim logger(memorySize);
    logger.AttachTo(adaptor.Bus());
    for (int i = 0; i < memorySize; ++i)
        logger.Memory()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + (i >> 8) * 13);
    sim::AdaptorPtyHost host(adaptor, true);
    setenv("KALV_COM_MAP", ("COM7=" + host.DevicePath()).c_str(), 1);

    PortSlot slot;
    slot.linkType = UsbAdaptorLink;
    slot.comNumber = 7;
    std::vector<std::uint8_t> buffer(DownloadBufferSize);
    std::vector<double> ratios;
    std::printf("32 KiB logger memory over the adaptor, paced at %d bytes/s\n", sim::AdaptorPtyHost::kLineRate);
    for (int run = 1; run <= runs; ++run) {
        UsbCounts() = {};
        std::fill(buffer.begin(), buffer.end(), 0);
        int position = 0;
        const auto start = std::chrono::steady_clock::now();
        const int result = ReadMemoryChunk(slot, position, buffer, memorySize, true, nullptr);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const UsbLinkCounts counts = UsbCounts();
        const bool same = std::equal(logger.Memory().begin(), logger.Memory().end(), buffer.begin());
        if (result != 0 || !same) {
            std::printf("run %d: read failed (result %d, bytes %s)\n", run, result, same ? "same" : "differ");
            return 1;
        }
        const double floor =
            static_cast<double>(counts.bytesWritten + counts.bytesReceived) / sim::AdaptorPtyHost::kLineRate;
        ratios.push_back(wall / floor);
        std::printf("run %d: wall %.3f s, wire floor %.3f s, ratio %.3f; %ld exchanges, %ld port opens, "
                    "%ld bytes out, %ld bytes in\n",
                    run, wall, floor, wall / floor, counts.exchanges, counts.portOpens, counts.bytesWritten,
                    counts.bytesReceived);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf("median ratio %.3f (goal at most 1.15): %s\n", median, median <= 1.15 ? "met" : "missed");
    return 0;
}
