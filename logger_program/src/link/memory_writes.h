// The writes of a logger's main and protected memory over the slot's link, chosen by linkType,
// with the same arguments and results on every link: 0, the cable handshake's or probe's
// positive code, or a negative code of the write (a cable failure also leaves a translated text
// in the slot). And the cable's write primitives, on which the start and stop of a logger build.
#ifndef ZKDLW_MEMORY_WRITES_H
#define ZKDLW_MEMORY_WRITES_H

#include <cstdint>
#include <span>

#include "port_slots.h"

// Serial cable codes.
constexpr int WriteErrorDevice = -51;
constexpr int WriteErrorAddress = -52;
constexpr int WriteErrorData = -53;
constexpr int WriteErrorControl = -54;
constexpr int ProtectedErrorDevice = -61;
constexpr int ProtectedErrorAddress = -62;
constexpr int ProtectedErrorData = -63;

// A refusal on both links, before anything is sent.
constexpr int WriteErrorRange = -292;       // the bytes do not fit the memory, the header page or a protected write

// For the calibration edition: header bytes below 256, then the control byte into the mailbox
// unless control is negative. written: the bytes acknowledged.
int WriteMemoryControl(PortSlot& slot, int address, int& written, std::span<const std::uint8_t> data, int control);
// For the service edition: anywhere in the memory.
int WriteMemory(PortSlot& slot, int address, int& written, std::span<const std::uint8_t> data);
// The protected memory at device 0xA2, at most 81 bytes.
int WriteProtected(PortSlot& slot, std::uint8_t address, std::span<const std::uint8_t> data);

// True when the low byte of value lies in low..high.
bool ByteInRange(int value, int low, int high);

// The cable's write primitives, in the transfer that the last handshake opened.
bool AddressWrite(PortSlot& slot, int address);
void EndWrite(PortSlot& slot);
int HeaderWrite(PortSlot& slot, int address, std::span<const std::uint8_t> bytes, int code, const char* text);

#endif
