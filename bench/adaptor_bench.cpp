// Adaptor transactions over the simulated adaptor's pseudo-terminal, paced at the line rate:
// wall time as a multiple of the time the bytes take on the wire in both directions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/memory_device.h"
#include "libkalv.h"

namespace {

// An odd count, so the sorted times have a true middle: index 7 / 2 = 3, with three runs on either
// side.
constexpr int kRuns = 7;
constexpr int kOpenBytes = 2;  // the sync byte and its answer

// Times each run separately and takes the middle time, so one slow run does not shift the result.
// A failed run ends the process, since its time would mean nothing.
double MedianSeconds(const std::function<bool()>& transaction)
{
    std::vector<double> seconds;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!transaction()) {
            std::fprintf(stderr, "transaction failed\n");
            std::exit(1);
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::ranges::sort(seconds);
    return seconds[kRuns / 2];
}

void Report(const char* what, double wallSeconds, int wireBytes)
{
    const double wireSeconds = static_cast<double>(wireBytes) / sim::AdaptorPtyHost::kLineRate;
    std::printf("%-32s %6d bytes  wire %8.2f ms  wall %8.2f ms  ratio %.3f\n", what, wireBytes,
                wireSeconds * 1000, wallSeconds * 1000, wallSeconds / wireSeconds);
}

}  // namespace

int main()
{
    sim::AdaptorSimulator simulator;
    sim::MemoryDevice memory{sim::MemoryLayout{}};
    // The step of 7 gives 256 different values within a page, and i / 256 shifts each page by one:
    // byte 0 is 0, byte 256 is 1. A page repeated or out of place therefore fails the comparison.
    for (std::size_t i = 0; i < memory.Bytes().size(); ++i)
        memory.Bytes()[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    simulator.Bus().Attach(memory);
    sim::AdaptorPtyHost host{simulator, true};
    setenv("KALV_COM_MAP", ("COM5=" + host.DevicePath()).c_str(), 1);
    ZKEL::USBAdaptor* adaptor = ZKELCreateUSBAdaptor("COM5");
    ZKEL::USBQueue* queue = adaptor->GetQueue();

    // 15 pages from address 0 in one transaction, as the reader-flash chunk reads them.
    std::vector<unsigned char> replies;
    int dataIndex = 0;
    int written = 0;
    auto readChunk = [&] {
        queue->QueueModeLow();
        queue->QueueStart();
        for (unsigned char b : {0xA0, 0x00, 0x00})
            queue->QueueWriteByte(b);
        queue->QueueStart();
        queue->QueueWriteByte(0xA1);
        // Taken before the read is queued, so it marks where the page data will begin among the
        // replies.
        dataIndex = queue->ReplyIndex();
        queue->QueueReadPages(15);
        queue->QueueStop();
        // With everything queued, the index is the full reply count, which sizes the buffer for
        // Execute.
        replies.assign(queue->ReplyIndex(), 0);
        // The terms follow the queue calls in order, three byte writes making the 6. The sum is
        // 15; one more byte for each started group of 14 adds 2, and a last one gives 18.
        const int commandBytes = 2 + 1 + 6 + 1 + 2 + 2 + 1;
        written = commandBytes + (commandBytes + 13) / 14 + 1;
        // 3840 is 15 pages of 256 bytes; wrong data counts as a failed run.
        return adaptor->Execute(replies.data(), false) &&
               std::equal(memory.Bytes().begin(), memory.Bytes().begin() + 3840, replies.begin() + dataIndex);
    };
    const double chunkSeconds = MedianSeconds(readChunk);
    // The lambda sets written and replies, so this must follow the timed runs.
    Report("read of 3840 bytes", chunkSeconds, kOpenBytes + 2 * written + static_cast<int>(replies.size()));

    char revision = 0;
    const double revisionSeconds = MedianSeconds([&] { return adaptor->GetRevision(&revision); });
    Report("GetRevision", revisionSeconds, kOpenBytes + 2 * 5 + 2);
    Report("both", chunkSeconds + revisionSeconds,
           2 * kOpenBytes + 2 * written + static_cast<int>(replies.size()) + 2 * 5 + 2);

    delete adaptor;
    return 0;
}
