// The logger program's adaptor link, answered by the fuzzer: its exchanges open a port whose
// echo and replies come from the input (see fuzz_serial_port.h), under every read the program
// makes and the memory writes whose acknowledgements it checks. Any crash or sanitizer report
// is a finding.
//
// Input: one byte choosing the reads (see ChooseSession; a short read is 1024 bytes), then the
// stream.
#include <cstdint>
#include <vector>

#include "adaptor_link.h"
#include "devices/adaptor_simulator.h"
#include "devices/logger_image.h"
#include "devices/logger_sim.h"
#include "fuzz_serial_port.h"
#include "fuzz_target.h"
#include "logger_session.h"
#include "platform/clock/clock.h"
#include "platform/win/backend.h"
#include "platform/win/scripted_host.h"

namespace {

constexpr int kCom = 7;
constexpr int kShortRead = 1024;

volatile double sink;  // keeps the answers from being optimised away

void Run(std::uint8_t choice)
{
    static platform::VirtualClock clock;  // the idle limit passes at once on a silent port
    static platform::ScopedClock installed(clock);
    win::ScriptedHost host;  // an unsupported logger's message is shown to nobody
    win::SetHost(&host);
    PortSlot slot;
    slot.linkType = UsbAdaptorLink;
    slot.comNumber = kCom;
    double d = ReadLoggerSession(slot, ChooseSession(choice, kShortRead));
    const std::uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x12};
    d += UsbWrite(slot, 0x1F, bytes) + UsbWriteProtected(slot, 0x10, bytes);
    sink = d;
    win::SetHost(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunOnStream({data, size}, Run);
    return 0;
}

// A logger of each memory size behind the simulated adaptor, its memory read in part and whole.
void WriteSeeds(const std::filesystem::path& dir)
{
    for (const devices::LoggerFamily& family : devices::LoggerFamilies()) {
        for (std::uint8_t choice : {0, 1}) {
            sim::AdaptorSimulator adaptor;
            sim::LoggerSim logger(family.memorySize);
            logger.AttachTo(adaptor.Bus());
            logger.Memory() = devices::BuildLoggerImage(SeedLogger(family));
            const auto answer = [&adaptor](std::span<const std::uint8_t> written) { return adaptor.Feed(written); };
            WriteSeed(dir, std::string(1, family.typeLetter) + std::to_string(family.memorySize) + (choice ? "_whole" : "_part"),
                      fuzz::RecordInput(choice, answer, Run));
        }
    }
}
