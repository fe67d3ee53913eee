#include "memory_writes.h"

#include <algorithm>

#include "adaptor_link.h"
#include "cable_link.h"
#include "cable_timing.h"
#include "language_catalogue.h"
#include "logger_reads.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

// The largest memory of any logger; a service write beyond it would wrap onto the header.
constexpr int LargestMemory = 32768;
// The calibration writes address the header through its low address byte only.
constexpr int HeaderPage = 256;

const char* const MemoryError = "Writing memory error";

// A header write below 256: address and bytes in one write; whether every byte was acknowledged.
bool WriteHeaderBytes(PortSlot& slot, int address, Bytes bytes)
{
    if (!AddressWrite(slot, address) || !WriteOk(slot, static_cast<std::uint8_t>(address)))
        return false;
    return std::ranges::all_of(bytes, [&](std::uint8_t byte) { return WriteOk(slot, byte); });
}

// One write transfer at address: the address, then the data from written on, until the data
// ends, the transfer window is over or, with a page size, the page ends (a write that ran past
// its page would wrap to the page's start). 0, or the failing byte's code with the text.
int WriteTransfer(PortSlot& slot, int& address, int& written, Bytes data, int page)
{
    if (!AddressWrite(slot, address))
        return Fail(slot, WriteErrorDevice, MemoryError);
    if (!WriteOk(slot, static_cast<std::uint8_t>(address)))
        return Fail(slot, WriteErrorAddress, MemoryError);
    while (written < static_cast<int>(data.size())) {
        if (!WriteOk(slot, data[written]))
            return Fail(slot, WriteErrorData, MemoryError);
        ++written;
        ++address;
        if ((page > 0 && address % page == 0) || TransferWindowOver(WriteWindowMs))
            break;
    }
    EndWrite(slot);
    return 0;
}

int CableWriteMemoryControl(PortSlot& slot, int address, int& written, Bytes data, int control)
{
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    if (const int rc = ReadHeader(slot, header))
        return rc;
    written = 0;
    const int n = static_cast<int>(data.size());
    while (written < n) {
        // The width found by the header read's probe stays in use.
        StartCommunication(slot);
        StartCommunication(slot);
        if (const int rc = WriteTransfer(slot, address, written, data, 0))
            return rc;
    }
    if (control < 0)
        return 0;
    StartCommunication(slot);
    StartCommunication(slot);
    const std::uint8_t command[1] = {static_cast<std::uint8_t>(control)};
    return HeaderWrite(slot, HeaderOffset::CommandByte, command, WriteErrorControl, MemoryError);
}

int CableWriteMemory(PortSlot& slot, int address, int& written, Bytes data)
{
    written = 0;
    const int n = static_cast<int>(data.size());
    while (written < n) {
        BusIdle(slot);
        if (const int rc = StartCommunication(slot))
            return rc;
        if (const int rc = ProbeAddressWidth(slot, false))
            return rc;
        if (const int rc = WriteTransfer(slot, address, written, data, WritePageSize(slot.twoByteAddressing != 0)))
            return rc;
    }
    return 0;
}

int CableWriteProtected(PortSlot& slot, std::uint8_t address, Bytes data)
{
    BusIdle(slot);
    if (const int rc = StartCommunication(slot))
        return rc;
    BusStart(slot);
    if (!WriteOk(slot, ProtectedMemoryDevice)) {
        BusStop(slot);
        return ProtectedErrorDevice;
    }
    if (!WriteOk(slot, address))
        return ProtectedErrorAddress;
    for (const std::uint8_t byte : data)
        if (!WriteOk(slot, byte))
            return ProtectedErrorData;
    BusStop(slot);
    return 0;
}

int UsbWriteMemoryControl(PortSlot& slot, int address, int& written, Bytes data, int control)
{
    written = 0;
    if (const int rc = UsbWrite(slot, address, data))
        return rc;
    written = static_cast<int>(data.size());
    if (control < 0)
        return 0;
    const std::uint8_t command[1] = {static_cast<std::uint8_t>(control)};
    return UsbWrite(slot, HeaderOffset::CommandByte, command);
}

int UsbWriteMemory(PortSlot& slot, int address, int& written, Bytes data)
{
    const int rc = UsbWrite(slot, address, data);
    // A failed write may have written its earlier pieces; which ones is not known, so none counts.
    written = rc == 0 ? static_cast<int>(data.size()) : 0;
    return rc;
}

// What each link does for the writes below.
struct LinkMemoryWriteSteps {
    int (*writeMemoryControl)(PortSlot&, int, int&, Bytes, int);
    int (*writeMemory)(PortSlot&, int, int&, Bytes);
    int (*writeProtected)(PortSlot&, std::uint8_t, Bytes);
};

const LinkMemoryWriteSteps CableMemoryWriteSteps = {
    .writeMemoryControl = CableWriteMemoryControl,
    .writeMemory = CableWriteMemory,
    .writeProtected = CableWriteProtected,
};

const LinkMemoryWriteSteps AdaptorMemoryWriteSteps = {
    .writeMemoryControl = UsbWriteMemoryControl,
    .writeMemory = UsbWriteMemory,
    .writeProtected = ::UsbWriteProtected,
};

const LinkMemoryWriteSteps* MemoryWriteStepsFor(const PortSlot& slot)
{
    return StepsOfLink(slot.linkType, CableMemoryWriteSteps, AdaptorMemoryWriteSteps);
}

}  // namespace

// Start, device byte and, with two-byte addressing, the high address byte: whether both were
// acknowledged. The low address byte is left to the caller.
bool AddressWrite(PortSlot& slot, int address)
{
    BusStart(slot);
    if (!WriteOk(slot, DeviceByte(slot, address)))
        return false;
    return !slot.twoByteAddressing || WriteOk(slot, static_cast<std::uint8_t>(address >> 8));
}

// Every write ends with a stop and the memory's write time.
void EndWrite(PortSlot& slot)
{
    BusStop(slot);
    DelayMs(12);
}

// A header write in the transfer that is open, one write for each write page it touches, each
// ended in every case; 0 or code with the text.
int HeaderWrite(PortSlot& slot, int address, Bytes bytes, int code, const char* text)
{
    const int page = WritePageSize(slot.twoByteAddressing != 0);
    while (!bytes.empty()) {
        const auto piece = bytes.first(std::min(bytes.size(), static_cast<std::size_t>(page - address % page)));
        const bool ok = WriteHeaderBytes(slot, address, piece);
        EndWrite(slot);
        if (!ok)
            return Fail(slot, code, text);
        address += static_cast<int>(piece.size());
        bytes = bytes.subspan(piece.size());
    }
    return 0;
}

int WriteMemoryControl(PortSlot& slot, int address, int& written, std::span<const std::uint8_t> data, int control)
{
    written = 0;
    const LinkMemoryWriteSteps* steps = MemoryWriteStepsFor(slot);
    if (steps == nullptr)
        return ReadErrorNoLink;
    if (address < 0 || address + static_cast<long>(data.size()) > HeaderPage)
        return WriteErrorRange;
    return steps->writeMemoryControl(slot, address, written, data, control);
}

int WriteMemory(PortSlot& slot, int address, int& written, std::span<const std::uint8_t> data)
{
    written = 0;
    const LinkMemoryWriteSteps* steps = MemoryWriteStepsFor(slot);
    if (steps == nullptr)
        return ReadErrorNoLink;
    if (address < 0 || address + static_cast<long>(data.size()) > LargestMemory)
        return WriteErrorRange;
    return steps->writeMemory(slot, address, written, data);
}

int WriteProtected(PortSlot& slot, std::uint8_t address, std::span<const std::uint8_t> data)
{
    const LinkMemoryWriteSteps* steps = MemoryWriteStepsFor(slot);
    if (steps == nullptr)
        return ReadErrorNoLink;
    if (static_cast<int>(data.size()) > UsbMaxProtectedWrite)
        return WriteErrorRange;
    return steps->writeProtected(slot, address, data);
}

bool ByteInRange(int value, int low, int high)
{
    const int byte = value & 0xFF;
    return low <= byte && byte <= high;
}
