// The read of the service edition's memory editor: the first 32 header bytes together with a
// block of memory at any address, over the slot's link.
#ifndef ZKDLW_SERVICE_READS_H
#define ZKDLW_SERVICE_READS_H

#include <cstdint>
#include <span>

#include "port_slots.h"

constexpr int EditorHeaderSize = 32;  // LoggerHeader bytes 0-31

// Reads the header bytes 0-31, then block.size() bytes from address on (continuing at 0 past
// the end of the memory), and the memory size the header gives. An address at or beyond the
// memory size is taken modulo that size. 0, or the link's code; memorySize is set on success.
int ReadHeaderAndBlock(PortSlot& slot, std::span<std::uint8_t, EditorHeaderSize> header, unsigned address,
                       std::span<std::uint8_t> block, int& memorySize);

#endif
