// The logger program's own thin layer over the USB adaptor: every exchange opens the adaptor's
// COM port, writes one command list, collects the echo and the replies in one receive loop and
// closes the port again. The operations on it reach the logger's main memory (device 0xA0) and
// its protected memory (0xA2).
#ifndef ZKDLW_ADAPTOR_LINK_H
#define ZKDLW_ADAPTOR_LINK_H

#include <cstdint>
#include <span>

#include "port_slots.h"

// Results of the exchanges and operations (0 or the wanted count is success).
constexpr int UsbErrorOpen = -201;            // the adaptor's COM port did not open
constexpr int UsbErrorWrite = -242;           // the command list could not be written
constexpr int UsbErrorShort = -276;           // fewer bytes than wanted before the idle limit
constexpr int UsbErrorEcho = -277;            // the adaptor's echo differs from the command list
constexpr int UsbErrorWriteAck = -73;         // a memory write's byte not acknowledged, or no stop reply
constexpr int UsbErrorProtectedAck = -74;     // the same for a protected write
constexpr int UsbErrorSafeguard = -330;       // the write-pointer region read differently three times
constexpr int UsbErrorTooLong = -280;         // the request does not fit the command or reply buffer

// Mode bytes: two-byte and one-byte memory addressing.
constexpr std::uint8_t UsbModeTwoByte = 0x54;  // 'T', also the mode every operation leaves behind
constexpr std::uint8_t UsbModeOneByte = 0x44;  // 'D'

// The presence query: one byte outside the frame format, so that no frame header, end byte or
// sync byte can be mistaken for it. The adaptor answers two bytes, the first of them
// UsbPresenceAnswer; another serial device would not.
constexpr std::uint8_t UsbPresenceQuery = 0x5A;
constexpr std::uint8_t UsbPresenceAnswer = 'Z';

constexpr int UsbIdleLimitMs = 4000;
constexpr int UsbCommandBufferSize = 256;
// The largest read is 0x6000 bytes, 97 pages when it does not start on a page; its command
// echo and acknowledgements take 36 bytes more.
constexpr int UsbMaxReadLength = 0x6000;
constexpr int UsbMaxReadPages = 97;
constexpr int UsbReplyBufferSize = UsbMaxReadPages * 256 + 64;

// Called as callback(userValue, bytes received so far).
struct ProgressHandler {
    void (*callback)(int userValue, int bytes) = nullptr;
    int userValue = 0;
};

// The command list shared by every adaptor operation. Each builder appends one command in a
// frame of its own and returns the reply bytes that command produces.
void UsbCmdClear();
int UsbCmdMode(std::uint8_t mode);
int UsbCmdPage(int page);
int UsbCmdStart();
int UsbCmdStop();
int UsbCmdWriteByte(std::uint8_t byte);
int UsbCmdWriteBytes(std::span<const std::uint8_t> data);
int UsbCmdAddress(bool twoByteAddressing, int address);
int UsbCmdReadAddress(bool twoByteAddressing, int address);
int UsbCmdReadPages(int pages);
int UsbCmdEnd();
std::span<const std::uint8_t> UsbCommandList();  // what the builders appended since the clear

// The reply buffer shared by every adaptor operation: the echo and replies of the last exchange,
// or, after UsbReadBlock, the data read.
std::span<const std::uint8_t> UsbReplyBuffer();

// What the exchanges have moved since the counts were last reset.
struct UsbLinkCounts {
    long exchanges = 0;
    long portOpens = 0;
    long bytesWritten = 0;
    long bytesReceived = 0;
};
UsbLinkCounts& UsbCounts();

// One exchange on the port named by comNumber: wanted on success, else a negative code. The
// answer is taken as it comes; the framed exchanges of the operations below also compare the
// echo of their command list.
int UsbTransaction(int comNumber, std::span<const std::uint8_t> commands, int wanted,
                   std::span<std::uint8_t> reply, const ProgressHandler* progress);

// Leaves the adaptor in mode 'T'. Its result is of no interest to the callers.
int UsbEndExchange(const PortSlot& slot);
// Sets slot.twoByteAddressing.
void UsbProbeAddressWidth(PortSlot& slot);

// Reads length bytes from address on; they stand at the start of UsbReplyBuffer(). A read of
// more than UsbMaxReadPages pages gives UsbErrorTooLong and nothing is sent.
int UsbReadBlock(PortSlot& slot, int address, int length, const ProgressHandler* progress);
int UsbWrite(PortSlot& slot, int address, std::span<const std::uint8_t> data);
// At most UsbMaxProtectedWrite bytes; more gives UsbErrorTooLong and nothing is sent.
constexpr int UsbMaxProtectedWrite = 81;
int UsbWriteProtected(PortSlot& slot, std::uint8_t address, std::span<const std::uint8_t> data);
int UsbDetectAdaptor(PortSlot& slot);  // 1 when the adaptor answers, else 0
// Re-reads the 512 bytes at the write pointer and the first 512 bytes into image (of at least
// memorySize bytes), taking them only when the pointer region reads the same twice.
int UsbSafeguardRead(PortSlot& slot, int writePointer, std::span<std::uint8_t> image, int memorySize);

#endif
