#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "cable_fixture.h"
#include "cable_reads.h"

namespace {

// A logger memory of the given size whose header names a logger of that size, filled with a
// pattern that differs at every address of the memory.
std::vector<std::uint8_t> Image(std::size_t size)
{
    std::vector<std::uint8_t> image(size);
    for (std::size_t a = 0; a < size; ++a)
        image[a] = static_cast<std::uint8_t>(a * 7 + (a >> 8) * 13);
    const char letter = size == 2048 ? 'B' : size == 8192 ? 'E' : size == 16384 ? 'A' : 'F';
    image[HeaderOffset::TypeLetter] = static_cast<std::uint8_t>(letter);
    image[HeaderOffset::FirmwareVersion] = 30;
    image[HeaderOffset::SensorNumber] = 1;
    image[HeaderOffset::DataStart] = 60;
    return image;
}

class CableReadsTest : public CableTest {
protected:
    // A logger of the given size on the cable, its memory filled from Image.
    std::vector<std::uint8_t> Logger(std::size_t size, sim::CableSettings settings = {})
    {
        settings.memorySize = size;
        std::vector<std::uint8_t> image = Image(size);
        Plug(settings).Memory() = image;
        return image;
    }

    // Reads [0, end) window by window, as the download does; the number of windows used.
    int ReadAll(std::vector<std::uint8_t>& out, int end)
    {
        int position = 0, windows = 0;
        while (position < end && windows < 1000) {
            const int rc = CableReadMemoryChunk(slot_, &position, out, end);
            EXPECT_EQ(rc, 0);
            if (rc != 0)
                break;
            ++windows;
        }
        return windows;
    }
};

TEST_F(CableReadsTest, MemoryReadGivesTheBytesPutIn)
{
    for (const std::size_t size : {2048u, 8192u, 32768u}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> image = Logger(size);
        std::vector<std::uint8_t> read(size, 0);
        const int windows = ReadAll(read, static_cast<int>(size));
        EXPECT_TRUE(read == image);
        // Each 750 ms window ends in the middle of the memory and the next goes on from there.
        EXPECT_GT(windows, 1);
        EXPECT_EQ(cable_->Handshakes(), static_cast<std::size_t>(windows));
    }
}

TEST_F(CableReadsTest, AReadStopsAtTheBuffersEnd)
{
    Logger(8192);
    std::vector<std::uint8_t> small(100, 0);
    int position = 90;
    EXPECT_EQ(CableReadMemoryChunk(slot_, &position, small, 8192), 0);
    EXPECT_EQ(position, 100);
    EXPECT_EQ(small[99], cable_->Memory()[99]);
    position = -1;
    EXPECT_EQ(CableReadMemoryChunk(slot_, &position, small, 100), -31);
}

TEST_F(CableReadsTest, AWindowTooShortForAByteStillMovesOn)
{
    // The logger keeps its call so long that the PC's window is over before the first byte.
    sim::LoggerHandshake longCall;
    longCall.callLengthMs = 760;
    longCall.callPeriodMs = 1000;
    CalibrateTimer();  // before the logger's first call, which the PC must see from its start
    const std::vector<std::uint8_t> image = Logger(8192, {.handshake = longCall});
    std::vector<std::uint8_t> read(8192, 0);
    EXPECT_EQ(ReadAll(read, 4), 4);
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 4, image.begin()));
}

TEST_F(CableReadsTest, HeaderAndInfoReadTheFirst37Bytes)
{
    const std::vector<std::uint8_t> image = Logger(2048);
    std::uint8_t header[LoggerHeaderSize] = {};
    EXPECT_EQ(CableReadHeader(slot_, header), 0);
    EXPECT_TRUE(std::equal(header, header + LoggerHeaderSize, image.begin()));
    std::uint8_t info[LoggerHeaderSize] = {};
    EXPECT_EQ(CableReadLoggerInfo(slot_, info), 0);
    EXPECT_TRUE(std::equal(info, info + LoggerHeaderSize, image.begin()));
}

TEST_F(CableReadsTest, FailuresLeaveTheirCodeAndText)
{
    Plug({.loggerAttached = false});
    std::uint8_t header[LoggerHeaderSize] = {};
    EXPECT_EQ(CableReadHeader(slot_, header), 1);
    EXPECT_EQ(slot_.lastErrorText, "Start communication error");
    EXPECT_EQ(CableGetMemorySize(slot_), -1);
    EXPECT_EQ(slot_.lastError, 21);  // the probe found no memory answering
    EXPECT_EQ(slot_.lastErrorText, "Get memory size error");
}

TEST_F(CableReadsTest, MemorySizeFollowsTheProbe)
{
    const struct {
        std::size_t size;
        int expected;
    } cases[] = {{2048, 2048}, {8192, 8192}, {32768, 8192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Logger(c.size);
        EXPECT_EQ(CableGetMemorySize(slot_), c.expected);
    }
}

TEST_F(CableReadsTest, CommentsFillFourLines)
{
    for (const bool newLayout : {false, true}) {
        SCOPED_TRACE(newLayout);
        Logger(8192);
        const std::string text = std::string(45, 'x') + "\rsecond\r\rfourth\rnot read";
        const int base = CommentsBase(newLayout);
        std::copy(text.begin(), text.end(), cable_->Memory().begin() + base);
        CommentLines lines;
        EXPECT_EQ(CableReadComments(slot_, lines, newLayout), 0);
        // 40 characters kept, the 41st ends the line, the 42nd starts the next.
        EXPECT_EQ(std::string(lines[0]), std::string(40, 'x'));
        EXPECT_EQ(std::string(lines[1]), "xxxx");
        EXPECT_EQ(std::string(lines[2]), "second");
        EXPECT_EQ(std::string(lines[3]), "");
    }
}

TEST_F(CableReadsTest, HeaderAndBlockAddressTheWholeMemory)
{
    const struct {
        std::size_t size;
        int address, length;
    } cases[] = {
        {32768, 20000, 40},  // beyond 8192: the header's size, not the probe's, bounds the address
        {32768, 32760, 16},  // runs past the end and on from address 0
        {2048, 2000, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::vector<std::uint8_t> image = Logger(c.size);
        std::uint8_t header[ServiceHeaderSize] = {};
        std::vector<std::uint8_t> block(static_cast<std::size_t>(c.length));
        int size = 0;
        EXPECT_EQ(CableReadHeaderAndBlock(slot_, header, c.address, block, c.length, &size), 0);
        EXPECT_EQ(size, static_cast<int>(c.size));
        EXPECT_TRUE(std::equal(header, header + ServiceHeaderSize, image.begin()));
        for (int k = 0; k < c.length; ++k)
            EXPECT_EQ(block[static_cast<std::size_t>(k)], image[(static_cast<std::size_t>(c.address + k)) % c.size]) << k;
    }
}

TEST_F(CableReadsTest, SafeguardRereadsThePointerRegionAndTheRingStart)
{
    const int size = 8192;
    std::vector<std::uint8_t> image = Logger(size);
    const int dataStart = image[HeaderOffset::DataStart];
    std::vector<std::uint8_t> out(size, 0);
    EXPECT_EQ(CableSafeguardRead(slot_, size - 10, out, size), 0);
    std::vector<std::uint8_t> expected(size, 0);
    std::copy(image.begin(), image.begin() + 36, expected.begin());
    std::copy(image.end() - 10, image.end(), expected.end() - 10);
    std::copy(image.begin() + dataStart, image.begin() + dataStart + 54, expected.begin() + dataStart);
    EXPECT_TRUE(out == expected);
}

TEST_F(CableReadsTest, SafeguardRejectsAPointerOutsideTheMemory)
{
    Logger(8192);
    std::vector<std::uint8_t> out(8192, 0xEE);
    for (const int pointer : {8192, 9000, -1}) {
        EXPECT_EQ(CableSafeguardRead(slot_, pointer, out, 8192), -51);
        EXPECT_EQ(slot_.lastErrorText, "Reading error");
    }
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xEE; }));
    // Nor does a memory size larger than the image let it write past the image.
    std::vector<std::uint8_t> shortImage(4096, 0);
    EXPECT_EQ(CableSafeguardRead(slot_, 5000, shortImage, 8192), -51);
}

TEST_F(CableReadsTest, MemoryThatChangesBetweenReadsIsReadAsItNowIs)
{
    const int pointer = 500;
    Logger(8192).at(pointer);
    cable_->SetFaults({.changingAddress = pointer});
    std::vector<std::uint8_t> first(8192, 0), second(8192, 0);
    int position = pointer;
    ASSERT_EQ(CableReadMemoryChunk(slot_, &position, first, pointer + 1), 0);
    ASSERT_EQ(CableSafeguardRead(slot_, pointer, second, 8192), 0);
    EXPECT_NE(first[pointer], second[pointer]);
    // The safeguard's three reads each end with a stop; the first read this byte.
    EXPECT_EQ(second[pointer], cable_->Memory()[pointer] - 3);
}

}  // namespace
