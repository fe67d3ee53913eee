// Comment lines kept in an iButton's user memory as a small 1-Wire file system: a directory
// chain at page 0 names the comment file, whose page chain holds the text.
#ifndef KALV_RECORD_COMMENTS_H
#define KALV_RECORD_COMMENTS_H

#include <array>
#include <cstddef>
#include <string>

namespace ZKEL {

constexpr int kCommentLineCount = 4;
constexpr int kUserMemoryPages = 16;
constexpr int kUserMemoryPageSize = 32;
constexpr int kUserMemorySize = kUserMemoryPages * kUserMemoryPageSize;  // 512

using CommentLines = std::array<std::string, kCommentLineCount>;

// The 1-Wire CRC16 (reflected polynomial 0xA001), continued from crc. A page is intact when the
// CRC over its bytes and its stored CRC, started with the page number, gives kPageCrcResidue.
unsigned short Crc16(unsigned short crc, const unsigned char* bytes, std::size_t count);
constexpr unsigned short kPageCrcResidue = 0xB001;

// The four lines of the comment file in a 512-byte user memory: all empty when the memory holds
// no intact directory naming one, line 0 "INVALID COMMENT DATA" when the file itself is damaged.
CommentLines ReadCommentLines(const unsigned char* userMemory);

}  // namespace ZKEL

#endif
