/*
 * Checks the logger read operations over the adaptor link, and the filler that turns a byte stream
 * into four comment lines. The filler is tested on plain strings. The other tests build a memory
 * image, put it into a simulated logger and compare what the read calls return with that image.
 * UsbCounts and the recorded progress calls show how much traffic a read cost, and a count of zero
 * proves that a refused call never reached the logger.
 */
#include "logger_reads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "adaptor_fixture.h"
#include "devices/logger_image.h"
#include "platform/win/scripted_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;

// Each line is read as a C string, so the comparison stops at its terminator and ignores what lies
// behind it.
std::vector<std::string> Lines(const CommentLines& lines)
{
    std::vector<std::string> texts;
    for (const auto& line : lines)
        texts.emplace_back(line.data());
    return texts;
}

// The whole text is fed in even after the fourth line has ended, so the filler itself has to drop
// the surplus bytes.
std::vector<std::string> Fill(const std::string& text)
{
    CommentLines lines;
    lines[0].fill('x');  // whatever was there before goes
    CommentLineFiller filler(lines);
    for (const char c : text)
        filler.Take(static_cast<std::uint8_t>(c));
    return Lines(lines);
}

TEST(CommentLineFiller, EndsLinesAtCarriageReturnsAndAtFortyCharacters)
{
    const std::string forty(40, 'a');
    EXPECT_THAT(Fill("one\rtwo\rthree\rfour\rrest of the ring"), ElementsAre("one", "two", "three", "four"));
    EXPECT_THAT(Fill("\r\r\r\r"), ElementsAre("", "", "", ""));
    // A 45-character line: the 41st character ends it unkept, the 42nd begins the next.
    EXPECT_THAT(Fill(forty + "BCDEF\r3\r4\r"), ElementsAre(forty, "CDEF", "3", "4"));
    // A full line's own carriage return arrives at 40 characters and ends it once only.
    EXPECT_THAT(Fill(forty + "\rb\r"), ElementsAre(forty, "b", "", ""));
    // No carriage return ends this line, yet it must be terminated: otherwise the x's put in
    // beforehand would follow "only".
    EXPECT_THAT(Fill("only"), ElementsAre("only", "", "", ""));
}

class LoggerReadsTest : public AdaptorLoggerTest {
protected:
    // A logger of the family with comments and a ring part filled with samples.
    Bytes Load(const devices::LoggerFamily& family, std::size_t samples)
    {
        devices::LoggerImageFields fields;
        fields.memorySize = family.memorySize;
        fields.typeLetter = family.typeLetter;
        fields.firmwareVersion = family.firmwareVersion;
        fields.sensorNumber = family.sensorNumber;
        fields.comments = {"Cold store 3", std::string(40, 'w'), "", "Batch 17/B"};
        // Adding i / 251 keeps the pattern from repeating every 256 bytes: sample 0 is 0 but
        // sample 256 is 769, stored as 1. A block read from the wrong page therefore shows.
        for (std::size_t i = 0; i < samples; ++i)
            fields.samples.push_back(static_cast<std::uint8_t>(i * 3 + i / 251));
        Serve(family.memorySize);
        // The image goes straight into the simulated memory without any exchange, so tests can
        // count from zero after Load.
        logger->Memory() = devices::BuildLoggerImage(fields);
        return logger->Memory();
    }
};

TEST_F(LoggerReadsTest, EveryFamilyReadsTheSameAsItsMemoryHolds)
{
    for (const devices::LoggerFamily& family : devices::LoggerFamilies()) {
        SCOPED_TRACE(::testing::Message() << family.typeLetter << int{family.firmwareVersion} << "-"
                                          << int{family.sensorNumber});
        const int size = static_cast<int>(family.memorySize);
        // Filling half the memory keeps the write pointer well before the end, so the 512 bytes
        // cleared further down stay inside the buffer.
        const Bytes image = Load(family, family.memorySize / 2);

        EXPECT_EQ(GetMemorySize(slot), size);

        std::array<std::uint8_t, LoggerHeaderSize> header{};
        ASSERT_EQ(ReadHeader(slot, header), 0);
        EXPECT_TRUE(std::equal(header.begin(), header.end(), image.begin()));
        ASSERT_EQ(LoggerMemorySize(header), size);

        CommentLines lines;
        ASSERT_EQ(ReadComments(slot, lines, IsNewLayoutVersion(header[HeaderOffset::FirmwareVersion])), 0);
        EXPECT_THAT(Lines(lines), ElementsAre("Cold store 3", std::string(40, 'w'), "", "Batch 17/B"));

        Bytes buffer(DownloadBufferSize, 0);
        int position = 0;
        ASSERT_EQ(ReadMemoryChunk(slot, position, buffer, size, true, nullptr), 0);
        EXPECT_EQ(position, size);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), image);

        const LoggerHeader fields = LoggerHeader::FromBytes(header);
        Bytes reread(buffer.begin(), buffer.begin() + size);
        // Two 512-byte stretches are wiped, the start of the memory and the one from the pointer's
        // 256-byte page, and the safeguard read has to restore both. A pointer of 1138 rounds down
        // to 1024, which clears bytes 1024 to 1535.
        std::fill_n(reread.begin(), 512, 0);
        std::fill_n(reread.begin() + fields.WritePointer / 256 * 256, 512, 0);
        ASSERT_EQ(SafeguardRead(slot, fields.WritePointer, reread, size), 0);
        EXPECT_EQ(reread, image);
        // Ends this family's logger before the next Load. GoogleTest calls TearDown again after
        // the body, so it must bear a second run.
        TearDown();
    }
}

// The exact exchange count matters as much as the size: a header read added to GetMemorySize would
// raise it.
TEST_F(LoggerReadsTest, TheOneBytePartIsSizedByTheProbeAlone)
{
    Load({'B', 30, 1, 2048}, 100);
    EXPECT_EQ(GetMemorySize(slot), 2048);
    EXPECT_EQ(UsbCounts().exchanges, 3);  // sync, probe and its closing exchange
}

TEST_F(LoggerReadsTest, AnUnsupportedLoggerIsShownAndRefused)
{
    win::ScriptedHost scripted;
    win::SetHost(&scripted);
    const Bytes image = Load({'V', 50, 2, 16384}, 10);
    std::array<std::uint8_t, LoggerHeaderSize> header{};

    EXPECT_EQ(ReadHeader(slot, header), ReadErrorUnsupported);
    ASSERT_EQ(scripted.messageBoxes.size(), 1u);
    EXPECT_EQ(scripted.messageBoxes[0].owner, nullptr);
    EXPECT_EQ(scripted.messageBoxes[0].text,
              "This version of the software is not compatible with this logger. (V/50-2)");
    // The mask leaves only the icon bits, so the choice of buttons does not affect the check.
    EXPECT_EQ(scripted.messageBoxes[0].type & win::MB_ICONMASK, win::MB_ICONWARNING);

    // The header behind the current reading is read without the test; its callers make it.
    header.fill(0);
    EXPECT_EQ(ReadLoggerInfo(slot, header), 0);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), image.begin()));
    EXPECT_EQ(scripted.messageBoxes.size(), 1u);
    win::SetHost(nullptr);
}

TEST_F(LoggerReadsTest, AWholeMemoryIsTwoExchangesWithProgressBeforeEach)
{
    Load({'C', 45, 1, 32768}, 20000);
    struct Call {
        int user;
        int bytes;
    };
    // Static because the progress handler's lambda captures nothing and could not reach an
    // ordinary local. It outlives the test, hence the clear before use.
    static std::vector<Call> calls;
    calls.clear();
    const int total = 32768 + 256;
    const ProgressHandler progress{[](int user, int bytes) { calls.push_back({user, bytes}); }, total};
    Bytes buffer(DownloadBufferSize, 0);
    int position = 0;
    ASSERT_EQ(ReadMemoryChunk(slot, position, buffer, 32768, true, &progress), 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 32768), logger->Memory());
    EXPECT_EQ(UsbCounts().exchanges, 2 * 5);

    // The operation's own calls, and the exchanges' calls counting their 36 bytes of echo and
    // acknowledgements into the user value.
    std::vector<int> own, lastOfExchange;
    // A call with the plain total opens a new group; later calls with total + 36 overwrite that
    // group's last count. The 32768 bytes split into 24576 and 8192, so the groups end at 24612
    // and 8228: the count starts afresh with each group.
    for (const Call& call : calls) {
        if (call.user == total) {
            own.push_back(call.bytes);
            lastOfExchange.push_back(0);
        } else {
            ASSERT_EQ(call.user, total + 36);
            ASSERT_FALSE(lastOfExchange.empty());
            lastOfExchange.back() = call.bytes;
        }
    }
    EXPECT_THAT(own, ElementsAre(0, 0x6000));
    EXPECT_THAT(lastOfExchange, ElementsAre(0x6000 + 36, 0x2000 + 36));
}

TEST_F(LoggerReadsTest, PositionsAndPointersOutsideTheMemoryOrBufferAreRefusedUnread)
{
    Load({'C', 45, 1, 32768}, 100);
    Bytes buffer(1000, 0x5A);
    struct Chunk {
        int position;
        int end;
    };
    // One end lies a byte past the 1000-byte buffer, one position is negative, and one end lies
    // before its position. A refusal leaves the position alone, unlike a failed transfer, which
    // moves it to the end.
    for (const Chunk c : {Chunk{0, 1001}, Chunk{-1, 10}, Chunk{0, -5}}) {
        int position = c.position;
        EXPECT_EQ(ReadMemoryChunk(slot, position, buffer, c.end, true, nullptr), ReadErrorRange);
        EXPECT_EQ(position, c.position);
    }
    EXPECT_EQ(buffer, Bytes(1000, 0x5A));

    Bytes image(32768, 0x5A);
    // The last case has its pointer inside the memory and an image large enough, so it is the
    // memory size of 256 itself that is refused.
    struct Safeguard {
        int writePointer;
        int memorySize;
    };
    // A pointer past the end of the memory, a memory larger than the image.
    for (const Safeguard s : {Safeguard{32769, 32768}, Safeguard{65535, 32768}, Safeguard{-1, 32768},
                              Safeguard{100, 65536}, Safeguard{100, 256}})
        EXPECT_EQ(SafeguardRead(slot, s.writePointer, image, s.memorySize), ReadErrorRange);
    EXPECT_EQ(image, Bytes(32768, 0x5A));
    EXPECT_EQ(UsbCounts().exchanges, 0);
}

TEST_F(LoggerReadsTest, ALinkTypeWithoutALinkReadsNothing)
{
    Load({'C', 45, 1, 32768}, 100);
    EXPECT_EQ(DetectLink(slot), 1);
    // Drops what the detection counted, so the zero at the end speaks for link type 5 alone.
    UsbCounts() = {};
    slot.linkType = 5;
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    CommentLines lines;
    Bytes buffer(32768);
    int position = 0;
    EXPECT_EQ(GetMemorySize(slot), -1);
    EXPECT_EQ(ReadHeader(slot, header), ReadErrorNoLink);
    EXPECT_EQ(ReadLoggerInfo(slot, header), ReadErrorNoLink);
    EXPECT_EQ(ReadComments(slot, lines, true), ReadErrorNoLink);
    EXPECT_EQ(ReadMemoryChunk(slot, position, buffer, 32768, true, nullptr), ReadErrorNoLink);
    EXPECT_EQ(SafeguardRead(slot, 100, buffer, 32768), ReadErrorNoLink);
    EXPECT_EQ(DetectLink(slot), 0);
    EXPECT_EQ(UsbCounts().exchanges, 0);
}

// The position jumps to the end although nothing was read, so a caller looping while position is
// below end stops. Only the return code tells this from a finished read.
TEST_F(LoggerReadsTest, AFailedChunkEndsTheReadAtTheEnd)
{
    Load({'C', 45, 1, 32768}, 100);
    slot.comNumber = 199;  // names no device
    Bytes buffer(32768, 0x5A);
    int position = 0;
    EXPECT_EQ(ReadMemoryChunk(slot, position, buffer, 32768, true, nullptr), UsbErrorOpen);
    EXPECT_EQ(position, 32768);
    EXPECT_EQ(buffer, Bytes(32768, 0x5A));
}

}  // namespace
