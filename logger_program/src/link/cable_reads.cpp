#include "cable_reads.h"

#include <algorithm>

#include "cable_link.h"
#include "cable_timing.h"
#include "language_catalogue.h"
#include "platform/clock/clock.h"
#include "platform/win/win.h"
#include "text_format.h"

namespace {

constexpr int SafeguardSpan = 64;  // bytes re-read at the write pointer

// The codes of the three bytes that address a read: device, address, read device.
struct AddressCodes {
    int device, address, readDevice;
};

std::uint32_t Now()
{
    return platform::CurrentClock().TickCount();
}

// Start, device byte, address, repeated start, read device byte; 0 or the failing byte's code.
int AddressRead(PortSlot& slot, int address, const AddressCodes& codes)
{
    const std::uint8_t device = DeviceByte(slot, address);
    BusStart(slot);
    if (!WriteOk(slot, device))
        return codes.device;
    if (slot.twoByteAddressing && !WriteOk(slot, static_cast<std::uint8_t>(address >> 8)))
        return codes.address;
    if (!WriteOk(slot, static_cast<std::uint8_t>(address)))
        return codes.address;
    BusStart(slot);
    if (!WriteOk(slot, device | 1))
        return codes.readDevice;
    return 0;
}

// A read byte with the acknowledgement; false on a transfer error.
bool ReadAck(PortSlot& slot, std::uint8_t* byte)
{
    BusReadByteAck(slot, byte);
    return !CableState.transferError;
}

// The closing byte without acknowledgement (discarded) and the stop.
bool EndRead(PortSlot& slot)
{
    std::uint8_t ignored = 0;
    bool ok = false;
    BusReadByteLast(slot, &ignored, &ok);
    BusStop(slot);
    return ok;
}

// Idle bus, handshake, width probe: 0 or the handshake's or probe's code.
int OpenTransfer(PortSlot& slot)
{
    BusIdle(slot);
    if (const int rc = StartCommunication(slot))
        return rc;
    return ProbeAddressWidth(slot, false);
}

// count bytes into out, with a 1 ms pause after each.
bool ReadPaced(PortSlot& slot, std::uint8_t* out, int count)
{
    for (int k = 0; k < count; ++k) {
        if (!ReadAck(slot, &out[k]))
            return false;
        DelayMs(1);
    }
    return true;
}

// The header over a transfer that ReadHeader and ReadLoggerInfo share; codes from `base`
// (-81..-84 or -41..-44) and the closing code.
int ReadHeaderBytes(PortSlot& slot, HeaderBytes header, const AddressCodes& codes,
                    int dataCode, int endCode, const char* text)
{
    BusIdle(slot);
    StartCommunication(slot);
    if (const int rc = StartCommunication(slot))
        return rc;
    if (const int rc = ProbeAddressWidth(slot, false))
        return rc;
    if (const int rc = AddressRead(slot, 0, codes))
        return Fail(slot, rc, text);
    if (!ReadPaced(slot, header.data(), LoggerHeaderSize))
        return Fail(slot, dataCode, text);
    if (!EndRead(slot))
        return Fail(slot, endCode, text);
    return 0;
}

// A data byte failed inside a window: the bus is stopped and the time into the window shown.
int WindowReadFailure(PortSlot& slot, std::uint32_t lastTick, int code)
{
    BusStop(slot);
    Fail(slot, code, "Reading error");
    const long sinceStart = static_cast<long>(lastTick) - static_cast<long>(CableState.transferWindowStart);
    const std::string text = FormatText("lastick-grabtick=%ld", sinceStart);
    win::MessageBox(MainWindow, text.c_str(), "", win::MB_OK);
    return code;
}

}  // namespace

int CableGetMemorySize(PortSlot& slot)
{
    if (const int rc = ProbeAddressWidth(slot, true)) {
        slot.lastError = rc;
        SetCableErrorText(slot, "Get memory size error");
        return -1;
    }
    return slot.twoByteAddressing ? 8192 : 2048;
}

int CableReadHeader(PortSlot& slot, HeaderBytes header)
{
    return ReadHeaderBytes(slot, header, {-81, -82, -83}, -84, -5, "Reading memory error");
}

int CableReadLoggerInfo(PortSlot& slot, HeaderBytes header)
{
    const int rc = ReadHeaderBytes(slot, header, {-41, -42, -43}, -44, -45, "Reading error");
    BusIdle(slot);
    return rc;
}

int CableReadComments(PortSlot& slot, CommentLines& lines, bool newLayout)
{
    CommentLineFiller filler(lines);
    if (const int rc = OpenTransfer(slot))
        return rc;
    int address = CommentsBase(newLayout);
    bool first = true;
    int sinceHandshake = 0;
    // Every 16-byte block is a transfer of its own; the text is at most 164 bytes long.
    while (!filler.Done()) {
        if (first || address % 16 == 0) {
            if (!first) {
                if (!EndRead(slot))
                    return Fail(slot, -94, "Reading error");
                DelayMs(12);
                if (sinceHandshake > 30) {
                    StartCommunication(slot);
                    sinceHandshake = 0;
                }
            }
            first = false;
            if (const int rc = AddressRead(slot, address, {-91, -92, -93}))
                return Fail(slot, rc, "Reading error");
        }
        std::uint8_t byte = 0;
        if (!ReadAck(slot, &byte))
            return Fail(slot, -95, "Reading comments error");
        DelayMs(1);
        filler.Take(byte);
        ++address;
        ++sinceHandshake;
    }
    const bool ended = EndRead(slot);
    DelayMs(12);
    return ended ? 0 : Fail(slot, -96, "Reading error");
}

int CableReadMemoryChunk(PortSlot& slot, int& position, std::span<std::uint8_t> buffer, int end,
                         const ProgressHandler*)
{
    int p = position;
    if (const int rc = OpenTransfer(slot))
        return rc;
    if (const int rc = AddressRead(slot, p, {-31, -32, -33}))
        return Fail(slot, rc, "Reading error");
    std::uint32_t lastTick = 0;
    const int first = p;
    while (p < end) {
        std::uint8_t byte = 0;
        if (!ReadAck(slot, &byte)) {
            position = p;
            return WindowReadFailure(slot, lastTick, -34);
        }
        lastTick = Now();
        // The byte that meets the window's end is read again next time, unless it is the
        // window's only one: a window too short for a byte would otherwise repeat for ever.
        if (TransferWindowOver(ReadWindowMs) && p > first)
            break;
        buffer[static_cast<std::size_t>(p++)] = byte;
    }
    position = p;
    return EndRead(slot) ? 0 : Fail(slot, -35, "Reading error");
}

int CableReadHeaderAndBlock(PortSlot& slot, std::span<std::uint8_t, EditorHeaderSize> header, int address,
                            std::span<std::uint8_t> block, int* memorySize)
{
    const int length = static_cast<int>(block.size());
    int headerCount = 0, blockCount = 0;
    int current = 0;
    bool toBlock = false;
    while (headerCount < EditorHeaderSize || blockCount < length) {
        if (const int rc = OpenTransfer(slot))
            return rc;
        // The header tells the memory's size; the probe alone cannot tell 8 from 32 KiB.
        const int size = toBlock ? LoggerMemorySize(header) : slot.twoByteAddressing ? 8192 : 2048;
        current %= size;
        if (const int rc = AddressRead(slot, current, {-71, -72, -73}))
            return Fail(slot, rc, "Reading error");
        std::uint32_t lastTick = 0;
        for (;;) {
            if (headerCount == EditorHeaderSize && blockCount == length)
                break;
            if (!toBlock && headerCount == EditorHeaderSize) {
                toBlock = true;
                current = address;
                break;
            }
            std::uint8_t byte = 0;
            if (!ReadAck(slot, &byte))
                return WindowReadFailure(slot, lastTick, -74);
            lastTick = Now();
            if (toBlock)
                block[static_cast<std::size_t>(blockCount++)] = byte;
            else
                header[static_cast<std::size_t>(headerCount++)] = byte;
            if (++current % size == 0 || TransferWindowOver(ReadWindowMs))
                break;
        }
        if (!EndRead(slot))
            return Fail(slot, -75, "Reading error");
    }
    *memorySize = LoggerMemorySize(header);
    return 0;
}

int CableSafeguardRead(PortSlot& slot, int writePointer, std::span<std::uint8_t> image, int memorySize)
{
    const int size = memorySize;
    if (const int rc = OpenTransfer(slot))
        return rc;

    // The bytes at the write pointer, up to the end of the memory.
    const int atPointer = std::min(writePointer + SafeguardSpan, size) - writePointer;
    if (const int rc = AddressRead(slot, writePointer, {-51, -52, -53}))
        return Fail(slot, rc, "Reading error");
    for (int k = 0; k < atPointer; ++k)
        if (!ReadAck(slot, &image[static_cast<std::size_t>(writePointer + k)]))
            return Fail(slot, -54, "Reading error");
    if (!EndRead(slot))
        return Fail(slot, -55, "Reading error");

    // The header, whose data start says where the ring continues.
    if (const int rc = StartCommunication(slot))
        return rc;
    if (const int rc = AddressRead(slot, 0, {-56, -57, -58}))
        return Fail(slot, rc, "Reading error");
    for (int k = 0; k < 36; ++k)
        if (!ReadAck(slot, &image[static_cast<std::size_t>(k)]))
            return Fail(slot, -59, "Reading error");
    if (!EndRead(slot))
        return Fail(slot, -50, "Reading error");

    // The part of the 64 bytes beyond the end of the memory, from the ring's start.
    const int dataStart = image[HeaderOffset::DataStart];
    // The data start comes from the logger: the wrapped part never runs past the memory.
    const int wrapped = std::clamp(writePointer + SafeguardSpan - size, 0, size - dataStart);
    if (const int rc = StartCommunication(slot))
        return rc;
    if (const int rc = AddressRead(slot, dataStart, {-151, -152, -153}))
        return Fail(slot, rc, "Reading error");
    for (int k = 0; k < wrapped; ++k)
        if (!ReadAck(slot, &image[static_cast<std::size_t>(dataStart + k)]))
            return Fail(slot, -154, "Reading error");
    if (!EndRead(slot))
        return Fail(slot, -155, "Reading error");
    return 0;
}

const LinkReadSteps CableReadSteps = {
    .getMemorySize = CableGetMemorySize,
    .readHeader = CableReadHeader,
    .readLoggerInfo = CableReadLoggerInfo,
    .readComments = CableReadComments,
    .readMemoryChunk = CableReadMemoryChunk,
    .detectLink = DetectCable,
    .safeguardRead = CableSafeguardRead,
};
