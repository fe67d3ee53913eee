// A serial EEPROM on the simulated bus: random and sequential reads, page writes.
#ifndef KALV_DEVICES_MEMORY_DEVICE_H
#define KALV_DEVICES_MEMORY_DEVICE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/i2c_bus.h"

namespace sim {

struct MemoryLayout {
    std::uint8_t address = 0xA0;  // write address, bit 0 clear
    std::size_t size = 32768;
    // 2: a high and a low address byte follow the device byte. 1: one address byte, and the
    // low bits of bits 1-3 of the device byte choose the 256-byte block: 1, 2, 4 or 8 blocks.
    int addressBytes = 2;
    std::size_t writePage = 64;  // a write that runs past the end of its page wraps to its start
};

class MemoryDevice : public SimI2CDevice {
public:
    // Throws std::invalid_argument for a layout no such memory has.
    explicit MemoryDevice(const MemoryLayout& layout);

    std::vector<std::uint8_t>& Bytes() { return bytes_; }

    bool Select(std::uint8_t addressByte) override;
    bool Write(std::uint8_t byte) override;
    std::uint8_t Read(bool masterAcks) override;

protected:
    // A data byte has just been stored at the address.
    virtual void Stored(std::size_t /*address*/) {}

private:
    MemoryLayout layout_;
    std::vector<std::uint8_t> bytes_;
    std::size_t pointer_ = 0;     // the address the next read or write uses
    std::uint8_t blockMask_ = 0;  // the device byte's block bits (one-byte addressing)
    std::size_t block_ = 0;       // the block the last device byte chose
    int addressBytesWanted_ = 0;  // address bytes still to come in this write
    std::size_t highByte_ = 0;
};

}  // namespace sim

#endif
