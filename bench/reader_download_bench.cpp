// Downloads 100 records from the simulated reader over a pseudo-terminal paced at the adaptor's
// line rate, and sets the wall time against the least time the bytes that crossed could take.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/reader_simulator.h"
#include "libkalv.h"

namespace {

int recordsDelivered = 0;

void TakeRecord(ZKEL::KalveroRRecord* record)
{
    ++recordsDelivered;
    record->Destroy();
}

}  // namespace

int main()
{
    constexpr int Records = 100;
    sim::AdaptorSimulator simulator;
    sim::ReaderSimulator reader;
    reader.AttachTo(simulator);
    reader.Load(sim::ReaderRecords(Records), 30, 60, 13, 1234);
    sim::AdaptorPtyHost host(simulator, true);
    setenv("KALV_COM_MAP", ("COM5=" + host.DevicePath()).c_str(), 1);

    ZKEL::USBAdaptor* adaptor = ZKELCreateUSBAdaptor("COM5");
    ZKEL::KalveroR* kalveroR = ZKELCreateKalveroR(adaptor);

    const auto start = std::chrono::steady_clock::now();
    const bool done = kalveroR->DownloadRecords(nullptr, TakeRecord);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    kalveroR->Destroy();
    adaptor->Destroy();

    // The adaptor answers a transaction only after its end byte, so the two directions take
    // turns: the floor is every byte that crossed, at ten bits a byte.
    const std::size_t bytes = simulator.BytesTaken() + simulator.BytesGiven();
    const double floor = static_cast<double>(bytes) / sim::AdaptorPtyHost::kLineRate;
    std::printf("download of %d records: %s, %d records delivered\n", Records, done ? "done" : "FAILED",
                recordsDelivered);
    std::printf("bytes crossed: %zu (%zu to the adaptor, %zu back)\n", bytes, simulator.BytesTaken(),
                simulator.BytesGiven());
    std::printf("wall time: %.2f s, wire-time floor: %.2f s, ratio: %.3f (goal at most 1.10)\n", wall, floor,
                wall / floor);
    std::printf("port opens: %zu, transactions: %zu\n", simulator.SyncBytesSeen(), simulator.TransactionsSeen());
    return done && recordsDelivered == Records ? 0 : 1;
}
