/*
 * Puts a logger's memories on a simulated bus and can let a firmware model work on the main one.
 * Control arrives through the bus: a device byte first lets the firmware catch up, and each byte
 * the master stores is reported to it. Both need RunFirmware to have been called; the fault set by
 * ChangeBetweenReads works without it.
 */
#include "devices/logger_sim.h"

#include <stdexcept>

namespace sim {

class LoggerSim::MainMemory : public MemoryDevice {
public:
    using MemoryDevice::MemoryDevice;

    bool Select(std::uint8_t addressByte) override
    {
        // Catching up comes first so that a read finds what was logged until now. It runs even for
        // a device byte that this memory then refuses.
        if (firmware)
            firmware->CatchUp();
        const bool selected = MemoryDevice::Select(addressByte);
        if (selected && (addressByte & 1) != 0) {
            ++readsSeen;
            // The byte is raised before the master fetches it, and 0xFF wraps to 0x00.
            if (changesLeft > 0) {
                --changesLeft;
                ++Bytes()[changeAddress];
            }
        }
        return selected;
    }

    void Stored(std::size_t address) override
    {
        if (firmware)
            firmware->Stored(address);
    }

    LoggerFirmware* firmware = nullptr;
    std::size_t changeAddress = 0;
    int changesLeft = 0;
    int readsSeen = 0;
};

namespace {

MemoryLayout MainLayout(std::size_t memorySize)
{
    if (memorySize == 2048)
        return {.address = 0xA0, .size = memorySize, .addressBytes = 1, .writePage = 16};
    if (memorySize == 8192 || memorySize == 16384 || memorySize == 32768)
        return {.address = 0xA0, .size = memorySize, .addressBytes = 2, .writePage = 32};
    throw std::invalid_argument("logger simulator: memory of 2048, 8192, 16384 or 32768 bytes");
}

}  // namespace

LoggerSim::LoggerSim(std::size_t memorySize) : main_(std::make_unique<MainMemory>(MainLayout(memorySize)))
{
    // A write page as large as the memory lets a single write fill all 256 bytes.
    if (memorySize != 2048)
        protected_ = std::make_unique<MemoryDevice>(MemoryLayout{.address = 0xA2, .size = 256, .addressBytes = 1, .writePage = 256});
}

// Defined here because destroying main_ needs the complete MainMemory, which the header only
// declares.
LoggerSim::~LoggerSim() = default;

void LoggerSim::AttachTo(I2CBus& bus)
{
    bus.Attach(*main_);
    if (protected_)
        bus.Attach(*protected_);
}

std::vector<std::uint8_t>& LoggerSim::Memory()
{
    return main_->Bytes();
}

std::vector<std::uint8_t>& LoggerSim::ProtectedMemory()
{
    return protected_ ? protected_->Bytes() : noProtected_;
}

void LoggerSim::RunFirmware(const LoggerTime& time)
{
    firmware_ = std::make_unique<LoggerFirmware>(main_->Bytes(), time);
    main_->firmware = firmware_.get();
}

void LoggerSim::ChangeBetweenReads(std::size_t address, int reads)
{
    if (address >= main_->Bytes().size())
        throw std::invalid_argument("logger simulator: change address beyond the memory");
    main_->changeAddress = address;
    main_->changesLeft = reads;
}

int LoggerSim::ReadsSeen() const
{
    return main_->readsSeen;
}

}  // namespace sim
