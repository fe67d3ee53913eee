/*
 * Runs every logger read through the table of steps that StepsFor picks by the slot's linkType, so
 * callers need not know the link. The adaptor's steps stand here, built on UsbReadBlock, whose
 * data is then taken from the reply buffer before another read replaces it. Tests that hold for
 * both links, such as support, ranges and the write pointer, are made in the public functions
 * before or after the step, and the steps rely on them.
 */
#include "logger_reads.h"

#include <algorithm>
#include <cstdio>

#include "cable_reads.h"

namespace {

// The longest comment text: four lines of 40 characters and their carriage returns.
constexpr int CommentTextMax = 4 * (CommentLineLength + 1);

// ---- the adaptor's steps -----------------------------------------------------------------

std::span<const std::uint8_t> ReplyData(int length)
{
    // This is a view into the reply buffer and not a copy, so it must be used before the next
    // block is read.
    return UsbReplyBuffer().first(static_cast<std::size_t>(length));
}

int UsbGetMemorySize(PortSlot& slot)
{
    UsbProbeAddressWidth(slot);
    if (!slot.twoByteAddressing)
        return 2048;
    // A failed read is not examined here: the size then comes from what the buffer held, and
    // the header read that follows reports the failure.
    UsbReadBlock(slot, 0, 32, nullptr);
    // Only 32 bytes were read for a 37-byte view; the size rule looks at bytes 16 to 18 alone, so
    // older content in bytes 32 to 36 does no harm.
    return LoggerMemorySize(ReplyData(LoggerHeaderSize));
}

int UsbReadHeader(PortSlot& slot, HeaderBytes header)
{
    if (const int result = UsbReadBlock(slot, 0, LoggerHeaderSize, nullptr); result != 0)
        return result;
    std::ranges::copy(ReplyData(LoggerHeaderSize), header.begin());
    return 0;
}

int UsbReadComments(PortSlot& slot, CommentLines& lines, bool newLayout)
{
    // The filler clears the lines at once, so a failed read leaves four empty lines and not old
    // text.
    CommentLineFiller filler(lines);
    if (const int result = UsbReadBlock(slot, CommentsBase(newLayout), CommentTextMax, nullptr); result != 0)
        return result;
    for (const std::uint8_t byte : ReplyData(CommentTextMax)) {
        // Shorter comments end before the 164 bytes do, and what follows the fourth carriage
        // return is not comment text.
        if (filler.Done())
            break;
        filler.Take(byte);
    }
    return 0;
}

int UsbReadMemory(PortSlot& slot, int& position, std::span<std::uint8_t> buffer, int end,
                  const ProgressHandler* progress)
{
    // Progress counts from where this call began, not from address 0.
    const int begin = position;
    while (position < end) {
        const int length = std::min(UsbMaxReadLength, end - position);
        // Reported before the block is read: the first call gives 0, later ones the bytes already
        // copied.
        if (progress != nullptr && progress->callback != nullptr)
            progress->callback(progress->userValue, position - begin);
        if (const int result = UsbReadBlock(slot, position, length, progress); result != 0) {
            // A failure also moves position to end, so a caller looping on position stops; only
            // the result tells that the data is incomplete.
            position = end;
            return result;
        }
        // The buffer is indexed by memory address, so bytes before the starting position stay
        // untouched.
        std::ranges::copy(ReplyData(length), buffer.begin() + position);
        position += length;
    }
    position = end;
    return 0;
}

int UsbDetectLink(PortSlot& slot)
{
    return UsbDetectAdaptor(slot);
}

}  // namespace

const LinkReadSteps AdaptorReadSteps = {
    .getMemorySize = UsbGetMemorySize,
    .readHeader = UsbReadHeader,
    .readLoggerInfo = UsbReadHeader,  // the same 37 bytes
    .readComments = UsbReadComments,
    .readMemoryChunk = UsbReadMemory,
    .detectLink = UsbDetectLink,
    .safeguardRead = UsbSafeguardRead,
};

const LinkReadSteps* StepsFor(const PortSlot& slot)
{
    return StepsOfLink(slot.linkType, CableReadSteps, AdaptorReadSteps);
}

CommentLineFiller::CommentLineFiller(CommentLines& lines) : lines_(lines)
{
    // These zeros are the lines' terminators, since Take never writes one.
    for (auto& line : lines_)
        line.fill('\0');
}

void CommentLineFiller::Take(std::uint8_t byte)
{
    if (Done())
        return;
    // A carriage return after exactly 40 characters ends the line once, without an empty line
    // following; any other 41st byte is dropped.
    if (byte == '\r' || length_ == CommentLineLength) {
        ++line_;
        length_ = 0;
        return;
    }
    lines_[line_][length_++] = static_cast<char>(byte);
}

int GetMemorySize(PortSlot& slot)
{
    const LinkReadSteps* steps = StepsFor(slot);
    return steps != nullptr ? steps->getMemorySize(slot) : -1;
}

int ReadHeader(PortSlot& slot, HeaderBytes header)
{
    const LinkReadSteps* steps = StepsFor(slot);
    if (steps == nullptr)
        return ReadErrorNoLink;
    if (const int result = steps->readHeader(slot, header); result != 0)
        return result;
    // The header is already filled when support is refused, so the caller still has its bytes.
    if (!LoggerFeatureTest(header)) {
        ShowIncompatible(nullptr, header);
        return ReadErrorUnsupported;
    }
    return 0;
}

int ReadLoggerInfo(PortSlot& slot, HeaderBytes header)
{
    const LinkReadSteps* steps = StepsFor(slot);
    return steps != nullptr ? steps->readLoggerInfo(slot, header) : ReadErrorNoLink;
}

int ReadComments(PortSlot& slot, CommentLines& lines, bool newLayout)
{
    const LinkReadSteps* steps = StepsFor(slot);
    return steps != nullptr ? steps->readComments(slot, lines, newLayout) : ReadErrorNoLink;
}

int ReadMemoryChunk(PortSlot& slot, int& position, std::span<std::uint8_t> buffer, int end, bool,
                    const ProgressHandler* progress)
{
    const LinkReadSteps* steps = StepsFor(slot);
    if (steps == nullptr)
        return ReadErrorNoLink;
    if (position < 0 || end < 0 || static_cast<std::size_t>(end) > buffer.size())
        return ReadErrorRange;
    return steps->readMemoryChunk(slot, position, buffer, end, progress);
}

int DetectLink(PortSlot& slot)
{
    const LinkReadSteps* steps = StepsFor(slot);
    // No link counts as not detected, giving 0 where the reads give a negative code.
    return steps != nullptr ? steps->detectLink(slot) : 0;
}

int SafeguardRead(PortSlot& slot, int writePointer, std::span<std::uint8_t> image, int memorySize)
{
    const LinkReadSteps* steps = StepsFor(slot);
    if (steps == nullptr)
        return ReadErrorNoLink;
    // The pointer comes from the logger's own header: one past the end is not trusted. At the
    // end stands the pointer of a memory filled without wrapping.
    if (writePointer < 0 || writePointer > memorySize || memorySize < 512 ||
        static_cast<std::size_t>(memorySize) > image.size())
        return ReadErrorRange;
    return steps->safeguardRead(slot, writePointer, image, memorySize);
}

void ShowIncompatible(win::HWND owner, std::span<const std::uint8_t> header)
{
    char text[128];
    std::snprintf(text, sizeof text, IncompatibleLoggerFormat, header[HeaderOffset::TypeLetter],
                  header[HeaderOffset::FirmwareVersion], header[HeaderOffset::SensorNumber]);
    win::MessageBox(owner, text, nullptr, win::MB_ICONWARNING);
}
