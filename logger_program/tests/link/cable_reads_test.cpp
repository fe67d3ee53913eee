#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adaptor_fixture.h"
#include "cable_fixture.h"
#include "cable_reads.h"
#include "devices/logger_image.h"
#include "logger_reads.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A memory of the given size whose header names a logger of that size, filled with a pattern
// that differs at every address.
Bytes Image(std::size_t size)
{
    Bytes image(size);
    for (std::size_t a = 0; a < size; ++a)
        image[a] = static_cast<std::uint8_t>(a * 7 + (a >> 8) * 13);
    const char letter = size == 2048 ? 'B' : size == 8192 ? 'E' : size == 16384 ? 'A' : 'F';
    image[HeaderOffset::TypeLetter] = static_cast<std::uint8_t>(letter);
    image[HeaderOffset::FirmwareVersion] = 30;
    image[HeaderOffset::SensorNumber] = 1;
    image[HeaderOffset::DataStart] = 60;
    return image;
}

std::vector<std::string> Texts(const CommentLines& lines)
{
    std::vector<std::string> texts;
    for (const auto& line : lines)
        texts.emplace_back(line.data());
    return texts;
}

// Reads [0, end) call by call, as the download does; the number of calls.
int ReadAll(PortSlot& slot, Bytes& out, int end)
{
    int position = 0, calls = 0;
    while (position < end && calls < 1000) {
        const int rc = ReadMemoryChunk(slot, position, out, end, false, nullptr);
        EXPECT_EQ(rc, 0);
        if (rc != 0)
            break;
        ++calls;
    }
    return calls;
}

class CableReadsTest : public CableTest {
protected:
    Bytes Logger(std::size_t size, const sim::CableSettings& settings = {})
    {
        Plug(settings, size);
        logger_->Memory() = Image(size);
        return logger_->Memory();
    }
};

TEST_F(CableReadsTest, MemoryReadGivesTheBytesPutIn)
{
    for (const std::size_t size : {2048u, 8192u, 32768u}) {
        SCOPED_TRACE(size);
        const Bytes image = Logger(size);
        Bytes read(size, 0);
        const int windows = ReadAll(slot_, read, static_cast<int>(size));
        EXPECT_TRUE(read == image);
        // Each 750 ms window ends in the middle of the memory and the next goes on from there.
        EXPECT_GT(windows, 1);
        EXPECT_EQ(cable_->Handshakes(), static_cast<std::size_t>(windows));
    }
}

TEST_F(CableReadsTest, AWindowTooShortForAByteStillMovesOn)
{
    // The logger keeps its call so long that the PC's window is over before the first byte.
    sim::LoggerHandshake longCall;
    longCall.callLengthMs = 760;
    longCall.callPeriodMs = 1000;
    CalibrateTimer();  // before the logger's first call, which the PC must see from its start
    const Bytes image = Logger(8192, {.handshake = longCall});
    Bytes read(8192, 0);
    EXPECT_EQ(ReadAll(slot_, read, 4), 4);
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 4, image.begin()));
}

TEST_F(CableReadsTest, FailuresLeaveTheirCodeAndText)
{
    Plug({.loggerAttached = false});
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    EXPECT_EQ(ReadHeader(slot_, header), 1);
    EXPECT_EQ(slot_.lastErrorText, "Start communication error");
    EXPECT_EQ(GetMemorySize(slot_), -1);
    EXPECT_EQ(slot_.lastError, 21);  // the probe found no memory answering
    EXPECT_EQ(slot_.lastErrorText, "Get memory size error");
    EXPECT_EQ(DetectLink(slot_), 1);  // the cable itself is there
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
        EXPECT_EQ(GetMemorySize(slot_), c.expected);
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
        {8192, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Bytes image = Logger(c.size);
        std::array<std::uint8_t, EditorHeaderSize> header{};
        Bytes block(static_cast<std::size_t>(c.length));
        int size = 0;
        EXPECT_EQ(CableReadHeaderAndBlock(slot_, header, c.address, block, &size), 0);
        EXPECT_EQ(size, static_cast<int>(c.size));
        EXPECT_TRUE(std::equal(header.begin(), header.end(), image.begin()));
        for (int k = 0; k < c.length; ++k)
            EXPECT_EQ(block[static_cast<std::size_t>(k)], image[static_cast<std::size_t>(c.address + k) % c.size]) << k;
    }
}

TEST_F(CableReadsTest, SafeguardRereadsThePointerRegionAndTheRingStart)
{
    const int size = 8192;
    const Bytes image = Logger(size);
    const int dataStart = image[HeaderOffset::DataStart];
    Bytes out(size, 0);
    EXPECT_EQ(SafeguardRead(slot_, size - 10, out, size), 0);
    // 10 bytes at the pointer, 54 from the ring's start, the header bytes 0-35; nothing else.
    Bytes expected(size, 0);
    std::copy(image.begin(), image.begin() + 36, expected.begin());
    std::copy(image.end() - 10, image.end(), expected.end() - 10);
    std::copy(image.begin() + dataStart, image.begin() + dataStart + 54, expected.begin() + dataStart);
    EXPECT_TRUE(out == expected);
}

TEST_F(CableReadsTest, MemoryThatChangesBetweenReadsIsReadAsItNowIs)
{
    const int pointer = 500;
    const Bytes image = Logger(8192);
    logger_->ChangeBetweenReads(pointer, 100);
    Bytes first(8192, 0), second(8192, 0);
    int position = pointer;
    ASSERT_EQ(ReadMemoryChunk(slot_, position, first, pointer + 1, false, nullptr), 0);
    ASSERT_EQ(SafeguardRead(slot_, pointer, second, 8192), 0);
    EXPECT_NE(first[pointer], image[pointer]);
    EXPECT_NE(second[pointer], first[pointer]);
}

// The same operations over the adaptor on a pty and over the cable, for every logger family.
class BothLinksTest : public AdaptorLoggerTest {
protected:
    struct Results {
        int header = 0, info = 0, comments = 0, chunks = 0, safeguard = 0;
        Bytes headerBytes, infoBytes, memory, safeguarded;
        std::vector<std::string> lines;
        bool operator==(const Results&) const = default;
    };

    static Results ReadThrough(PortSlot& slot, int size)
    {
        Results r;
        std::array<std::uint8_t, LoggerHeaderSize> header{};
        r.header = ReadHeader(slot, header);
        r.headerBytes.assign(header.begin(), header.end());
        std::array<std::uint8_t, LoggerHeaderSize> info{};
        r.info = ReadLoggerInfo(slot, info);
        r.infoBytes.assign(info.begin(), info.end());
        CommentLines lines;
        r.comments = ReadComments(slot, lines, IsNewLayoutVersion(header[HeaderOffset::FirmwareVersion]));
        r.lines = Texts(lines);
        r.memory.assign(DownloadBufferSize, 0);
        int position = 0;
        while (position < size && r.chunks == 0)
            r.chunks = ReadMemoryChunk(slot, position, r.memory, size, true, nullptr);
        r.memory.resize(static_cast<std::size_t>(size));
        // After the download the re-read must restore what either link re-reads: the header,
        // the bytes from the write pointer on and those the 64 bytes wrap to.
        const LoggerHeader fields = LoggerHeader::FromBytes(header);
        const int w = fields.WritePointer, x = fields.DataStart;
        r.safeguarded = r.memory;
        std::fill_n(r.safeguarded.begin(), 36, 0);
        std::fill(r.safeguarded.begin() + w, r.safeguarded.end(), 0);
        std::fill_n(r.safeguarded.begin() + x, std::max(0, w + 64 - size), 0);
        r.safeguard = SafeguardRead(slot, w, r.safeguarded, size);
        return r;
    }
};

TEST_F(BothLinksTest, ReadTheSameForEveryFamily)
{
    for (const devices::LoggerFamily& family : devices::LoggerFamilies()) {
        SCOPED_TRACE(::testing::Message() << family.typeLetter << int{family.firmwareVersion} << "-"
                                          << int{family.sensorNumber});
        devices::LoggerImageFields fields;
        fields.memorySize = family.memorySize;
        fields.typeLetter = family.typeLetter;
        fields.firmwareVersion = family.firmwareVersion;
        fields.sensorNumber = family.sensorNumber;
        fields.comments = {"Cold store 3", std::string(40, 'w'), "", "Batch 17/B"};
        // A write pointer 20 bytes before the end: the safeguard read wraps to the ring's start.
        const std::size_t ringStart = 54 + 60;
        fields.samples.resize(family.memorySize - ringStart - 20);
        for (std::size_t i = 0; i < fields.samples.size(); ++i)
            fields.samples[i] = static_cast<std::uint8_t>(i * 3 + i / 251);
        const Bytes image = devices::BuildLoggerImage(fields);
        const int size = static_cast<int>(family.memorySize);

        Serve(family.memorySize);
        logger->Memory() = image;
        const Results adaptorResults = ReadThrough(slot, size);
        TearDown();

        Results cableResults;
        {
            struct Cable : CableTest {
                void TestBody() override {}
            } cable;
            cable.Plug({}, family.memorySize);
            cable.logger_->Memory() = image;
            cableResults = ReadThrough(cable.slot_, size);
        }
        EXPECT_TRUE(cableResults.memory == image);
        EXPECT_TRUE(cableResults.safeguarded == image);
        EXPECT_EQ(cableResults.header, adaptorResults.header);
        EXPECT_EQ(cableResults.info, adaptorResults.info);
        EXPECT_EQ(cableResults.infoBytes, adaptorResults.infoBytes);
        EXPECT_EQ(cableResults.comments, adaptorResults.comments);
        EXPECT_EQ(cableResults.chunks, adaptorResults.chunks);
        EXPECT_EQ(cableResults.safeguard, adaptorResults.safeguard);
        EXPECT_EQ(cableResults.headerBytes, adaptorResults.headerBytes);
        EXPECT_EQ(cableResults.lines, adaptorResults.lines);
        EXPECT_TRUE(cableResults.memory == adaptorResults.memory);
        EXPECT_TRUE(cableResults.safeguarded == adaptorResults.safeguarded);
    }
}

}  // namespace
