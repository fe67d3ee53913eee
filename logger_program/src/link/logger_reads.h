// The reads of the logger program from a logger: memory size, header, the header behind the
// current reading, comments, memory in pieces, the link check and the re-read after a download.
// Each works over the slot's link, chosen by linkType; the results are the same on every link.
#ifndef ZKDLW_LOGGER_READS_H
#define ZKDLW_LOGGER_READS_H

#include <array>
#include <cstdint>
#include <span>

#include "adaptor_link.h"
#include "memory_layout.h"
#include "port_slots.h"
#include "platform/win/win.h"

constexpr int ReadErrorUnsupported = -85;  // the logger is not one this program supports
constexpr int ReadErrorNoLink = -290;      // the slot's link type has no link here
constexpr int ReadErrorRange = -291;       // a position, end or write pointer outside memory or buffer

// Four lines of up to 40 characters, each zero-terminated in 41 bytes.
using CommentLines = std::array<std::array<char, CommentLineLength + 1>, 4>;

// Fills the comment lines from the comment text byte by byte. A carriage return, or a byte
// arriving when the line already holds 40 characters, ends the line and is not kept.
class CommentLineFiller {
public:
    explicit CommentLineFiller(CommentLines& lines);
    void Take(std::uint8_t byte);
    bool Done() const { return line_ == 4; }

private:
    CommentLines& lines_;
    int line_ = 0;
    int length_ = 0;
};

using HeaderBytes = std::span<std::uint8_t, LoggerHeaderSize>;

// What each link does for the operations below; StepsFor picks a link's table by linkType.
struct LinkReadSteps {
    int (*getMemorySize)(PortSlot& slot);
    int (*readHeader)(PortSlot& slot, HeaderBytes header);
    int (*readLoggerInfo)(PortSlot& slot, HeaderBytes header);
    int (*readComments)(PortSlot& slot, CommentLines& lines, bool newLayout);
    // buffer holds at least end bytes and 0 <= position <= end.
    int (*readMemoryChunk)(PortSlot& slot, int& position, std::span<std::uint8_t> buffer, int end,
                           const ProgressHandler* progress);
    int (*detectLink)(PortSlot& slot);
    // 0 <= writePointer <= memorySize <= image size.
    int (*safeguardRead)(PortSlot& slot, int writePointer, std::span<std::uint8_t> image, int memorySize);
};

extern const LinkReadSteps AdaptorReadSteps;

// The steps of the slot's link, or null when its link type names none.
const LinkReadSteps* StepsFor(const PortSlot& slot);

// Memory size in bytes, or -1.
int GetMemorySize(PortSlot& slot);
// Bytes 0-36; an unsupported logger is shown its message and gives ReadErrorUnsupported.
int ReadHeader(PortSlot& slot, HeaderBytes header);
// Bytes 0-36 for the current reading; the caller tests support.
int ReadLoggerInfo(PortSlot& slot, HeaderBytes header);
int ReadComments(PortSlot& slot, CommentLines& lines, bool newLayout);
// Reads from position towards end into buffer[position..]; position moves on to where the
// next call continues. The first flag is not used.
int ReadMemoryChunk(PortSlot& slot, int& position, std::span<std::uint8_t> buffer, int end, bool first,
                    const ProgressHandler* progress);
int DetectLink(PortSlot& slot);  // 1 when the link is there
// After a download into image: re-reads the write-pointer region and the header area.
int SafeguardRead(PortSlot& slot, int writePointer, std::span<std::uint8_t> image, int memorySize);

// The incompatibility message box, owned by owner (or none), for a header of 37 bytes.
void ShowIncompatible(win::HWND owner, std::span<const std::uint8_t> header);

#endif
