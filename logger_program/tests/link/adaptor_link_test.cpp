/*
 * Checks how reads and writes of a logger's memory are turned into exchanges with a USB adaptor.
 * Serve puts a simulated logger of the given memory size behind a simulated adaptor, and the tests
 * then call the link functions on the fixture's slot. They compare the returned code with what
 * lies on both sides: the command list sent, the reply, the counters of bytes and exchanges, the
 * adaptor's mode and the logger's memory. Faults set on the adaptor or the logger stay in force
 * until they are replaced, and the tests that loop over cases tear the simulation down between
 * them.
 */
#include "adaptor_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adaptor_fixture.h"
#include "platform/serial/refused_terminal.h"
#include "platform/win/scripted_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST_F(AdaptorLoggerTest, ReadOfAHeaderSendsTheListItsFramesMake)
{
    Serve(32768);
    ASSERT_EQ(UsbReadBlock(slot, 0, 37, nullptr), 0);
    // The test never sets the addressing: the probe that runs ahead of the read finds it out.
    EXPECT_EQ(slot.twoByteAddressing, 1);
    const Bytes expected{0x22, 0x03, 0x54, 0x33, 0x04, 0x00, 0x00, 0x11, 0x09, 0x66, 0x0A, 0xA0, 0x0A, 0x00,
                         0x0A, 0x00, 0x11, 0x08, 0x11, 0x09, 0x22, 0x0A, 0xA1, 0x22, 0x0F, 0x01, 0xFF};
    EXPECT_EQ(Bytes(UsbCommandList().begin(), UsbCommandList().end()), expected);
    // The reply brings more than was asked for, so only its first 37 bytes are compared.
    EXPECT_EQ(Reply(37), Memory(0, 37));
    // The probe's sync, probe and closing exchanges, the read (27 out, 292 back), its closing.
    EXPECT_EQ(UsbCounts().exchanges, 5);
    // There are as many opens as exchanges, because the port is opened anew for each one and not
    // held between them.
    EXPECT_EQ(UsbCounts().portOpens, 5);
    EXPECT_EQ(UsbCounts().bytesWritten, 1 + 15 + 4 + 27 + 4);
    EXPECT_EQ(UsbCounts().bytesReceived, 1 + 20 + 5 + 292 + 5);
    EXPECT_EQ(adaptor->Mode(), UsbModeTwoByte);
}

TEST_F(AdaptorLoggerTest, OneByteAddressesTravelInTheDeviceByte)
{
    Serve(2048);
    ASSERT_EQ(UsbReadBlock(slot, 0x5A3, 4, nullptr), 0);
    // Address 0x5A3 lies on page 5 of 256 bytes. Twice the page number added to 0xA0 gives the
    // device byte 0xAA, and the same byte with its lowest bit set, 0xAB, starts the reading.
    EXPECT_EQ(slot.twoByteAddressing, 0);
    // The read starts at the page: device byte 0xAA, address byte 0x00.
    EXPECT_THAT(Bytes(UsbCommandList().begin(), UsbCommandList().end()),
                ::testing::ElementsAre(0x22, 0x03, 0x44, 0x33, 0x04, 0x00, 0x05, 0x11, 0x09, 0x44, 0x0A, 0xAA, 0x0A,
                                       0x00, 0x11, 0x08, 0x11, 0x09, 0x22, 0x0A, 0xAB, 0x22, 0x0F, 0x01, 0xFF));
    // The read began at 0x500, yet the reply must start at the address asked for, without the 0xA3
    // = 163 bytes before it.
    EXPECT_EQ(Reply(4), Memory(0x5A3, 4));
    EXPECT_EQ(adaptor->Mode(), UsbModeTwoByte);  // every operation leaves mode 'T' behind
}

TEST_F(AdaptorLoggerTest, BlockReadsAcrossPagesBringTheBytesFromTheAddressOn)
{
    struct Case {
        std::size_t memory;
        int address;
        int length;
    };
    // The cases cross a page boundary (0x1F0 + 20 passes 0x200), begin on the last byte of a page,
    // or end exactly at the memory's end, as 0x1234 + 0x0DCC = 0x2000 does for 8192 bytes.
    const Case cases[] = {
        {32768, 0x1F0, 20},   {32768, 0xFF, 2},       {32768, 1, UsbMaxReadLength},
        {32768, 0x7F00, 256}, {8192, 0x1234, 0x0DCC}, {16384, 0x3E00, 0x200},
        {2048, 0x0F0, 0x20},  {2048, 0, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.memory << " bytes, " << c.length << " at " << c.address);
        Serve(c.memory);
        ASSERT_EQ(UsbReadBlock(slot, c.address, c.length, nullptr), 0);
        EXPECT_EQ(Reply(static_cast<std::size_t>(c.length)), Memory(static_cast<std::size_t>(c.address), static_cast<std::size_t>(c.length)));
        // Called by hand so that the next case starts with a fresh adaptor and logger. The
        // framework calls it once more after the test, so TearDown has to bear being run twice.
        TearDown();
    }
}

TEST_F(AdaptorLoggerTest, ReadsThatDoNotFitTheReplyBufferAreRefusedUnsent)
{
    Serve(32768);
    const std::uint8_t command[] = {0xFF};
    std::uint8_t reply[4];
    // Five bytes are expected but the reply has room for four, so the call must refuse before it
    // sends the command.
    EXPECT_EQ(UsbTransaction(7, command, 5, reply, nullptr), UsbErrorTooLong);
    EXPECT_EQ(UsbCounts().exchanges, 0);
    EXPECT_EQ(UsbReadBlock(slot, 0, UsbReplyBufferSize, nullptr), UsbErrorTooLong);
    EXPECT_EQ(UsbReadBlock(slot, -1, 10, nullptr), UsbErrorTooLong);
    EXPECT_EQ(UsbReadBlock(slot, 0xFF, UsbMaxReadLength + 2, nullptr), UsbErrorTooLong);  // 98 pages
    // Still zero, so the block reads are measured before even the probe goes out.
    EXPECT_EQ(UsbCounts().exchanges, 0);
}

TEST_F(AdaptorLoggerTest, WritesAreSplitAtTheMemorysWritePages)
{
    struct Case {
        std::size_t memory;
        int address;
        int length;
        long chunks;
    };
    // 10 at 30: 2 + 8 on both parts; 40 at 0 on the one-byte part: 13, 3, 13, 3, 8.
    const Case cases[] = {{32768, 30, 10, 2}, {2048, 30, 10, 2}, {2048, 0, 40, 5}, {8192, 0x1FC0, 40, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.memory << " bytes, " << c.length << " at " << c.address);
        Serve(c.memory);
        Bytes data(static_cast<std::size_t>(c.length));
        // The values run from 0xC0 upwards without a repeat, so a byte stored at the wrong place
        // shows.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(0xC0 + i);
        // The whole memory is compared, not just the written range, to catch bytes that spill over
        // on either side.
        Bytes expected = logger->Memory();
        std::ranges::copy(data, expected.begin() + c.address);

        ASSERT_EQ(UsbWrite(slot, c.address, data), 0);
        // A chunk that ran past its page would have wrapped onto the page's start.
        EXPECT_EQ(logger->Memory(), expected);
        // The probe, the opening and the closing exchange happen once for a write, not once for a
        // chunk: five chunks make 3 + 1 + 5 + 1 = 10 exchanges.
        EXPECT_EQ(UsbCounts().exchanges, 3 + 1 + c.chunks + 1);
        EXPECT_EQ(adaptor->Mode(), UsbModeTwoByte);
        TearDown();
    }
}

TEST_F(AdaptorLoggerTest, EveryAcknowledgementOfAWriteCounts)
{
    // Write-byte commands of the chunk: 0 the device, 1 and 2 the address, 3 to 6 the data.
    // Whatever byte is refused, the write fails and the adaptor is left in mode 'T'.
    for (const std::size_t refused : {0, 1, 2, 3, 4, 6}) {
        SCOPED_TRACE(refused);
        Serve(32768);
        adaptor->SetFaults({.nakWrite = refused});
        const Bytes data{1, 2, 3, 4};
        EXPECT_EQ(UsbWrite(slot, 0x100, data), UsbErrorWriteAck);
        // Bytes accepted before the refused one may already be stored, so the check asks only that
        // the four do not all match.
        EXPECT_NE(Memory(0x100, 4), data);
        EXPECT_EQ(adaptor->Mode(), UsbModeTwoByte);
        TearDown();
    }
}

TEST_F(AdaptorLoggerTest, AWrongEchoFailsTheExchange)
{
    Serve(32768);
    // The fault stays set for both calls below, so the read and the write each have to notice it.
    adaptor->SetFaults({.wrongEchoAt = 2});
    EXPECT_EQ(UsbReadBlock(slot, 0, UsbMaxReadLength, nullptr), UsbErrorEcho);
    EXPECT_EQ(UsbWrite(slot, 0x100, Bytes{1, 2}), UsbErrorEcho);
    adaptor->SetFaults({});
    // The same slot works again at once: a failed exchange leaves nothing behind that blocks the
    // next.
    EXPECT_EQ(UsbReadBlock(slot, 0, UsbMaxReadLength, nullptr), 0);
}

TEST_F(AdaptorLoggerTest, ProtectedWrites)
{
    Serve(32768);
    const Bytes identity{0x39, 0x30, 0x01, 'C'};
    ASSERT_EQ(UsbWriteProtected(slot, 0, identity), 0);
    // The protected bytes are kept apart from the ordinary memory that Memory returns.
    EXPECT_EQ(Bytes(logger->ProtectedMemory().begin(), logger->ProtectedMemory().begin() + 4), identity);
    // The device byte, the address, then 4 data bytes: 11 + 12 out, 15 + 16 back.
    EXPECT_EQ(UsbCounts().bytesWritten, 1 + 15 + 4 + 4 + 23 + 4);
    EXPECT_EQ(UsbCounts().bytesReceived, 1 + 20 + 5 + 2 + 31 + 5);

    adaptor->SetFaults({.nakWrite = 5});
    // A refused byte has its own code here, different from the UsbErrorWriteAck of an ordinary
    // write.
    EXPECT_EQ(UsbWriteProtected(slot, 4, identity), UsbErrorProtectedAck);

    // 81 bytes fill the command list; one more does not fit and nothing goes out.
    adaptor->SetFaults({});
    EXPECT_EQ(UsbWriteProtected(slot, 0, Bytes(81, 0x11)), 0);
    // The writes above have already counted, so the counters are cleared to show that the refused
    // one sends nothing, not even a probe.
    UsbCounts() = {};
    EXPECT_EQ(UsbWriteProtected(slot, 0, Bytes(82, 0x22)), UsbErrorTooLong);
    EXPECT_EQ(UsbCounts().exchanges, 0);
    // Index 80 is the last byte of the write that fitted. The byte after it is still 0xFF, so that
    // write did not run over and the refused one left no trace.
    EXPECT_EQ(logger->ProtectedMemory()[80], 0x11);
    EXPECT_EQ(logger->ProtectedMemory()[81], 0xFF);
}

TEST_F(AdaptorLoggerTest, PresenceQuery)
{
    Serve(32768);
    EXPECT_EQ(UsbDetectAdaptor(slot), 1);
    EXPECT_EQ(adaptor->TransactionsSeen(), 0u);  // a byte outside any frame
    // The question is a single byte and the answer two, without the probe that reads and writes
    // begin with.
    EXPECT_EQ(UsbCounts().bytesWritten, 1);
    EXPECT_EQ(UsbCounts().bytesReceived, 2);

    PortSlot elsewhere;
    elsewhere.linkType = UsbAdaptorLink;
    elsewhere.comNumber = 199;  // names no device
    EXPECT_EQ(UsbDetectAdaptor(elsewhere), 0);
    EXPECT_EQ(elsewhere.lastErrorText, "") << "a port that does not open leaves no text";
}

// A port this user may not open fails as one that does not open, and its slot says why.
TEST(AdaptorOpenRefusal, APortThisUserMayNotOpenNamesItsDeviceAndTheGroupThatMay)
{
    const platform::RefusedTerminal terminal(true);
    setenv("KALV_COM_MAP", ("COM7=" + terminal.path()).c_str(), 1);
    // Both results and both texts come back joined in one string, so the expectations can be
    // checked outside the call that runs as the refused user.
    const std::string seen = platform::RefusedTerminal::AsRefusedUser([] {
        PortSlot read;
        read.linkType = UsbAdaptorLink;
        read.comNumber = 7;
        PortSlot detected = {};
        detected.linkType = UsbAdaptorLink;
        detected.comNumber = 7;
        const int readResult = UsbReadBlock(read, 0, 37, nullptr);
        const int detectResult = UsbDetectAdaptor(detected);
        return std::to_string(readResult) + " " + read.lastErrorText + " | " + std::to_string(detectResult) + " " +
               detected.lastErrorText;
    });
    // Removed before the checks, so that tests running later do not find COM7 mapped to this
    // terminal.
    unsetenv("KALV_COM_MAP");
    const std::string text = terminal.path() + ": this user may not open it; group " + terminal.group() + " may";
    // The read reports UsbErrorOpen and the presence query a plain 0, but both slots carry the
    // same reason. A number that names no device leaves the text empty instead.
    EXPECT_EQ(seen, std::to_string(UsbErrorOpen) + " " + text + " | 0 " + text);
}

TEST_F(AdaptorLoggerTest, APresenceAnswerOfAnotherDeviceIsNoAdaptor)
{
    // The answer has the right length of two bytes, so only comparing its content can reject it.
    Serve(32768, {.presenceAnswer = {'Y', 'Z'}});
    EXPECT_EQ(UsbDetectAdaptor(slot), 0);
}

TEST_F(AdaptorLoggerTest, ASilentAdaptorIsNotPresent)
{
    // The clock is declared before the scope that installs it, so it is destroyed after the scope
    // has ended.
    SteppingClock clock;
    platform::ScopedClock scoped(clock);
    Serve(32768);
    adaptor->SetFaults({.silent = true});
    EXPECT_EQ(UsbDetectAdaptor(slot), 0);
}

// Time that stands still unless slept on: the read waits on the port, not on this clock, and
// must end all the same.
TEST_F(AdaptorLoggerTest, AReadEndsUnderAClockThatStandsStill)
{
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    Serve(32768);
    adaptor->SetFaults({.silent = true});
    const std::uint8_t sync[] = {0x00};
    std::uint8_t reply[1];
    // One byte is expected and none comes. Calling the transaction directly keeps the probe out of
    // the test.
    EXPECT_EQ(UsbTransaction(slot.comNumber, sync, 1, reply, nullptr), UsbErrorShort);
    EXPECT_EQ(clock.TickCount(), 0u) << "the port's waits pass no time on the program's clock";
}

TEST_F(AdaptorLoggerTest, AnAdaptorThatStopsSendingEndsTheExchangeAtTheIdleLimit)
{
    SteppingClock clock;
    platform::ScopedClock scoped(clock);
    Serve(32768);
    // The probe's replies of 1, 20 and 5 bytes are far below this limit and pass whole, so only
    // the long read is cut short.
    adaptor->SetFaults({.repliesCutTo = 1000});
    // Static, because the handler below captures nothing and can still reach it. It is set to zero
    // separately since a static keeps its value when the test is repeated in one process.
    static int lastGot;
    lastGot = 0;
    const ProgressHandler progress{[](int, int got) { lastGot = got; }, 0};
    EXPECT_EQ(UsbReadBlock(slot, 0, UsbMaxReadLength, &progress), UsbErrorShort);
    // The progress must have reached the last byte that arrived, which shows that the exchange did
    // not give up while data was still coming.
    EXPECT_EQ(lastGot, 27 + 1000);
}

TEST_F(AdaptorLoggerTest, APortThatDoesNotOpenIsReportedWithoutABox)
{
    win::ScriptedHost scripted;
    win::SetHost(&scripted);
    Serve(32768);
    slot.comNumber = 199;
    EXPECT_EQ(UsbReadBlock(slot, 0, 37, nullptr), UsbErrorOpen);
    EXPECT_TRUE(scripted.messageBoxes.empty());
    // The scripted host is a local object, so it has to be taken out before it goes out of scope.
    win::SetHost(nullptr);
}

TEST_F(AdaptorLoggerTest, SafeguardReadTakesThePointerRegionAndTheHeader)
{
    struct Case {
        std::size_t memory;
        int writePointer;
        int firstPage;
    };
    // The region is two pages long and starts at the pointer's page, moved back where it would
    // pass the end. Pointer 32600 lies on page 127, the last of 128, so the region starts at 126;
    // pointer 2000 lies on page 7 of 8 and gives 6. Pointer 100 gives page 0, where region and
    // header are the same bytes.
    const Case cases[] = {{32768, 32600, 126}, {32768, 0x1234, 0x12}, {2048, 2000, 6}, {8192, 100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.memory << " bytes, pointer " << c.writePointer);
        Serve(c.memory);
        // The filler 0xEE marks what the read must leave alone, since the image is compared as a
        // whole.
        Bytes image(c.memory, 0xEE);
        ASSERT_EQ(UsbSafeguardRead(slot, c.writePointer, image, static_cast<int>(c.memory)), 0);
        Bytes expected(c.memory, 0xEE);
        const auto region = static_cast<std::size_t>(c.firstPage) * 256;
        std::ranges::copy(Memory(region, 512), expected.begin() + static_cast<long>(region));
        std::ranges::copy(Memory(0, 512), expected.begin());
        EXPECT_EQ(image, expected);
        EXPECT_EQ(logger->ReadsSeen(), 3);
        TearDown();
    }
}

TEST_F(AdaptorLoggerTest, SafeguardReadTriesThreeTimesWhileThePointerRegionChanges)
{
    struct Case {
        int changingReads;
        int result;
        int readsSeen;
    };
    // Three reads a try: the changes spoil the first try, the first two, or all three.
    const Case cases[] = {{3, 0, 6}, {6, 0, 9}, {9, UsbErrorSafeguard, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changingReads);
        Serve(32768);
        // Address 0x4010 is 16 bytes into the region that pointer 0x4000 selects, so a change
        // there makes the region's reads differ.
        logger->ChangeBetweenReads(0x4010, c.changingReads);
        Bytes image(32768, 0xEE);
        EXPECT_EQ(UsbSafeguardRead(slot, 0x4000, image, 32768), c.result);
        EXPECT_EQ(logger->ReadsSeen(), c.readsSeen);
        // After a steady try the image must hold the memory as it is now, with the changes that
        // spoiled the earlier tries.
        if (c.result == 0)
            EXPECT_EQ(Bytes(image.begin() + 0x4000, image.begin() + 0x4200), Memory(0x4000, 512));
        else
            EXPECT_EQ(image, Bytes(32768, 0xEE));  // nothing taken from an unsteady read
        // This holds for the failed case too: giving up after the third try still leaves the
        // adaptor in mode 'T'.
        EXPECT_EQ(adaptor->Mode(), UsbModeTwoByte);
        TearDown();
    }
}

}  // namespace
