// A logger's I2C side: its main EEPROM and, on the two-byte-addressed parts, the protected
// memory at 0xA2, to attach behind the simulated adaptor (or any simulated bus master).
#ifndef KALV_DEVICES_LOGGER_SIM_H
#define KALV_DEVICES_LOGGER_SIM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "devices/i2c_bus.h"
#include "devices/logger_firmware.h"
#include "devices/memory_device.h"

namespace sim {

class LoggerSim {
public:
    // 2048 bytes: one-byte addressing, 16-byte write pages, the block in the device byte.
    // 8192, 16384 or 32768 bytes: two-byte addressing, 32-byte write pages.
    // Throws std::invalid_argument for any other size.
    explicit LoggerSim(std::size_t memorySize);
    ~LoggerSim();
    LoggerSim(const LoggerSim&) = delete;
    LoggerSim& operator=(const LoggerSim&) = delete;

    // The devices are not copied: the logger must outlive the bus.
    void AttachTo(I2CBus& bus);

    std::vector<std::uint8_t>& Memory();
    // Empty on the 2048-byte part, whose blocks answer every device byte from 0xA0 to 0xAE,
    // 0xA2 included.
    std::vector<std::uint8_t>& ProtectedMemory();

    // From now on the logger lives as its own program makes it (devices/logger_firmware.h):
    // it measures, logs and acts on the commands the PC writes. Without this the memory only
    // changes by what the PC writes.
    void RunFirmware(const LoggerTime& time = {});

    // Fault: a logger still logging while it is read. Each of the next `reads` reads of the main
    // memory (a device byte with the read bit) finds the byte at address one higher than before.
    void ChangeBetweenReads(std::size_t address, int reads);
    int ReadsSeen() const;

private:
    class MainMemory;
    std::unique_ptr<MainMemory> main_;
    std::unique_ptr<LoggerFirmware> firmware_;
    std::unique_ptr<MemoryDevice> protected_;
    std::vector<std::uint8_t> noProtected_;
};

}  // namespace sim

#endif
