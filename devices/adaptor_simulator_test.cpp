#include "devices/adaptor_simulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "devices/memory_device.h"

namespace {

using sim::AdaptorFaults;
using sim::AdaptorSettings;
using sim::AdaptorSimulator;
using sim::MemoryDevice;
using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAreArray;

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count)
{
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

// Frames of at most 14 command bytes and the end byte, as the library cuts a command list.
Bytes Framed(const Bytes& commands)
{
    Bytes out;
    for (std::size_t i = 0; i < commands.size(); i += 14) {
        const std::size_t k = std::min<std::size_t>(14, commands.size() - i);
        out.push_back(static_cast<std::uint8_t>(k * 0x11));
        out.insert(out.end(), commands.begin() + static_cast<long>(i), commands.begin() + static_cast<long>(i + k));
    }
    out.push_back(0xFF);
    return out;
}

// A random read of `count` bytes at a two-byte address, ended by a stop.
Bytes RandomRead(std::uint8_t device, std::uint16_t address, std::uint8_t count)
{
    return {0x09, 0x0A, device, 0x0A, static_cast<std::uint8_t>(address >> 8), 0x0A, static_cast<std::uint8_t>(address),
            0x09, 0x0A, static_cast<std::uint8_t>(device | 1), 0x0D, count, 0x08};
}

class AdaptorSimulatorTest : public ::testing::Test {
protected:
    AdaptorSimulatorTest()
    {
        for (std::size_t i = 0; i < eeprom.Bytes().size(); ++i)
            eeprom.Bytes()[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
        adaptor.Bus().Attach(eeprom);
        adaptor.Bus().Attach(clock);
    }
    Bytes Feed(const Bytes& in) { return adaptor.Feed(in); }

    AdaptorSimulator adaptor;
    MemoryDevice eeprom{{.address = 0xA0, .size = 32768, .addressBytes = 2}};
    MemoryDevice clock{{.address = 0xA2, .size = 256, .addressBytes = 1}};
};

const Bytes kRevisionRequest{0x33, 0x00, 0x03, 0x54, 0xFF};

TEST_F(AdaptorSimulatorTest, RevisionRequestIsEchoedThenAnswered)
{
    EXPECT_EQ(Feed(kRevisionRequest), Concat(kRevisionRequest, {20, 0x03}));
    EXPECT_EQ(adaptor.Mode(), 0x54);
    EXPECT_EQ(adaptor.TransactionsSeen(), 1u);
    EXPECT_EQ(adaptor.LastTransaction(), kRevisionRequest);
}

TEST_F(AdaptorSimulatorTest, BytesOutsideFramesAreAnsweredAtOnce)
{
    struct Case {
        Bytes in, out;
    } const cases[] = {
        {{0x00}, {0x00}},                      // sync byte
        {{0x5A}, {'Z', 'K'}},                  // presence query
        {{0xFF}, {0xFF}},                      // a transaction without commands: its echo only
        {{0x11, 0x0A, 0xFF}, {0x11, 0x0A, 0xFF}},  // a command missing its operand is not carried out
        {{0x11, 0xFF, 0xFF}, {0x11, 0xFF, 0xFF}},  // 0xFF inside a frame is a command byte, not the end
        {{0x42, 0x00}, {0x00}},                // a byte that is no header means nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(Feed(c.in), c.out) << ::testing::PrintToString(c.in);
    EXPECT_EQ(adaptor.SyncBytesSeen(), 2u);
}

TEST_F(AdaptorSimulatorTest, TwoByteWriteToTheClock)
{
    const Bytes commands{0x03, 0x00, 0x09, 0x0A, 0xA2, 0x0A, 0x08, 0x0A, 0x00, 0x08};
    const Bytes wire = Concat(Concat({0xAA}, commands), {0xFF});
    clock.Bytes()[8] = 0x77;
    EXPECT_EQ(Feed(wire), Concat(wire, {0x03, 0x09, 0xFF, 0xFF, 0xFF, 0x08}));
    EXPECT_EQ(clock.Bytes()[8], 0x00);
    EXPECT_EQ(adaptor.Mode(), 0x00);
}

TEST_F(AdaptorSimulatorTest, CommandsRunOnAcrossFrames)
{
    // 30 command bytes: frames of 14, 14 and 2; the second read's mode opcode ends the first
    // frame and its operand opens the second.
    const Bytes commands = Concat(Concat(RandomRead(0xA0, 0x0100, 2), Concat({0x03, 0x44}, RandomRead(0xA0, 0x7FFF, 2))),
                                  {0x03, 0x54});
    ASSERT_EQ(commands.size(), 30u);
    const Bytes wire = Framed(commands);
    ASSERT_EQ(wire.size(), 34u);  // three headers, 30 command bytes, the end byte
    ASSERT_EQ(wire[15], 0xEE);
    ASSERT_EQ(wire[14], 0x03);

    const auto& m = eeprom.Bytes();
    const Bytes replies{0x09, 0xFF, 0xFF, 0xFF, 0x09, 0xFF, m[0x100], m[0x101], 0x08, 0x03,
                        0x09, 0xFF, 0xFF, 0xFF, 0x09, 0xFF, m[0x7FFF], m[0x0000], 0x08, 0x03};
    EXPECT_EQ(Feed(wire), Concat(wire, replies));
    EXPECT_EQ(adaptor.Mode(), 0x54);
}

TEST_F(AdaptorSimulatorTest, AFrameMaySplitAcrossFeeds)
{
    const Bytes first(kRevisionRequest.begin(), kRevisionRequest.begin() + 2);
    const Bytes rest(kRevisionRequest.begin() + 2, kRevisionRequest.end());
    EXPECT_TRUE(Feed(first).empty());
    EXPECT_EQ(Feed(rest), Concat(kRevisionRequest, {20, 0x03}));
}

TEST_F(AdaptorSimulatorTest, AcknowledgementsFollowTheAddressedDevice)
{
    const Bytes commands{0x09, 0x0A, 0xB0, 0x0A, 0x01, 0x09, 0x0A, 0xA3, 0x0C, 0x0B, 0x08};
    // 0xB0: nobody; its data byte is not acknowledged either. 0xA3: the clock, read twice.
    clock.Bytes()[0] = 0x12;
    clock.Bytes()[1] = 0x34;
    const Bytes out = Feed(Framed(commands));
    EXPECT_EQ(Slice(out, 13, 8), (Bytes{0x09, 0x00, 0x00, 0x09, 0xFF, 0x12, 0x34, 0x08}));
}

TEST_F(AdaptorSimulatorTest, LoggerProgramBlockReadWithSetPage)
{
    // The logger program's read of one page at address 0 with two-byte addressing: one frame
    // per command. The page number goes to the adaptor; the address goes on the bus in the
    // commands that follow it.
    const Bytes wire{0x22, 0x03, 0x54, 0x33, 0x04, 0x00, 0x00, 0x11, 0x09, 0x66, 0x0A, 0xA0, 0x0A, 0x00,
                     0x0A, 0x00, 0x11, 0x08, 0x11, 0x09, 0x22, 0x0A, 0xA1, 0x22, 0x0F, 0x01, 0xFF};
    ASSERT_EQ(wire.size(), 27u);
    const Bytes out = Feed(wire);
    ASSERT_EQ(out.size(), 292u);
    EXPECT_EQ(Slice(out, 27, 9), (Bytes{0x03, 0x04, 0x09, 0xFF, 0xFF, 0xFF, 0x08, 0x09, 0xFF}));
    EXPECT_THAT(Slice(out, 36, 256), ElementsAreArray(Slice(eeprom.Bytes(), 0, 256)));
    EXPECT_EQ(adaptor.Page(), 0);
}

TEST_F(AdaptorSimulatorTest, LibraryRandomReadOfTheLastTwoPages)
{
    // Set page, start, address 0x7E00, repeated start, read address, two pages, stop, framed by
    // the library's cut every 14 bytes.
    const Bytes commands{0x03, 0xD4, 0x04, 0x00, 0x7E, 0x09, 0x0A, 0xA0, 0x0A, 0x7E, 0x0A, 0x00,
                         0x09, 0x0A, 0xA1, 0x0F, 0x02, 0x08};
    const Bytes out = Feed(Framed(commands));
    const std::size_t echo = Framed(commands).size();
    ASSERT_EQ(out.size(), echo + 8 + 512 + 1);
    EXPECT_EQ(Slice(out, echo, 7), (Bytes{0x03, 0x04, 0x09, 0xFF, 0xFF, 0xFF, 0x09}));
    EXPECT_EQ(out[echo + 7], 0xFF);
    EXPECT_THAT(Slice(out, echo + 8, 512), ElementsAreArray(Slice(eeprom.Bytes(), 0x7E00, 512)));
    EXPECT_EQ(out.back(), 0x08);
    EXPECT_EQ(adaptor.Page(), 0x7E);
    EXPECT_EQ(adaptor.Mode(), 0xD4);
}

TEST_F(AdaptorSimulatorTest, FaultsChangeEveryTransactionWhileSet)
{
    const Bytes answer = Concat(kRevisionRequest, {20, 0x03});
    struct Case {
        const char* name;
        AdaptorFaults faults;
        Bytes expected;
    };
    Bytes firstWrong = answer;
    firstWrong[0] = 0xCC;
    Bytes endWrong = answer;
    endWrong[4] = 0x00;
    const Case cases[] = {
        {"wrong first echo byte", {.wrongEchoAt = 0}, firstWrong},
        {"wrong end byte echo", {.wrongEchoAt = 4}, endWrong},
        {"position beyond the echo", {.wrongEchoAt = 5}, answer},
        {"replies cut to one", {.repliesCutTo = 1}, Slice(answer, 0, 6)},
        {"replies cut to none", {.repliesCutTo = 0}, kRevisionRequest},
        {"silent", {.silent = true}, {}},
    };
    for (const Case& c : cases) {
        adaptor.SetFaults(c.faults);
        EXPECT_EQ(Feed(kRevisionRequest), c.expected) << c.name;
        EXPECT_EQ(Feed(kRevisionRequest), c.expected) << c.name << ", again";
    }
    EXPECT_TRUE(Feed({0x00, 0x5A}).empty());  // silent: no sync or presence answer either
    adaptor.SetFaults({});
    EXPECT_EQ(Feed(kRevisionRequest), answer);
    EXPECT_EQ(adaptor.TransactionsSeen(), 13u);
}

TEST_F(AdaptorSimulatorTest, RefusedWriteByte)
{
    // The third write byte (the register's value) is refused and does not reach the clock.
    const Bytes wire = Framed({0x03, 0x00, 0x09, 0x0A, 0xA2, 0x0A, 0x08, 0x0A, 0x00, 0x08});
    clock.Bytes()[8] = 0x77;
    adaptor.SetFaults({.nakWrite = 2});
    EXPECT_EQ(Slice(Feed(wire), wire.size(), 6), (Bytes{0x03, 0x09, 0xFF, 0xFF, 0x00, 0x08}));
    EXPECT_EQ(clock.Bytes()[8], 0x77);

    // A refused address leaves the device unselected: its data byte is not acknowledged.
    adaptor.SetFaults({.nakWrite = 0});
    EXPECT_EQ(Slice(Feed(wire), wire.size(), 6), (Bytes{0x03, 0x09, 0x00, 0x00, 0x00, 0x08}));
    EXPECT_EQ(clock.Bytes()[8], 0x77);
}

TEST_F(AdaptorSimulatorTest, UnplugInTheMiddleOfAnAnswer)
{
    adaptor.SetFaults({.unplugAfter = 3});
    EXPECT_EQ(Feed({0x00}), (Bytes{0x00}));  // the sync answer does not count
    EXPECT_EQ(Feed(kRevisionRequest), Slice(kRevisionRequest, 0, 3));
    EXPECT_TRUE(adaptor.Unplugged());
    EXPECT_TRUE(Feed(kRevisionRequest).empty());
    EXPECT_TRUE(Feed({0x00}).empty());
}

TEST_F(AdaptorSimulatorTest, UnplugAfterWholeTransactions)
{
    adaptor.SetFaults({.unplugAfter = 0, .transactionsBeforeUnplug = 2});
    EXPECT_EQ(Feed(kRevisionRequest), Concat(kRevisionRequest, {20, 0x03}));
    EXPECT_EQ(Feed(kRevisionRequest), Concat(kRevisionRequest, {20, 0x03}));
    EXPECT_FALSE(adaptor.Unplugged());
    EXPECT_TRUE(Feed(kRevisionRequest).empty());
    EXPECT_TRUE(adaptor.Unplugged());
}

TEST(AdaptorSimulator, PresenceQueryIsASetting)
{
    AdaptorSimulator adaptor({.revision = 16, .presenceQuery = 0x3F, .presenceAnswer = {0x10, 0x20}});
    EXPECT_EQ(adaptor.Feed(Bytes{0x3F}), (Bytes{0x10, 0x20}));
    EXPECT_EQ(adaptor.Feed(Bytes{0x5A}), Bytes{});
    for (std::uint8_t query : {0x00, 0xFF, 0x11, 0xEE})
        EXPECT_THROW(AdaptorSimulator({.presenceQuery = query}), std::invalid_argument) << int(query);
}

}  // namespace
