/*
 * Checks how the I2C bridges turn a Write or Read into one adaptor transaction and how they judge
 * the replies. A FakeAdaptor records each command list and answers as a healthy bus, until a test
 * alters single replies through tamper or drops them through failing. Both address transactions by
 * position, so the order of calls on one adaptor matters. The last test covers who destroys a
 * bridge.
 */
#include "i2c_bridge.h"

#include <gtest/gtest.h>

#include "collector_bridge.h"
#include "fake_adaptor.h"
#include "safeguard_bridge.h"

namespace ZKEL {
namespace {

TEST(USBI2CBridge, WriteSendsOneTransactionWithTheBridgesMode)
{
    FakeAdaptor adaptor;
    USBCollectorBridge collector(&adaptor);
    USBI2CSafeguardBridge safeguard(&adaptor);
    const unsigned char noAlarm[] = {0x08, 0x00};

    EXPECT_TRUE(collector.Write(0xA2, noAlarm, 2));
    // A length of 0 still sends start, address and stop, so the data pointer is not needed for any
    // byte.
    EXPECT_TRUE(safeguard.Write(0xA0, noAlarm, 0));
    ASSERT_EQ(adaptor.transactions.size(), 2u);
    EXPECT_EQ(adaptor.transactions[0].commands,
              (Bytes{0x03, 0x00, 0x09, 0x0A, 0xA2, 0x0A, 0x08, 0x0A, 0x00, 0x08}));
    EXPECT_FALSE(adaptor.transactions[0].keepOpen);
    EXPECT_EQ(adaptor.transactions[1].commands, (Bytes{0x03, 0x54, 0x09, 0x0A, 0xA0, 0x08}));
}

TEST(USBI2CBridge, WriteFailsOnAnyBadReply)
{
    // Replies of a two-byte write: mode, start, three acknowledgements, stop.
    struct Case {
        const char* what;
        int index;
        unsigned char value;
    };
    // The index counts replies from 0. 0xFE differs from the healthy 0xFF in its lowest bit alone
    // and already counts as a refusal.
    const Case cases[] = {
        {"second data byte not acknowledged", 4, 0x00},
        {"address not acknowledged", 2, 0xFE},
        {"start not answered", 1, 0x00},
        {"stop not answered", 5, 0xFF},
    };
    for (const Case& c : cases) {
        FakeAdaptor adaptor;
        USBCollectorBridge bridge(&adaptor);
        adaptor.tamper = [&](size_t, Bytes& replies) { replies[c.index] = c.value; };
        const unsigned char data[] = {0x0F, 0x90};
        EXPECT_FALSE(bridge.Write(0xA2, data, 2)) << c.what;
    }
    FakeAdaptor adaptor;
    USBCollectorBridge bridge(&adaptor);
    adaptor.tamper = [](size_t, Bytes& replies) { replies[0] = 0x77; };
    const unsigned char data[] = {0x0F, 0x90};
    EXPECT_TRUE(bridge.Write(0xA2, data, 2)) << "the mode reply is not examined";
    // Index 1 is the next Write, since the one above was transaction 0 on this adaptor.
    adaptor.failing = {1};
    EXPECT_FALSE(bridge.Write(0xA2, data, 2)) << "failed transaction";
}

TEST(USBI2CBridge, ReadsOneTo256Bytes)
{
    FakeAdaptor adaptor;
    USBCollectorBridge bridge(&adaptor);
    adaptor.nextReadByte = 0x42;
    unsigned char one = 0;
    EXPECT_TRUE(bridge.Read(0xB0, &one, 1));
    EXPECT_EQ(one, 0x42);
    EXPECT_EQ(adaptor.transactions[0].commands, (Bytes{0x03, 0x00, 0x09, 0x0A, 0xB1, 0x0C, 0x08}));

    Bytes block(256);
    adaptor.nextReadByte = 0;
    EXPECT_TRUE(bridge.Read(0xB0, block.data(), 256));
    // Address 0xB0 goes out as 0xB1, with the read bit set. 0x0D 0xFF reads 255 bytes and 0x0C the
    // last one; as the count is a single byte, 255 + 1 = 256 is the most this form can read.
    EXPECT_EQ(adaptor.transactions[1].commands, (Bytes{0x03, 0x00, 0x09, 0x0A, 0xB1, 0x0D, 0xFF, 0x0C, 0x08}));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(block[i], static_cast<unsigned char>(i));
}

TEST(USBI2CBridge, ReadLengthsOutsideOneTo256AreRefusedWithoutTraffic)
{
    FakeAdaptor adaptor;
    USBCollectorBridge bridge(&adaptor);
    // Longer than either refused length and filled with a pattern, so a stray write would land
    // inside the buffer and show.
    Bytes data(300, 0xAA);
    EXPECT_FALSE(bridge.Read(0xB0, data.data(), 0));
    EXPECT_FALSE(bridge.Read(0xB0, data.data(), 257));
    EXPECT_TRUE(adaptor.transactions.empty());
    EXPECT_EQ(data, Bytes(300, 0xAA));
}

TEST(USBI2CBridge, ReadWithoutAcknowledgementStillHandsOverTheBytes)
{
    FakeAdaptor adaptor;
    USBCollectorBridge bridge(&adaptor);
    adaptor.nextReadByte = 0x33;
    // Reply 2 is the address acknowledgement, after mode and start; the data bytes follow it.
    adaptor.tamper = [](size_t, Bytes& replies) { replies[2] = 0x00; };
    unsigned char data[2] = {};
    EXPECT_FALSE(bridge.Read(0xB0, data, 2));
    EXPECT_EQ(data[0], 0x33);
    EXPECT_EQ(data[1], 0x34);

    adaptor.tamper = nullptr;
    // The buffer still holds 0x33 and 0x34 from the first read, so the zeros below prove that it
    // was overwritten.
    adaptor.failing = {1};
    EXPECT_FALSE(bridge.Read(0xB0, data, 2));
    EXPECT_EQ(data[0], 0) << "zeros after a failed transaction";
    EXPECT_EQ(data[1], 0);
}

// A bridge whose destruction can be seen.
class CountingBridge : public I2CBridge {
public:
    explicit CountingBridge(int* destroyed) : destroyed_(destroyed) {}
    ~CountingBridge() override { ++*destroyed_; }
    bool Write(unsigned char, const unsigned char*, unsigned) override { return true; }
    bool Read(unsigned char, unsigned char*, unsigned) override { return true; }

private:
    int* destroyed_;
};

TEST(I2CSlave, DestroysItsBridgeOnlyWhenItOwnsIt)
{
    int destroyed = 0;
    auto* bridge = new CountingBridge(&destroyed);
    {
        PCF8593 clock(bridge, 0xA2, false);
    }
    EXPECT_EQ(destroyed, 0);
    unsigned char byte = 0;
    // The bridge must still be usable after the slave that did not own it has gone.
    EXPECT_TRUE(bridge->Write(0xA2, &byte, 1));
    {
        // Ownership passes here: the bridge is deleted with owner and must not be touched
        // afterwards.
        I2CSlave owner(bridge, 0xB0, true);
    }
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace ZKEL
