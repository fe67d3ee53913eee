/*
 * Reads the first 32 header bytes and one block of memory in one call, over the link the slot
 * names. The address is cut to 16 bits first; the adaptor path then reads the header, takes the
 * memory size from it and reduces the address by that size, while the cable path passes the whole
 * job to its own reader.
 */
#include "service_reads.h"

#include <algorithm>
#include <array>

#include "adaptor_link.h"
#include "cable_reads.h"
#include "memory_layout.h"
#include "logger_reads.h"

namespace {

// Every memory size divides this, so an address reduced by it keeps its place in the memory.
constexpr unsigned AddressSpace = 0x10000;

// Zeros stand in for the header bytes beyond the first 32.
int MemorySizeOf(std::span<const std::uint8_t, EditorHeaderSize> header)
{
    std::array<std::uint8_t, LoggerHeaderSize> padded{};
    std::ranges::copy(header, padded.begin());
    return LoggerMemorySize(padded);
}

int UsbReadHeaderAndBlock(PortSlot& slot, std::span<std::uint8_t, EditorHeaderSize> header, int address,
                          std::span<std::uint8_t> block, int& memorySize)
{
    if (const int rc = UsbReadBlock(slot, 0, EditorHeaderSize, nullptr))
        return rc;
    // Copied out before the next read, whose bytes are fetched from the same reply buffer.
    std::ranges::copy(UsbReplyBuffer().first(EditorHeaderSize), header.begin());
    const int size = MemorySizeOf(header);
    if (const int rc = UsbReadBlock(slot, address % size, static_cast<int>(block.size()), nullptr))
        return rc;
    std::ranges::copy(UsbReplyBuffer().first(block.size()), block.begin());
    memorySize = size;
    return 0;
}

}  // namespace

int ReadHeaderAndBlock(PortSlot& slot, std::span<std::uint8_t, EditorHeaderSize> header, unsigned address,
                       std::span<std::uint8_t> block, int& memorySize)
{
    // Address 0x12345 becomes 0x2345, which also fits a positive int.
    const int start = static_cast<int>(address % AddressSpace);
    switch (slot.linkType) {
    case UsbAdaptorLink:
        return UsbReadHeaderAndBlock(slot, header, start, block, memorySize);
    case SerialCableLink:
        return CableReadHeaderAndBlock(slot, header, start, block, &memorySize);
    default:
        return ReadErrorNoLink;
    }
}
