#include "record_comments.h"

#include <cstring>
#include <optional>
#include <vector>

namespace ZKEL {

namespace {

constexpr int kMaxPageLength = 29;  // length byte: data, continuation; the CRC follows
constexpr std::size_t kDirectoryControlSize = 7;
constexpr std::size_t kDirectoryEntrySize = 7;
const char kInvalidComment[] = "INVALID COMMENT DATA";

using Bytes = std::vector<unsigned char>;

// The data of the page chain from page start, or nothing when a page is damaged, a continuation
// leaves the memory or the chain is longer than the memory (which is how a loop shows).
std::optional<Bytes> ReadPageChain(const unsigned char* userMemory, int start)
{
    Bytes data;
    int page = start;
    for (int visited = 0; visited < kUserMemoryPages; ++visited) {
        const unsigned char* bytes = userMemory + page * kUserMemoryPageSize;
        const int length = bytes[0];
        if (length > kMaxPageLength)
            return std::nullopt;
        if (Crc16(static_cast<unsigned short>(page), bytes, length + 3) != kPageCrcResidue)
            return std::nullopt;
        if (length > 1)
            data.insert(data.end(), bytes + 1, bytes + length);
        const int next = bytes[length];
        if (next == 0)
            return data;
        if (next >= kUserMemoryPages)
            return std::nullopt;
        page = next;
    }
    return std::nullopt;
}

// Start page of the first directory entry named "ZKEL" with extension 0.
std::optional<int> FindCommentFile(const Bytes& directory)
{
    for (std::size_t at = kDirectoryControlSize; at + kDirectoryEntrySize <= directory.size();
         at += kDirectoryEntrySize) {
        const unsigned char* entry = directory.data() + at;
        if (std::memcmp(entry, "ZKEL", 4) == 0 && entry[4] == 0)
            return entry[5];
    }
    return std::nullopt;
}

// Every line ends with a line feed; text after the last one is not a line.
void SplitLines(const Bytes& text, CommentLines& lines)
{
    std::string current;
    int line = 0;
    for (unsigned char byte : text) {
        if (byte != '\n') {
            current.push_back(static_cast<char>(byte));
            continue;
        }
        lines[line++] = std::move(current);
        current.clear();
        if (line == kCommentLineCount)
            return;
    }
}

}  // namespace

unsigned short Crc16(unsigned short crc, const unsigned char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool differs = ((bytes[i] >> bit) ^ crc) & 1;
            crc = static_cast<unsigned short>(crc >> 1);
            if (differs)
                crc ^= 0xA001;
        }
    }
    return crc;
}

CommentLines ReadCommentLines(const unsigned char* userMemory)
{
    CommentLines lines;
    const std::optional<Bytes> directory = ReadPageChain(userMemory, 0);
    if (!directory || directory->size() <= kDirectoryControlSize)
        return lines;
    const std::optional<int> start = FindCommentFile(*directory);
    if (!start || *start == 0)
        return lines;
    const std::optional<Bytes> text = *start < kUserMemoryPages ? ReadPageChain(userMemory, *start)
                                                                : std::nullopt;
    if (!text)
        lines[0] = kInvalidComment;
    else
        SplitLines(*text, lines);
    return lines;
}

}  // namespace ZKEL
