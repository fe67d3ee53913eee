#include "adaptor_link.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "memory_layout.h"
#include "platform/clock/clock.h"
#include "platform/serial/serial_port.h"
#include "platform/win/win.h"

namespace {

constexpr std::uint8_t OpSetMode = 0x03;
constexpr std::uint8_t OpSetPage = 0x04;
constexpr std::uint8_t OpStop = 0x08;
constexpr std::uint8_t OpStart = 0x09;
constexpr std::uint8_t OpWriteByte = 0x0A;
constexpr std::uint8_t OpReadPages = 0x0F;
constexpr std::uint8_t EndByte = 0xFF;
constexpr std::uint8_t SyncByte = 0x00;
constexpr std::uint8_t Ack = 0xFF;
constexpr std::uint8_t StopReply = 0x08;
constexpr std::uint8_t ProbeDevice = 0xA8;  // answered only by the one-byte part's block 4
constexpr std::uint8_t ProtectedDevice = 0xA2;

// One pass of the receive loop waits at most this long for bytes; the idle limit is counted
// over the passes.
constexpr int ReceivePassMs = 10;

std::array<std::uint8_t, UsbCommandBufferSize> commandBuffer;
int commandLength = 0;
bool commandOverflow = false;  // a builder found no room; the exchange is refused
std::array<std::uint8_t, UsbReplyBufferSize> replyBuffer;
UsbLinkCounts counts;

// Appends one command in a frame of its own: header, opcode and operands.
void AppendFrame(std::initializer_list<std::uint8_t> command)
{
    const int length = static_cast<int>(command.size());
    if (commandLength + 1 + length > UsbCommandBufferSize) {
        commandOverflow = true;
        return;
    }
    commandBuffer[commandLength++] = static_cast<std::uint8_t>(0x11 * length);
    for (const std::uint8_t byte : command)
        commandBuffer[commandLength++] = byte;
}

std::uint8_t High(int value) { return static_cast<std::uint8_t>(value >> 8); }
std::uint8_t Low(int value) { return static_cast<std::uint8_t>(value); }

std::uint8_t ModeFor(const PortSlot& slot)
{
    return slot.twoByteAddressing ? UsbModeTwoByte : UsbModeOneByte;
}

// The one-byte part carries address bits 8-10 in the device byte.
std::uint8_t DeviceByte(bool twoByteAddressing, int address, std::uint8_t readBit)
{
    const int block = twoByteAddressing ? 0 : ((address >> 8) & 7) << 1;
    return static_cast<std::uint8_t>(0xA0 | block | readBit);
}

// An exchange of a framed command list: the adaptor repeats the list before its replies, and
// an echo that differs means the adaptor did not take the list as it was sent.
int FramedExchange(int comNumber, std::span<const std::uint8_t> commands, int wanted, std::span<std::uint8_t> reply,
                   const ProgressHandler* progress)
{
    const int result = UsbTransaction(comNumber, commands, wanted, reply, progress);
    if (result < 0)
        return result;
    const std::size_t echoed = std::min(commands.size(), static_cast<std::size_t>(result));
    return std::equal(commands.begin(), commands.begin() + static_cast<long>(echoed), reply.begin()) ? result
                                                                                                    : UsbErrorEcho;
}

// Runs the command list built since the clear; replies is the sum of the builders' counts.
int Exchange(int comNumber, int replies, const ProgressHandler* progress = nullptr)
{
    if (commandOverflow)
        return UsbErrorTooLong;
    return FramedExchange(comNumber, UsbCommandList(), commandLength + replies, replyBuffer, progress);
}

// Collects wanted bytes, polling until UsbIdleLimitMs pass without a new byte. Each pass without
// one stands for ReceivePassMs at least, so the read also ends on a clock that does not move
// while the port waits (a test's virtual clock); on the system clock the time runs out first.
int UsbRead(platform::SerialPort& port, int idleLimitMs, int wanted, std::uint8_t* buffer,
            const ProgressHandler* progress)
{
    platform::Clock& clock = platform::CurrentClock();
    int got = 0;
    std::uint32_t last = clock.TickCount();
    int idlePasses = 0;
    while (clock.TickCount() - last <= static_cast<std::uint32_t>(idleLimitMs) &&
           idlePasses * ReceivePassMs <= idleLimitMs) {
        const int arrived = port.Read(buffer + got, wanted - got);
        if (arrived > 0) {
            got += arrived;
            last = clock.TickCount();
            idlePasses = 0;
        } else {
            ++idlePasses;
        }
        if (arrived < 0) {
            // A port in error answers at once; wait out the pass so the limit counts time.
            clock.Sleep(ReceivePassMs);
        }
        if (progress != nullptr && progress->callback != nullptr)
            progress->callback(progress->userValue, got);
        if (got >= wanted)
            break;
    }
    return got;
}

// An adaptor's failure leaves no text in its slot but this one: a port whose device is missing, no
// terminal or not for this user would otherwise show only as a communication error, with no word
// of why.
void NoteOpenRefusal(PortSlot& slot, int result)
{
    slot.openRefusal = result == UsbErrorOpen ? OpenRefusalText(slot.comNumber) : std::string();
    if (!slot.openRefusal.empty())
        slot.lastErrorText = slot.openRefusal;
}

// Offset of the reply to the command built after `before` reply bytes: the echo of the whole
// list comes first, so take it once the list is complete.
int ReplyOffset(int before) { return commandLength + before; }

}  // namespace

void UsbCmdClear()
{
    commandLength = 0;
    commandOverflow = false;
}

int UsbCmdMode(std::uint8_t mode)
{
    AppendFrame({OpSetMode, mode});
    return 1;
}

int UsbCmdPage(int page)
{
    AppendFrame({OpSetPage, High(page), Low(page)});
    return 1;
}

int UsbCmdStart()
{
    AppendFrame({OpStart});
    return 1;
}

int UsbCmdStop()
{
    AppendFrame({OpStop});
    return 1;
}

int UsbCmdWriteByte(std::uint8_t byte)
{
    AppendFrame({OpWriteByte, byte});
    return 1;
}

int UsbCmdWriteBytes(std::span<const std::uint8_t> data)
{
    for (const std::uint8_t byte : data)
        UsbCmdWriteByte(byte);
    return static_cast<int>(data.size());
}

int UsbCmdAddress(bool twoByteAddressing, int address)
{
    if (twoByteAddressing) {
        AppendFrame({OpWriteByte, DeviceByte(true, address, 0), OpWriteByte, High(address), OpWriteByte, Low(address)});
        return 3;
    }
    AppendFrame({OpWriteByte, DeviceByte(false, address, 0), OpWriteByte, Low(address)});
    return 2;
}

int UsbCmdReadAddress(bool twoByteAddressing, int address)
{
    AppendFrame({OpWriteByte, DeviceByte(twoByteAddressing, address, 1)});
    return 1;
}

int UsbCmdReadPages(int pages)
{
    AppendFrame({OpReadPages, static_cast<std::uint8_t>(pages)});
    return 256 * pages;
}

int UsbCmdEnd()
{
    if (commandLength >= UsbCommandBufferSize)
        commandOverflow = true;
    else
        commandBuffer[commandLength++] = EndByte;
    return 0;
}

std::span<const std::uint8_t> UsbCommandList()
{
    return {commandBuffer.data(), static_cast<std::size_t>(commandLength)};
}

std::span<const std::uint8_t> UsbReplyBuffer()
{
    return replyBuffer;
}

UsbLinkCounts& UsbCounts()
{
    return counts;
}

int UsbTransaction(int comNumber, std::span<const std::uint8_t> commands, int wanted,
                   std::span<std::uint8_t> reply, const ProgressHandler* progress)
{
    if (wanted < 0 || static_cast<std::size_t>(wanted) > reply.size())
        return UsbErrorTooLong;
    ++counts.exchanges;
    int error = 0;
    std::unique_ptr<platform::SerialPort> port = platform::OpenSerialPort("COM" + std::to_string(comNumber), &error);
    if (!port)
        return UsbErrorOpen;
    ++counts.portOpens;
    // As the adaptor expects the line; the outcome of setting it is not what fails an exchange.
    platform::SerialTimeouts timeouts;
    timeouts.readTotalConstantMs = ReceivePassMs;
    timeouts.writeTotalConstantMs = UsbIdleLimitMs;
    port->Configure(115200, timeouts);
    port->SetDtr(true);
    port->SetRts(true);

    const int length = static_cast<int>(commands.size());
    const int written = port->Write(commands.data(), length);
    counts.bytesWritten += std::max(written, 0);
    if (written != length) {
        port.reset();
        win::MessageBox(nullptr, "-240", "-240", win::MB_OK);
        return UsbErrorWrite;
    }
    const int got = UsbRead(*port, UsbIdleLimitMs, wanted, reply.data(), progress);
    counts.bytesReceived += got;
    return got == wanted ? wanted : UsbErrorShort;
}

int UsbEndExchange(const PortSlot& slot)
{
    // Its own reply space, so the data an operation has just read stays where it is.
    static const std::uint8_t commands[] = {0x22, OpSetMode, UsbModeTwoByte, EndByte};
    std::uint8_t reply[sizeof commands + 1];
    return FramedExchange(slot.comNumber, commands, sizeof reply, reply, nullptr);
}

void UsbProbeAddressWidth(PortSlot& slot)
{
    const std::uint8_t sync[] = {SyncByte};
    NoteOpenRefusal(slot, UsbTransaction(slot.comNumber, sync, 1, replyBuffer, nullptr));

    UsbCmdClear();
    int replies = UsbCmdMode(UsbModeTwoByte) + UsbCmdPage(0) + UsbCmdStart();
    const int ackAt = replies;
    replies += UsbCmdWriteByte(ProbeDevice) + UsbCmdStop() + UsbCmdEnd();
    const int ackOffset = ReplyOffset(ackAt);
    Exchange(slot.comNumber, replies);
    UsbEndExchange(slot);
    // Only the one-byte part answers at 0xA8; a failed exchange shows up in the next one.
    slot.twoByteAddressing = replyBuffer[ackOffset] != Ack ? 1 : 0;
}

int UsbReadBlock(PortSlot& slot, int address, int length, const ProgressHandler* progress)
{
    if (address < 0 || length < 0)
        return UsbErrorTooLong;
    const int firstPage = address / 256;
    const int pages = (address + length + 255) / 256 - firstPage;
    const int start = firstPage * 256;
    if (pages > UsbMaxReadPages)
        return UsbErrorTooLong;
    UsbProbeAddressWidth(slot);
    const bool twoByte = slot.twoByteAddressing != 0;

    UsbCmdClear();
    int replies = UsbCmdMode(ModeFor(slot)) + UsbCmdPage(firstPage) + UsbCmdStart() + UsbCmdAddress(twoByte, start) +
                  UsbCmdStop() + UsbCmdStart() + UsbCmdReadAddress(twoByte, start);
    const int repliesBeforeData = replies;
    replies += UsbCmdReadPages(pages) + UsbCmdEnd();
    const int dataOffset = ReplyOffset(repliesBeforeData);
    const int wanted = commandLength + replies;

    ProgressHandler shifted;
    if (progress != nullptr) {
        shifted = *progress;
        shifted.userValue += wanted - length;
    }
    const int result = Exchange(slot.comNumber, replies, progress != nullptr ? &shifted : nullptr);
    UsbEndExchange(slot);
    if (result < 0)
        return result;
    // Only what was read from the wanted address on moves to the front.
    const int skip = address - start;
    std::memmove(replyBuffer.data(), replyBuffer.data() + dataOffset + skip, static_cast<std::size_t>(pages * 256 - skip));
    return 0;
}

namespace {

// The mode exchange that opens a write; only the first two bytes of its echo are waited for.
int WriteModeExchange(const PortSlot& slot)
{
    UsbCmdClear();
    UsbCmdMode(ModeFor(slot));
    UsbCmdEnd();
    if (commandOverflow)
        return UsbErrorTooLong;
    return FramedExchange(slot.comNumber, UsbCommandList(), 2, replyBuffer, nullptr);
}

// The replies of a write exchange end with one acknowledgement for each byte written (device,
// address and data) and the stop reply. A byte the memory refused leaves the rest of the write
// at the wrong place, or nowhere, so every one must be acknowledged.
bool WriteAcknowledged(int received, int bytesWritten)
{
    const auto acknowledgements = std::span(replyBuffer).subspan(static_cast<std::size_t>(received - 1 - bytesWritten),
                                                                 static_cast<std::size_t>(bytesWritten));
    return std::ranges::all_of(acknowledgements, [](std::uint8_t reply) { return reply == Ack; }) &&
           replyBuffer[static_cast<std::size_t>(received - 1)] == StopReply;
}

}  // namespace

int UsbWrite(PortSlot& slot, int address, std::span<const std::uint8_t> data)
{
    UsbProbeAddressWidth(slot);
    if (const int result = WriteModeExchange(slot); result < 0)
        return result;
    const bool twoByte = slot.twoByteAddressing != 0;
    const int pageMask = WritePageSize(twoByte) - 1;
    while (!data.empty()) {
        int k = std::min<int>(13, static_cast<int>(data.size()));
        if ((address & ~pageMask) != ((address + k - 1) & ~pageMask))
            k = (address | pageMask) - address + 1;

        UsbCmdClear();
        int replies = UsbCmdStart();
        const int bytesWritten = UsbCmdAddress(twoByte, address) + UsbCmdWriteBytes(data.first(k));
        replies += bytesWritten + UsbCmdStop() + UsbCmdEnd();
        const int result = Exchange(slot.comNumber, replies);
        if (result < 0)
            return result;
        if (!WriteAcknowledged(result, bytesWritten)) {
            UsbEndExchange(slot);
            return UsbErrorWriteAck;
        }
        address += k;
        data = data.subspan(k);
    }
    UsbEndExchange(slot);
    return 0;
}

int UsbWriteProtected(PortSlot& slot, std::uint8_t address, std::span<const std::uint8_t> data)
{
    if (data.size() > UsbMaxProtectedWrite)
        return UsbErrorTooLong;
    UsbProbeAddressWidth(slot);
    if (const int result = WriteModeExchange(slot); result < 0)
        return result;

    UsbCmdClear();
    int replies = UsbCmdStart();
    const int bytesWritten = UsbCmdWriteByte(ProtectedDevice) + UsbCmdWriteByte(address) + UsbCmdWriteBytes(data);
    replies += bytesWritten + UsbCmdStop() + UsbCmdEnd();
    const int result = Exchange(slot.comNumber, replies);
    if (result < 0)
        return result;
    const bool acknowledged = WriteAcknowledged(result, bytesWritten);
    UsbEndExchange(slot);
    return acknowledged ? 0 : UsbErrorProtectedAck;
}

int UsbDetectAdaptor(PortSlot& slot)
{
    const std::uint8_t query[] = {UsbPresenceQuery};
    const int result = UsbTransaction(slot.comNumber, query, 2, replyBuffer, nullptr);
    NoteOpenRefusal(slot, result);
    return result == 2 && replyBuffer[0] == UsbPresenceAnswer ? 1 : 0;
}

int UsbSafeguardRead(PortSlot& slot, int writePointer, std::span<std::uint8_t> image, int memorySize)
{
    constexpr int Block = 512;
    const int pointerPage = (memorySize - writePointer > Block - 1 ? writePointer : memorySize - Block) / 256;
    if (writePointer < 0 || memorySize < Block || pointerPage < 0 ||
        static_cast<std::size_t>(memorySize) > image.size())
        return UsbErrorTooLong;

    UsbProbeAddressWidth(slot);
    const bool twoByte = slot.twoByteAddressing != 0;
    int result = 0;
    int offsets[3] = {};
    for (int attempt = 0; attempt < 3; ++attempt) {
        UsbCmdClear();
        int replies = UsbCmdMode(ModeFor(slot));
        const int pages[3] = {pointerPage, 0, pointerPage};
        for (int i = 0; i < 3; ++i) {
            const int address = pages[i] * 256;
            replies += UsbCmdPage(pages[i]) + UsbCmdStart() + UsbCmdAddress(twoByte, address) + UsbCmdStart() +
                       UsbCmdReadAddress(twoByte, address);
            offsets[i] = replies;
            replies += UsbCmdReadPages(2);
        }
        replies += UsbCmdEnd();
        for (int& offset : offsets)
            offset = ReplyOffset(offset);
        result = Exchange(slot.comNumber, replies);
        if (result < 0)
            break;
        const std::uint8_t* first = &replyBuffer[offsets[0]];
        const std::uint8_t* third = &replyBuffer[offsets[2]];
        if (std::equal(first, first + Block, third)) {
            result = 0;
            break;
        }
        result = UsbErrorSafeguard;
    }
    UsbEndExchange(slot);
    if (result < 0)
        return result;
    // The header area wins where the two blocks overlap.
    std::copy_n(&replyBuffer[offsets[0]], Block, image.begin() + pointerPage * 256);
    std::copy_n(&replyBuffer[offsets[1]], Block, image.begin());
    return 0;
}
