/*
 * Models a serial EEPROM as one address pointer moving over a byte array. Select decides whether
 * address bytes are expected, Write uses those up before it stores data, and Read goes on from
 * wherever the pointer stands. A random read is therefore a write that ends after the address,
 * followed by a read selection.
 */
#include "devices/memory_device.h"

#include <stdexcept>

namespace sim {

MemoryDevice::MemoryDevice(const MemoryLayout& layout) : layout_(layout)
{
    if (layout.size == 0 || layout.writePage == 0 || (layout.address & 1) != 0)
        throw std::invalid_argument("memory device: size and write page must be non-zero, address even");
    if (layout.addressBytes == 1) {
        const std::size_t blocks = layout.size / 256;
        if (layout.size % 256 != 0 || (blocks != 1 && blocks != 2 && blocks != 4 && blocks != 8))
            throw std::invalid_argument("memory device: one-byte addressing needs 1, 2, 4 or 8 blocks of 256 bytes");
        // Eight blocks give (8 - 1) << 1 = 0x0E. Two-byte addressing leaves the mask 0, so only
        // the exact address matches.
        blockMask_ = static_cast<std::uint8_t>((blocks - 1) << 1);
        if ((layout.address & blockMask_) != 0)
            throw std::invalid_argument("memory device: the address must have its block bits clear");
    } else if (layout.addressBytes != 2 || layout.size > 65536) {
        throw std::invalid_argument("memory device: address bytes must be 1 or 2, size at most 65536");
    }
    bytes_.assign(layout.size, 0xFF);
}

bool MemoryDevice::Select(std::uint8_t addressByte)
{
    // Clearing this first makes a new device byte drop an address left half sent.
    addressBytesWanted_ = 0;
    const std::uint8_t device = addressByte & 0xFE;
    if ((device & ~blockMask_) != layout_.address)
        return false;
    block_ = (device & blockMask_) >> 1;
    if ((addressByte & 1) == 0)
        addressBytesWanted_ = layout_.addressBytes;
    return true;
}

bool MemoryDevice::Write(std::uint8_t byte)
{
    if (addressBytesWanted_ > 0) {
        --addressBytesWanted_;
        // The count is already lowered here, so 1 means the high byte of two. With one-byte
        // addressing, 0xA6 then 0x10 gives 3 * 256 + 16 = 0x310.
        if (layout_.addressBytes == 1)
            pointer_ = block_ * 256 + byte;
        else if (addressBytesWanted_ == 1)
            highByte_ = byte;
        else
            pointer_ = (highByte_ << 8 | byte) % layout_.size;
        return true;
    }
    bytes_[pointer_] = byte;
    Stored(pointer_);
    // With 16-byte pages 0x2F is followed by 0x20, as (0x30 - 0x20) % 16 is 0.
    const std::size_t pageStart = pointer_ - pointer_ % layout_.writePage;
    pointer_ = pageStart + (pointer_ + 1 - pageStart) % layout_.writePage;
    pointer_ %= layout_.size;
    return true;
}

std::uint8_t MemoryDevice::Read(bool)
{
    const std::uint8_t byte = bytes_[pointer_];
    pointer_ = (pointer_ + 1) % layout_.size;
    return byte;
}

}  // namespace sim
