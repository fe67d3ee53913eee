// The logger program's serial cable, answered by the fuzzer: the simulated cable carries the
// handshake and the bit-banged bus on the virtual clock, and the one device on that bus answers
// from the input: one byte for each address or data byte the PC writes (an even byte
// acknowledges it) and one for each byte the PC reads. Under it run every read the program
// makes. Any crash or sanitizer report is a finding.
//
// Input: one byte choosing the reads (see ChooseSession; a short read is 64 bytes), then the
// answers. A session of one read is quick; the header reads wait out a whole transfer window.
// Every byte on the cable is some fifty line calls to the simulator, so an input costs what it
// makes the cable carry: the short read stays short, and the whole memory (bit 0) is read on
// for as many windows as the input answers.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cable_link.h"
#include "cable_timing.h"
#include "devices/cable_sim.h"
#include "devices/logger_image.h"
#include "devices/logger_sim.h"
#include "fuzz_target.h"
#include "logger_session.h"
#include "platform/win/backend.h"
#include "platform/win/scripted_host.h"

namespace {

constexpr int kShortRead = 64;

// Modem-line calls of a tenth of a millisecond, as on a USB serial port, and a logger that calls
// for 10 ms and waits 40 ms for the answer: a PC that polls the lines slowly still catches it.
const sim::CableSettings kCableSettings{.lineCallMicroseconds = 100,
                                        .handshake = {.callLengthMs = 10, .answerWaitMs = 40}};

// Once the timer is calibrated, every reading of the tick costs 2 ms. The handshake, which waits
// out the rest of the logger's 800 ms window, then takes hundreds of polls instead of thousands.
constexpr double kTickCallMs = 2;

volatile double sink;  // keeps the answers from being optimised away

// The device on the cable's bus: it answers from the stream, or, while seeds are made, as the
// logger behind it answers, and keeps those answers as the stream that replays them.
class AnsweringDevice : public sim::SimI2CDevice {
public:
    explicit AnsweringDevice(std::span<const std::uint8_t> stream) : stream_(stream) {}
    explicit AnsweringDevice(sim::LoggerSim& logger) : recording_(true) { logger.AttachTo(bus_); }

    bool Select(std::uint8_t addressByte) override
    {
        if (recording_)
            bus_.Start();
        return Acknowledged(addressByte);
    }
    bool Write(std::uint8_t byte) override { return Acknowledged(byte); }
    std::uint8_t Read(bool masterAcks) override
    {
        if (recording_)
            return Keep(bus_.Read(masterAcks));
        return at_ < stream_.size() ? stream_[at_++] : 0xFF;
    }
    void Stop() override
    {
        if (recording_)
            bus_.Stop();
    }

    const std::vector<std::uint8_t>& Recorded() const { return recorded_; }

private:
    bool Acknowledged(std::uint8_t byte)
    {
        if (recording_)
            return Keep(bus_.Write(byte) ? 0 : 1) == 0;
        return at_ < stream_.size() && stream_[at_++] % 2 == 0;
    }
    std::uint8_t Keep(std::uint8_t answer)
    {
        recorded_.push_back(answer);
        return answer;
    }

    std::span<const std::uint8_t> stream_;
    std::size_t at_ = 0;
    bool recording_ = false;
    sim::I2CBus bus_;
    std::vector<std::uint8_t> recorded_;
};

void Run(std::uint8_t choice, AnsweringDevice& device)
{
    // Five microseconds a loop step: a slow PC, whose busy loops cost the fuzzer little.
    static sim::CableClock clock{CableLoopCount, 5.0, 10000};
    static platform::ScopedClock installed(clock);
    static const bool calibrated = (CalibrateTimer(), clock.tickCallMs = kTickCallMs, true);

    win::ScriptedHost host;  // an unsupported logger's message is shown to nobody
    win::SetHost(&host);
    CableState = {};
    sim::CableSimulator cable(clock, kCableSettings);
    cable.Bus().Attach(device);
    SetCablePortOpener([&cable](const std::string&) { return cable.Open(); });
    PortSlot slot;
    slot.linkType = SerialCableLink;
    slot.comNumber = 3;
    sink = ReadLoggerSession(slot, ChooseSession(choice, kShortRead)) + calibrated;
    CloseCablePort(slot);
    SetCablePortOpener(nullptr);
    win::SetHost(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    AnsweringDevice device({data + 1, size - 1});
    Run(data[0], device);
    return 0;
}

// A logger of each memory size on the cable, every read in one session, its memory in part; and
// each read on its own.
void WriteSeeds(const std::filesystem::path& dir)
{
    const auto record = [&dir](const devices::LoggerFamily& family, std::uint8_t choice) {
        sim::LoggerSim logger(family.memorySize);
        logger.Memory() = devices::BuildLoggerImage(SeedLogger(family));
        AnsweringDevice device(logger);
        Run(choice, device);
        std::vector<std::uint8_t> seed{choice};
        seed.insert(seed.end(), device.Recorded().begin(), device.Recorded().end());
        WriteSeed(dir, std::string(1, family.typeLetter) + std::to_string(family.memorySize) + "_" + std::to_string(choice), seed);
    };
    for (const devices::LoggerFamily& family : devices::LoggerFamilies())
        record(family, 0);
    for (unsigned read = SessionLink; read <= SessionSafeguard; read <<= 1)
        record(devices::LoggerFamilies().back(), static_cast<std::uint8_t>(read << 1));
}
