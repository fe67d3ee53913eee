// The logger reads over the serial cable: each builds its transfers from the cable's I2C
// primitives, in transfer windows opened by the handshake. Results are 0, the handshake's or
// probe's positive code, or the operation's negative code, with a translated text in the slot.
#ifndef ZKDLW_CABLE_READS_H
#define ZKDLW_CABLE_READS_H

#include <cstdint>
#include <span>

#include "logger_reads.h"
#include "service_reads.h"

// The cable's steps of the logger reads.
extern const LinkReadSteps CableReadSteps;


// 8192 with two-byte addressing, 2048 with one-byte addressing, -1 when the probe fails.
int CableGetMemorySize(PortSlot& slot);
// Bytes 0-36, before the support test.
int CableReadHeader(PortSlot& slot, HeaderBytes header);
int CableReadLoggerInfo(PortSlot& slot, HeaderBytes header);
int CableReadComments(PortSlot& slot, CommentLines& lines, bool newLayout);
// One transfer window from position towards end; the caller calls again until position
// reaches what it needs. Every call moves at least one byte. No progress is reported.
int CableReadMemoryChunk(PortSlot& slot, int& position, std::span<std::uint8_t> buffer, int end,
                         const ProgressHandler* progress);
// The header's first 32 bytes and a block at any address of the memory, which runs on at 0
// past the memory's end; memorySize gets the size the header names.
int CableReadHeaderAndBlock(PortSlot& slot, std::span<std::uint8_t, EditorHeaderSize> header, int address,
                            std::span<std::uint8_t> block, int* memorySize);
// Re-reads the 64 bytes at the write pointer (continuing at the ring's start past the end of
// the memory) and the header bytes 0-35 into the image.
int CableSafeguardRead(PortSlot& slot, int writePointer, std::span<std::uint8_t> image, int memorySize);

#endif
