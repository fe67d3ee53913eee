#include "devices/memory_device.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

#include "devices/i2c_bus.h"

namespace {

using sim::I2CBus;
using sim::MemoryDevice;
using sim::MemoryLayout;

// A bus with one memory whose bytes hold their own address's low byte, plus the block number
// in the high nibble so that blocks are told apart.
struct MemoryOnBus {
    explicit MemoryOnBus(const MemoryLayout& layout) : memory(layout)
    {
        for (std::size_t i = 0; i < memory.Bytes().size(); ++i)
            memory.Bytes()[i] = static_cast<std::uint8_t>(i + (i >> 8) * 0x10);
        bus.Attach(memory);
    }
    // A random read as the programs do it: set the address in a write, then repeated start.
    std::vector<std::uint8_t> ReadAt(std::initializer_list<std::uint8_t> addressing, std::size_t count)
    {
        bus.Start();
        for (std::uint8_t byte : addressing)
            EXPECT_TRUE(bus.Write(byte));
        bus.Start();
        EXPECT_TRUE(bus.Write(*addressing.begin() | 1));
        std::vector<std::uint8_t> data;
        for (std::size_t i = 0; i < count; ++i)
            data.push_back(bus.Read(i + 1 < count));
        bus.Stop();
        return data;
    }
    MemoryDevice memory;
    I2CBus bus;
};

TEST(I2CBus, AcknowledgesOnlyAnAttachedAddress)
{
    MemoryOnBus m({.address = 0xA0, .size = 256, .addressBytes = 1});
    m.bus.Start();
    EXPECT_FALSE(m.bus.Write(0xA4));  // nobody there
    EXPECT_FALSE(m.bus.Write(0x00));  // data after a refused address goes nowhere
    EXPECT_EQ(m.bus.Read(true), 0xFF);
    m.bus.Stop();
    EXPECT_FALSE(m.bus.Write(0xA0));  // no start: nobody listens for an address
    m.bus.Start();
    m.bus.Refuse();                   // the address is refused: the memory is not selected
    EXPECT_FALSE(m.bus.Write(0x00));
    EXPECT_FALSE(m.bus.Write(0x55));
    m.bus.Stop();
    EXPECT_EQ(m.memory.Bytes()[0], 0x00);
    EXPECT_EQ(m.ReadAt({0xA0, 0x10}, 1), (std::vector<std::uint8_t>{0x10}));
}

TEST(MemoryDevice, RandomReadRunsOnAcrossPagesAndWrapsAtTheEnd)
{
    MemoryOnBus m({.address = 0xA0, .size = 1024, .addressBytes = 2});
    EXPECT_EQ(m.ReadAt({0xA0, 0x00, 0xFE}, 4), (std::vector<std::uint8_t>{0xFE, 0xFF, 0x10, 0x11}));
    // A read without setting the address goes on where the last one stopped.
    m.bus.Start();
    ASSERT_TRUE(m.bus.Write(0xA1));
    EXPECT_EQ(m.bus.Read(false), 0x12);
    m.bus.Stop();
    // The top address wraps to 0; address bits above the size are ignored.
    EXPECT_EQ(m.ReadAt({0xA0, 0x07, 0xFF}, 2), (std::vector<std::uint8_t>{0x2F, 0x00}));
}

TEST(MemoryDevice, OneByteAddressingTakesTheBlockFromTheDeviceByte)
{
    MemoryOnBus m({.address = 0xA0, .size = 2048, .addressBytes = 1, .writePage = 16});
    // Address 0x5A3: device byte 0xAA, address byte 0xA3.
    EXPECT_EQ(m.ReadAt({0xAA, 0xA3}, 1), (std::vector<std::uint8_t>{0xF3}));
    m.bus.Start();
    EXPECT_TRUE(m.bus.Write(0xA8));   // block 4 exists in 2048 bytes
    m.bus.Stop();

    MemoryOnBus small({.address = 0xA0, .size = 256, .addressBytes = 1});
    small.bus.Start();
    EXPECT_FALSE(small.bus.Write(0xA8));  // a one-block memory answers only its own address
}

TEST(MemoryDevice, PageWriteWrapsWithinItsPage)
{
    MemoryOnBus m({.address = 0xA0, .size = 4096, .addressBytes = 2, .writePage = 32});
    m.bus.Start();
    for (std::uint8_t byte : {0xA0, 0x00, 0x1E, 0x01, 0x02, 0x03, 0x04})
        EXPECT_TRUE(m.bus.Write(byte));
    m.bus.Stop();
    EXPECT_EQ(m.memory.Bytes()[0x1E], 0x01);
    EXPECT_EQ(m.memory.Bytes()[0x1F], 0x02);
    EXPECT_EQ(m.memory.Bytes()[0x00], 0x03);  // wrapped, not into 0x20
    EXPECT_EQ(m.memory.Bytes()[0x01], 0x04);
    EXPECT_EQ(m.memory.Bytes()[0x20], 0x20);
}

TEST(MemoryDevice, RejectsLayoutsNoMemoryHas)
{
    const MemoryLayout bad[] = {
        {.size = 0},
        {.writePage = 0},
        {.address = 0xA1},
        {.size = 100000},
        {.addressBytes = 3},
        {.size = 4096, .addressBytes = 1},   // more than 8 blocks
        {.size = 768, .addressBytes = 1},    // 3 blocks
        {.address = 0xA2, .size = 512, .addressBytes = 1},  // block bit set in the address
    };
    for (const MemoryLayout& layout : bad)
        EXPECT_THROW(MemoryDevice{layout}, std::invalid_argument) << layout.size << " " << layout.addressBytes;
    EXPECT_NO_THROW(MemoryDevice({.address = 0xA2, .size = 256, .addressBytes = 1}));
}

}  // namespace
