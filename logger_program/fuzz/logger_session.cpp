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

double ReadLoggerSession(PortSlot& slot, int memoryEnd)
{
    double d = DetectLink(slot);
    const int memorySize = GetMemorySize(slot);
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    d += memorySize + ReadHeader(slot, header) + ReadLoggerInfo(slot, header);
    CommentLines lines;
    d += ReadComments(slot, lines, IsNewLayoutVersion(header[HeaderOffset::FirmwareVersion]));
    for (const auto& line : lines)
        d += line[0] + line[CommentLineLength - 1];

    // The download: call after call until the memory is read or a call fails.
    std::vector<std::uint8_t> image(DownloadBufferSize);
    const ProgressHandler progress{OnProgress, 7};
    const int end = std::clamp(memorySize, 0, memoryEnd);
    for (int position = 0, result = 0; position < end && result == 0;)
        result = ReadMemoryChunk(slot, position, image, end, position == 0, &progress);
    const int writePointer = LoggerHeader::FromBytes(header).WritePointer;
    d += SafeguardRead(slot, memorySize > 0 ? writePointer % memorySize : writePointer, image, memorySize);
    return d + image[0] + image[static_cast<std::size_t>(std::max(end, 1)) - 1];
}
