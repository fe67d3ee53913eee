/*
 * Checks the rules that turn a logger's raw header bytes into a memory size, a support verdict, a
 * log count, ids and state flags. The first three tests build a header with MakeHeader, patch
 * bytes or 16-bit words into it, and pass it to the functions under test or to
 * LoggerHeader::FromBytes. The last two work without a header: they check the comment text, whose
 * length decides where the samples begin, and the command and address bytes. The tests share no
 * state.
 */
#include "logger_memory.h"

#include <array>
#include <gtest/gtest.h>

namespace {

using Header = std::array<std::uint8_t, LoggerHeaderSize>;

// Fields that are not passed in stay zero, so a test has to set only the bytes its result depends
// on.
Header MakeHeader(char letter, int version, int sensor)
{
    Header h{};
    h[HeaderOffset::TypeLetter] = static_cast<std::uint8_t>(letter);
    h[HeaderOffset::FirmwareVersion] = static_cast<std::uint8_t>(version);
    h[HeaderOffset::SensorNumber] = static_cast<std::uint8_t>(sensor);
    return h;
}

// Words are stored low byte first: 1234 is 0x04D2, so 0xD2 goes to offset and 0x04 to offset + 1.
void SetWord(Header& h, int offset, int value)
{
    h[offset] = static_cast<std::uint8_t>(value);
    h[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

TEST(LoggerMemory, SizeSupportAndLayoutFollowFamilyRules)
{
    // The rows sit on both sides of the limits: C changes size between versions 39 and 40, and A
    // loses support between 59 and 60. newLayout follows from the version byte alone, so a logger
    // can have the new layout and still be unsupported, as C 50 is.
    struct Case {
        char letter;
        int version;
        int sensor;
        int size;
        bool supported;
        bool newLayout;
    };
    const Case cases[] = {
        {'P', 55, 2, 32768, true, true},    // P decoder family
        {'P', 45, 2, 16384, true, true},    // an older P logger
        {'P', 65, 4, 16384, false, false},
        {'G', 49, 1, 32768, true, true},    // G decoder family
        {'G', 30, 3, 8192, false, false},   // a G outside the family
        {'C', 40, 1, 32768, true, true},
        {'C', 39, 1, 8192, true, false},
        {'C', 50, 1, 32768, false, true},
        {'B', 40, 1, 2048, true, true},
        {'B', 41, 1, 2048, false, true},
        {'V', 50, 1, 16384, true, true},
        {'V', 50, 2, 16384, false, true},
        {'A', 59, 9, 16384, true, true},
        {'A', 60, 1, 16384, false, false},
        {'F', 49, 1, 32768, true, true},
        {'E', 49, 1, 8192, true, true},
        {'E', 50, 1, 8192, false, true},
        {'H', 10, 1, 8192, false, false},
        {'A', 200, 1, 16384, false, false},  // the version byte is unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << " v" << c.version << " s" << c.sensor);
        const Header h = MakeHeader(c.letter, c.version, c.sensor);
        EXPECT_EQ(LoggerMemorySize(h), c.size);
        // The same header is also passed as ints, because the size rule has to give one answer for
        // either element type.
        std::array<int, LoggerHeaderSize> asInts;
        std::copy(h.begin(), h.end(), asInts.begin());
        EXPECT_EQ(LoggerMemorySizeOf(asInts), c.size);
        EXPECT_EQ(LoggerFeatureTest(h), c.supported);
        EXPECT_EQ(IsNewLayoutVersion(static_cast<std::uint8_t>(c.version)), c.newLayout);
    }
    EXPECT_EQ(CommentsBase(true), 54);
    EXPECT_EQ(CommentsBase(false), 36);
}

TEST(LoggerMemory, LogCountAddsTheHighWordOnlyWhereTheRuleSays)
{
    struct Case {
        char letter;
        int version;
        int sensor;
        int wrapByte;
        int writePointer;
        int count;
        long expected;
    };
    // The extra 65536 needs a write pointer of at least 8192 together with a count below 7000:
    // 6999 becomes 72535, while 7000 stays as it is. In the P family the low bits of the wrap byte
    // extend the count, so 0x01 with 5 gives 65536 + 5, and bit 7 makes the count unknown,
    // reported as -1.
    const Case cases[] = {
        {'A', 30, 1, 0, 9000, 100, 65636},
        {'A', 30, 1, 0, 9000, 7000, 7000},
        {'A', 30, 1, 0, 8191, 100, 100},
        {'V', 50, 1, 0, 8192, 6999, 72535},
        {'P', 45, 1, 0, 8192, 1, 65537},    // older P: the same rule
        {'C', 45, 1, 0, 9000, 100, 100},    // C never adds it
        {'G', 40, 1, 0, 9000, 100, 100},    // G family: the 16-bit count
        {'G', 40, 1, 1, 9000, 100, -1},     // ... which a wrapped ring cannot give
        {'P', 55, 1, 0x01, 9000, 5, 65541}, // P family: six more bits in byte 4
        {'P', 55, 1, 0x81, 9000, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << " wp " << c.writePointer << " count " << c.count);
        Header h = MakeHeader(c.letter, c.version, c.sensor);
        h[HeaderOffset::WrapFlag] = static_cast<std::uint8_t>(c.wrapByte);
        SetWord(h, HeaderOffset::WritePointer, c.writePointer);
        SetWord(h, HeaderOffset::LogCount, c.count);
        EXPECT_EQ(LogCount(h), c.expected);
    }
}

TEST(LoggerMemory, HeaderFieldsAndDerivedTexts)
{
    Header bytes = MakeHeader('C', 45, 1);
    SetWord(bytes, HeaderOffset::SerialNumber, 1234);
    SetWord(bytes, HeaderOffset::WritePointer, 0xABCD);
    SetWord(bytes, HeaderOffset::DelayCounter, 0x0102);
    bytes[HeaderOffset::StateByte] = 0x2B;
    bytes[HeaderOffset::StartTime] = 124;
    bytes[HeaderOffset::ScaleConstants + 4] = 0x5A;
    const LoggerHeader h = LoggerHeader::FromBytes(bytes);
    EXPECT_EQ(h.SerialNumber, 1234);
    EXPECT_EQ(h.WritePointer, 0xABCD);
    EXPECT_EQ(h.DelayCounter, 0x0102);
    EXPECT_EQ(h.StartTime[0], 124);
    EXPECT_EQ(h.ScaleConstants[4], 0x5A);
    // The id is the type letter, the serial number padded to five digits, a dash and the sensor
    // number; the short id stops before the dash.
    EXPECT_EQ(LoggerId(h), "C01234-1");
    EXPECT_EQ(ShortLoggerId(h), "C01234");

    // 0x2B: interval 2, wrap mode, stopped; 0x2F adds the pending delayed start.
    EXPECT_TRUE(h.IsStopped());
    EXPECT_TRUE(h.WrapMode());
    EXPECT_FALSE(h.DelayedStartPending());
    EXPECT_STREQ(IntervalName(h.IntervalIndex()), "2 sec");
    // Only bit 2 differs from 0x2B, so this isolates the delayed start flag. The interval index is
    // the high nibble, which is 2 in both.
    bytes[HeaderOffset::StateByte] = 0x2F;
    EXPECT_TRUE(LoggerHeader::FromBytes(bytes).DelayedStartPending());
    bytes[HeaderOffset::StateByte] = 0x21;
    EXPECT_FALSE(LoggerHeader::FromBytes(bytes).IsStopped());
    EXPECT_STREQ(IntervalName(15), "1 day");
}

TEST(LoggerMemory, CommentTextPlacesTheSampleRing)
{
    const std::string empty[4];
    EXPECT_EQ(BuildCommentText(empty), "\r\r\r\r");
    // Even empty comments take one carriage return each, so the ring begins at 36 + 4 in the old
    // layout and 54 + 4 in the new one.
    EXPECT_EQ(CommentsBase(false) + BuildCommentText(empty).size(), 40u);
    EXPECT_EQ(CommentsBase(true) + BuildCommentText(empty).size(), 58u);

    // A comment is cut at 40 characters, so the 45 letters lose five; a text of exactly 40 is kept
    // whole.
    const std::string longest[4] = {std::string(45, 'a'), std::string(40, 'b'), "c", ""};
    const std::string text = BuildCommentText(longest);
    EXPECT_EQ(text, std::string(40, 'a') + "\r" + std::string(40, 'b') + "\rc\r\r");
    const std::string full[4] = {std::string(40, 'x'), std::string(40, 'x'), std::string(40, 'x'), std::string(40, 'x')};
    // The furthest start of the ring: 54 + 4 * (40 + 1) = 218.
    EXPECT_EQ(CommentsBase(true) + BuildCommentText(full).size(), 218u);
}

TEST(LoggerMemory, CommandsAndAddressing)
{
    // The interval index fills the high nibble and the two flags add 8 and 4 below it.
    EXPECT_EQ(StartCommand(13, true, true), 13 * 16 + 8 + 4);
    EXPECT_EQ(StartCommand(1, false, false), 16);
    EXPECT_EQ(StopAlarmCommand(0x5C), 0xEC);
    EXPECT_EQ(OneByteAddressDevice(0x000), 0xA0);
    EXPECT_EQ(OneByteAddressDevice(0x7FF), 0xAE);
    // Address bits 8 to 10 move into bits 1 to 3 of the device byte: 0x312 has 3 there, giving
    // 0xA0 + 6. The low eight address bits do not show in it.
    EXPECT_EQ(OneByteAddressDevice(0x312), 0xA6);
    EXPECT_EQ(FreeMemoryPercent(32768, 8192), 75);
    // One free byte of 32768 is reported as 0 percent, not rounded up to 1.
    EXPECT_EQ(FreeMemoryPercent(32768, 32767), 0);
}

}  // namespace
