// Reads the comment lines from a user memory whose page chains the input gives. Every page the
// input leaves damaged on purpose keeps its CRC as given; every other page whose length byte
// can be right gets its CRC made right first, so that the fuzzer reaches the chains, the
// directory and the lines behind the CRC check. Any crash or sanitizer report is a finding.
//
// Input: two bytes, one bit a page (page 0 = bit 0 of the first): a set bit keeps the page's
// CRC; then the 512 bytes of the user memory (cut or padded with zeros).
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "devices/ds1921_image.h"
#include "fuzz_target.h"
#include "record_comments.h"

namespace {

constexpr std::size_t kMaskBytes = 2;
constexpr int kMaxPageLength = 29;  // length byte: data, continuation; the CRC follows

volatile std::size_t sink;  // keeps the lines from being optimised away

void MakeCrcsRight(unsigned char* memory, unsigned damagedPages)
{
    for (int page = 0; page < ZKEL::kUserMemoryPages; ++page) {
        unsigned char* bytes = memory + page * ZKEL::kUserMemoryPageSize;
        const int length = bytes[0];
        if ((damagedPages >> page & 1) || length < 1 || length > kMaxPageLength)
            continue;
        devices::WriteUserMemoryPage(memory, page, {bytes + 1, bytes + length}, bytes[length]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kMaskBytes)
        return 0;
    const unsigned damagedPages = data[0] | data[1] << 8;
    std::array<unsigned char, ZKEL::kUserMemorySize> memory{};
    std::copy_n(data + kMaskBytes, std::min(size - kMaskBytes, memory.size()), memory.begin());
    MakeCrcsRight(memory.data(), damagedPages);

    std::size_t total = 0;
    for (const std::string& line : ZKEL::ReadCommentLines(memory.data()))
        total += line.size() + (line.empty() ? 0 : static_cast<unsigned char>(line.back()));
    sink = total;
    return 0;
}

// Comment files as the record builders lay them out: a directory naming the file, its text over
// one page or several; and a directory whose entry points past the memory.
void WriteSeeds(const std::filesystem::path& dir)
{
    const auto seed = [&](const char* name, const std::string& text, unsigned char startPage) {
        std::vector<unsigned char> input(kMaskBytes + ZKEL::kUserMemorySize, 0);
        unsigned char* memory = input.data() + kMaskBytes;
        const int next = devices::WriteUserMemoryChain(memory, 1, {text.begin(), text.end()});
        devices::WriteUserMemoryDirectory(memory, {{"ZKEL", 0, startPage, static_cast<unsigned char>(next - 1)}});
        WriteSeed(dir, name, input);
    };
    seed("one_page", "Fridge 3\nsecond line\n", 1);
    seed("four_lines", "Dock 2\nBay 14\n" + std::string(60, 'x') + "\nlast\nbeyond\n", 1);
    seed("long_text", std::string(100, 'c') + "\n" + std::string(200, 'd') + "\n", 1);
    seed("outside", "lost\n", 16);
}
