// The library's side of the USB adaptor, answered by the fuzzer: the real adaptor object, its
// command queue and the bridges run against a port whose echo and replies come from the input
// (see fuzz_serial_port.h). The first byte chooses the session: the reader's queries, records
// and download, or a logger's header read and memory download. Any crash or sanitizer report
// is a finding.
#include <cstdint>
#include <vector>

#include "devices/adaptor_simulator.h"
#include "devices/logger_image.h"
#include "devices/logger_sim.h"
#include "devices/reader_simulator.h"
#include "fuzz_serial_port.h"
#include "fuzz_target.h"
#include "libkalv.h"
#include "platform/clock/clock.h"
#include "safeguard_bridge.h"

namespace {

constexpr char kPort[] = "COM9";

volatile float sink;  // keeps the answers from being optimised away

void OnProgress(int count)
{
    sink = static_cast<float>(count);
}

void OnRecord(ZKEL::KalveroRRecord* record)
{
    const int n = static_cast<int>(record->GetSampleCount());
    sink = record->GetTemperature(n - 1) + record->GetCommentLine(0)[0] + record->GetSerialNumber()[0];
    record->Destroy();
}

void ReaderSession(ZKEL::USBAdaptor* adaptor)
{
    char revision = 0;
    float f = adaptor->GetRevision(&revision) + revision;
    ZKEL::KalveroR* reader = ZKELCreateKalveroR(adaptor);
    int a = 0, b = 0;
    float volts = 0;
    f += reader->GetStatus(&a) + reader->GetSerialNumber(&b) + static_cast<float>(a + b);
    f += reader->GetGracePeriods(&a, &b) + static_cast<float>(a + b);
    f += reader->GetBatteryVoltage(&volts) + volts;
    f += reader->GetRecordCount(&a) + static_cast<float>(a);
    if (ZKEL::KalveroRRecord* record = reader->GetRecord(0))
        OnRecord(record);
    f += reader->DownloadRecords(OnProgress, OnRecord);
    f += reader->Probe(kPort);
    sink = f;
    reader->Destroy();
}

void LoggerSession(ZKEL::USBAdaptor* adaptor)
{
    ZKEL::ZKELLogger* logger = ZKELCreateZKELLogger(adaptor);
    std::vector<unsigned char> image(ZKEL::ZKELLoggerImp::MemoryBytes);
    float f = logger->ReadHeader(image.data());
    f += logger->Download(image.data(), OnProgress) + image[0] + image.back();
    sink = f;
    logger->Destroy();
}

void Run(uint8_t session)
{
    static platform::VirtualClock clock;  // the reader's pauses and the ports' time-outs cost nothing
    static platform::ScopedClock installed(clock);
    ZKEL::USBAdaptor* adaptor = ZKELCreateUSBAdaptor(kPort);
    if (session % 2 == 0)
        ReaderSession(adaptor);
    else
        LoggerSession(adaptor);
    adaptor->Destroy();
}

// A session against the simulated adaptor, kept as the input that replays it.
void Record(const std::filesystem::path& dir, const char* name, uint8_t session, sim::AdaptorSimulator& adaptor)
{
    const auto answer = [&adaptor](std::span<const std::uint8_t> written) { return adaptor.Feed(written); };
    WriteSeed(dir, name, fuzz::RecordInput(session, answer, Run));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunOnStream({data, size}, Run);
    return 0;
}

// A reader holding two records and an empty one; a logger of the size the library reads.
void WriteSeeds(const std::filesystem::path& dir)
{
    for (int records : {0, 2}) {
        sim::AdaptorSimulator adaptor;
        sim::ReaderSimulator reader;
        reader.AttachTo(adaptor);
        reader.Load(sim::ReaderRecords(records), 30, 60, 12, 0x1234);
        Record(dir, records == 0 ? "reader_empty" : "reader_two_records", 0, adaptor);
    }
    sim::AdaptorSimulator adaptor;
    sim::LoggerSim logger(ZKEL::ZKELLoggerImp::MemoryBytes);
    logger.AttachTo(adaptor.Bus());
    devices::LoggerImageFields fields;
    fields.memorySize = ZKEL::ZKELLoggerImp::MemoryBytes;
    fields.firmwareVersion = 45;
    fields.samples.assign(300, 0x42);
    logger.Memory() = devices::BuildLoggerImage(fields);
    Record(dir, "logger", 1, adaptor);
}
