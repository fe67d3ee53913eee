#include "logger_session.h"

#include <algorithm>
#include <array>
#include <vector>

#include "logger_memory.h"
#include "logger_reads.h"

namespace {

void OnProgress(int userValue, int bytes)
{
    static volatile int seen;
    seen = userValue + bytes;
}

}  // namespace

SessionChoice ChooseSession(std::uint8_t choice, int shortRead)
{
    const unsigned reads = choice >> 1;
    // For example, 65 (binary 1000001) gives reads 32, the memory alone, with bit 0 asking for all
    // of it.
    return {choice & 1 ? DownloadBufferSize : shortRead, reads != 0 ? reads : SessionEverything};
}

double ReadLoggerSession(PortSlot& slot, const SessionChoice& choice)
{
    const auto chosen = [&choice](SessionRead read) { return (choice.reads & read) != 0; };
    double d = chosen(SessionLink) ? DetectLink(slot) : 0;
    // Without the size read, 8192 lets the later reads still run.
    const int memorySize = chosen(SessionMemorySize) ? GetMemorySize(slot) : 8192;
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    d += memorySize + (chosen(SessionHeader) ? ReadHeader(slot, header) : 0);
    d += chosen(SessionInfo) ? ReadLoggerInfo(slot, header) : 0;
    if (chosen(SessionComments)) {
        CommentLines lines;
        d += ReadComments(slot, lines, IsNewLayoutVersion(header[HeaderOffset::FirmwareVersion]));
        for (const auto& line : lines)
            d += line[0] + line[CommentLineLength - 1];
    }

    // The download: call after call until the memory is read or a call fails.
    std::vector<std::uint8_t> image(DownloadBufferSize);
    const ProgressHandler progress{OnProgress, 7};
    // A size of zero or less gives 0, so the loop makes no call.
    const int end = chosen(SessionMemory) ? std::clamp(memorySize, 0, choice.memoryEnd) : 0;
    for (int position = 0, result = 0; position < end && result == 0;)
        result = ReadMemoryChunk(slot, position, image, end, position == 0, &progress);
    if (chosen(SessionSafeguard)) {
        const int writePointer = LoggerHeader::FromBytes(header).WritePointer;
        // The test keeps a size of zero out of the division.
        d += SafeguardRead(slot, memorySize > 0 ? writePointer % memorySize : writePointer, image, memorySize);
    }
    // With nothing read, max keeps the index at 0 instead of below it.
    return d + image[0] + image[static_cast<std::size_t>(std::max(end, 1)) - 1];
}

devices::LoggerImageFields SeedLogger(const devices::LoggerFamily& family)
{
    devices::LoggerImageFields fields;
    fields.memorySize = family.memorySize;
    fields.typeLetter = family.typeLetter;
    fields.firmwareVersion = family.firmwareVersion;
    fields.sensorNumber = family.sensorNumber;
    fields.comments = {"Cold store 3", "Truck 7", "", "Batch 17/B"};
    fields.samples.assign(family.memorySize / 3, 0x42);
    return fields;
}
