/*
 * Checks the byte lists that the bridge hands to an adaptor for controller commands and flash
 * reads, and what it makes of the replies. A fake adaptor stands in for the port: it keeps each
 * transaction's commands, and a test can have it alter replies or fail transactions by index. The
 * tests compare command lists byte for byte, then look at the data, the progress calls and the
 * returned result.
 */
#include "collector_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "adaptor_reader.h"
#include "fake_adaptor.h"

namespace ZKEL {
namespace {

// Keeps the byte offsets as reported, before any conversion into records.
class ProgressLog : public CollectorBridge::ReadFlashCallback {
public:
    std::vector<unsigned> calls;
    void Progress(unsigned bytesDone) override { calls.push_back(bytesDone); }
};

TEST(CollectorBridge, SendCommandFramesTheEraseCommand)
{
    FakeAdaptor adaptor;
    USBCollectorBridge bridge(&adaptor);
    const unsigned char erase[] = {0x50, 0x00, 0x00, 0x00};
    EXPECT_TRUE(bridge.SendCommand(0xB0, erase, 4));
    ASSERT_EQ(adaptor.transactions.size(), 1u);
    // Each byte meant for the controller travels behind a 0x0A: 0xB0, 0x03, the length 4 and the
    // four command bytes. This puts the length at index 8, where the test of the length limits
    // looks for it.
    const Bytes& sent = adaptor.transactions[0].commands;
    EXPECT_EQ(sent, (Bytes{0x03, 0x00, 0x09, 0x0A, 0xB0, 0x0A, 0x03, 0x0A, 0x04, 0x0A, 0x50, 0x0A, 0x00, 0x0A, 0x00,
                           0x0A, 0x00, 0x08, 0x01, 0x21, 0x01, 0x07, 0xDF, 0x07, 0xCF, 0x0D, 0x04, 0x08, 0x01, 0x21,
                           0x00}));
    EXPECT_EQ(adaptor.Replies(sent).size(), 19u);
}

TEST(CollectorBridge, SendCommandReportsAFailedTransactionButNoAcknowledgement)
{
    FakeAdaptor adaptor;
    USBCollectorBridge bridge(&adaptor);
    const unsigned char erase[] = {0x50, 0x00, 0x00, 0x00};
    // Replaces the contents but keeps the number of replies, so the transaction itself still
    // succeeds.
    adaptor.tamper = [](size_t, Bytes& replies) { std::fill(replies.begin(), replies.end(), 0x00); };
    EXPECT_TRUE(bridge.SendCommand(0xB0, erase, 4)) << "acknowledgements stay unexamined";
    // Indices count from zero over the adaptor's life: the send above was 0, the next one is 1.
    adaptor.failing = {1};
    EXPECT_FALSE(bridge.SendCommand(0xB0, erase, 4));
}

TEST(CollectorBridge, SendCommandRefusesLengthsThatDoNotFitItsLengthByte)
{
    FakeAdaptor adaptor;
    USBCollectorBridge bridge(&adaptor);
    const Bytes command(256, 0x50);
    EXPECT_FALSE(bridge.SendCommand(0xB0, command.data(), 0));
    EXPECT_FALSE(bridge.SendCommand(0xB0, command.data(), 256));
    EXPECT_TRUE(adaptor.transactions.empty());
    // The largest length one byte can hold; 256 would wrap round to 0.
    EXPECT_TRUE(bridge.SendCommand(0xB0, command.data(), 255));
    EXPECT_EQ(adaptor.transactions[0].commands[8], 0xFF);
}

TEST(CollectorBridge, FlashAddressesSplitPageAndByte)
{
    // A page has 264 bytes, but its number is shifted by 9 bits as if it had 512. Address 263 is
    // byte 0x107 of page 0, 264 is page 1 and gives 0x200, and 33792 is page 128 and gives
    // 0x10000.
    const std::pair<unsigned, std::array<unsigned char, 3>> cases[] = {
        {0, {0x00, 0x00, 0x00}},
        {263, {0x00, 0x01, 0x07}},
        {264, {0x00, 0x02, 0x00}},
        {33792, {0x01, 0x00, 0x00}},
        {0x107EF6, {0x1F, 0xFD, 0x06}},  // the serial number: the last two bytes of page 4094
    };
    for (const auto& [address, bytes] : cases)
        EXPECT_EQ(USBCollectorBridge::FlashAddress(address), bytes) << address;
}

// The command list of one flash chunk of n bytes at address a, as the controller expects it.
Bytes Chunk(unsigned a, Bytes dataRead)
{
    const auto address = USBCollectorBridge::FlashAddress(a);
    Bytes chunk{0x03, 0x00, 0x09, 0x0A, 0xB0, 0x0A, 0x02, 0x0A, 0x04, 0x0A, 0xE8, 0x0A, address[0], 0x0A, address[1],
                0x0A, address[2], 0x08, 0x01, 0x21, 0x01, 0x07, 0xDF, 0x07, 0xCF, 0x0D, 0x04, 0x03, 0x80, 0x0D, 0x04};
    std::ranges::copy(dataRead, std::back_inserter(chunk));
    chunk.insert(chunk.end(), {0x08, 0x01, 0x21, 0x00, 0x03, 0x00});
    return chunk;
}

TEST(CollectorBridge, FlashReadChunksKeepThePortOpenBetweenThem)
{
    FakeAdaptor adaptor;
    USBCollectorBridge bridge(&adaptor);
    ProgressLog progress;
    // One byte more than a full chunk, which forces a second transaction for a single byte.
    Bytes data(3841);
    EXPECT_TRUE(bridge.ReadFlash(0xB0, data.data(), 3841, 15, &progress));
    ASSERT_EQ(adaptor.transactions.size(), 2u);
    EXPECT_EQ(adaptor.transactions[0].commands, Chunk(15, {0x0F, 15}));
    EXPECT_TRUE(adaptor.transactions[0].keepOpen);
    EXPECT_EQ(adaptor.transactions[1].commands, Chunk(15 + 3840, {0x0D, 1}));
    EXPECT_FALSE(adaptor.transactions[1].keepOpen);
    EXPECT_EQ(progress.calls, (std::vector<unsigned>{0, 3840}));

    // The data are what followed the controller's eight bytes of its own, chunk by chunk.
    EXPECT_EQ(data[0], 8);
    // The fake's data are a running count cut to eight bits. The first chunk uses up 8 + 3840 of
    // it and the second drops 8 more, so data[3840] is 3856, or 16 after the cut.
    EXPECT_EQ(data[3839], static_cast<unsigned char>(8 + 3839));
    EXPECT_EQ(data[3840], static_cast<unsigned char>(8 + 3840 + 8));
}

TEST(CollectorBridge, FlashChunkReadsBytesOrWholePages)
{
    // Up to 255 bytes are read by count with 0x0D, longer chunks as pages of 256 with 0x0F. So 300
    // bytes are fetched as two pages, 512 bytes, of which only the first 300 may reach the buffer.
    const std::pair<unsigned, Bytes> cases[] = {
        {1, {0x0D, 1}}, {255, {0x0D, 255}}, {256, {0x0F, 1}}, {300, {0x0F, 2}}, {3840, {0x0F, 15}},
    };
    for (const auto& [length, read] : cases) {
        FakeAdaptor adaptor;
        USBCollectorBridge bridge(&adaptor);
        ProgressLog progress;
        Bytes data(length);
        EXPECT_TRUE(bridge.ReadFlash(0xB0, data.data(), length, 0, &progress));
        ASSERT_EQ(adaptor.transactions.size(), 1u) << length;
        EXPECT_EQ(adaptor.transactions[0].commands, Chunk(0, read)) << length;
        EXPECT_FALSE(adaptor.transactions[0].keepOpen);
        EXPECT_EQ(progress.calls, std::vector<unsigned>{0});
        EXPECT_EQ(data.back(), static_cast<unsigned char>(8 + length - 1));
    }
}

TEST(CollectorBridge, EmptyFlashReadMakesNoTransaction)
{
    FakeAdaptor adaptor;
    USBCollectorBridge bridge(&adaptor);
    ProgressLog progress;
    // With a length of zero the null buffer is not touched, and there is no progress call either.
    EXPECT_TRUE(bridge.ReadFlash(0xB0, nullptr, 0, 15, &progress));
    EXPECT_TRUE(adaptor.transactions.empty());
    EXPECT_TRUE(progress.calls.empty());
}

TEST(CollectorBridge, ABadChunkFailsTheReadButTheRestIsStillRead)
{
    FakeAdaptor adaptor;
    USBCollectorBridge bridge(&adaptor);
    // Replies of a chunk: mode, start, then the seven acknowledgements; 0xE8 is the fourth.
    adaptor.tamper = [](size_t index, Bytes& replies) {
        if (index == 0)
            replies[2 + 3] = 0x00;
    };
    Bytes data(3840 * 2 + 10);
    EXPECT_FALSE(bridge.ReadFlash(0xB0, data.data(), static_cast<unsigned>(data.size()), 0, nullptr));
    EXPECT_EQ(adaptor.transactions.size(), 3u);
    EXPECT_EQ(data[0], 8) << "the bytes received are kept when only an acknowledgement was missing";

    FakeAdaptor silent;
    USBCollectorBridge silentBridge(&silent);
    silent.failing = {1};
    // Filled with a value other than zero, so that zeros written for the failed chunk can be told
    // from bytes left alone.
    std::fill(data.begin(), data.end(), 0xAA);
    EXPECT_FALSE(silentBridge.ReadFlash(0xB0, data.data(), static_cast<unsigned>(data.size()), 0, nullptr));
    EXPECT_EQ(silent.transactions.size(), 3u);
    EXPECT_EQ(data[3840], 0) << "a failed chunk's place holds zeros";
    EXPECT_EQ(data[2 * 3840 - 1], 0);
    EXPECT_NE(data[2 * 3840], 0xAA) << "the chunk after it is read";
}

TEST(CollectorBridge, DownloadProgressCountsWholeRecords)
{
    // Three records and the base year: 8488 bytes in chunks at 0, 3840 and 7680.
    static std::vector<int> counts;
    counts.clear();
    KalveroRDownloadCallback callback([](int count) { counts.push_back(count); });
    FakeAdaptor adaptor;
    USBCollectorBridge bridge(&adaptor);
    Bytes data(8488);
    EXPECT_TRUE(bridge.ReadFlash(0xB0, data.data(), 8488, 15, &callback));
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace ZKEL
