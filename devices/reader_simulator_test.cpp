/*
 * Exercises the simulated clock through the byte traffic a bus master produces. ClockBus sends a
 * register address followed by data, and reads by writing the address alone before selecting the
 * chip for reading. The tests compare these bytes with the decoded wall time, start the clock, and
 * count refused selections.
 */
#include "devices/reader_simulator.h"

#include <gtest/gtest.h>

#include <ctime>

namespace sim {
namespace {

// Drives the clock as a bus master would: a start, the address, then bytes.
struct ClockBus {
    ClockPCF8593 clock;

    void Write(std::vector<std::uint8_t> bytes)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(clock.Select(0xA2));
        for (std::uint8_t b : bytes)
            ASSERT_TRUE(clock.Write(b));
    }
    std::vector<std::uint8_t> Read(std::uint8_t from, int count)
    {
        Write({from});
        EXPECT_TRUE(clock.Select(0xA3));
        std::vector<std::uint8_t> bytes;
        // The flag is true for each byte but the last, as an I2C master acknowledges while it
        // wants more.
        for (int i = 0; i < count; ++i)
            bytes.push_back(clock.Read(i + 1 < count));
        return bytes;
    }
};

TEST(ClockPCF8593, StoppedClockShowsTheTimeWrittenThroughTheAutoIncrementingPointer)
{
    ClockBus bus;
    // Stopped; 13:45:30 on Friday 2014-08-15 (year bits 2), 24-hour form.
    bus.Write({0x00, 0x80, 0x00, 0x30, 0x45, 0x13, 0x80 | 0x15, 5 << 5 | 0x08});
    EXPECT_FALSE(bus.clock.Running());
    EXPECT_EQ(bus.Read(0x02, 5), (std::vector<std::uint8_t>{0x30, 0x45, 0x13, 0x80 | 0x15, 5 << 5 | 0x08}));
    const std::tm shown = bus.clock.WallTime();
    EXPECT_EQ(shown.tm_hour, 13);
    EXPECT_EQ(shown.tm_mon, 7);
    // The chip keeps two year bits, so the year is compared modulo 4: 2014 % 4 is 2.
    EXPECT_EQ((shown.tm_year + 1900) % 4, 2);

    // 12-hour form: 1 PM is 0x80 | PM 0x40 | 0x01, and reads back the same way.
    bus.Write({0x04, 0x80 | 0x40 | 0x01});
    EXPECT_EQ(bus.clock.WallTime().tm_hour, 13);
    EXPECT_EQ(bus.Read(0x04, 1), std::vector<std::uint8_t>{0xC1});
    bus.Write({0x04, 0x80 | 0x12});  // 12 AM is midnight
    EXPECT_EQ(bus.clock.WallTime().tm_hour, 0);
}

TEST(ClockPCF8593, RunsFromTheTimeItWasGivenOnceStarted)
{
    ClockBus bus;
    bus.Write({0x00, 0x80, 0x00, 0x00, 0x00, 0x00});
    bus.Write({0x00, 0x00});
    EXPECT_TRUE(bus.clock.Running());
    const std::tm shown = bus.clock.WallTime();
    EXPECT_EQ(shown.tm_hour, 0);
    // Leaves up to two seconds for the clock to advance before the check.
    EXPECT_LE(shown.tm_sec + 60 * shown.tm_min, 2);
}

TEST(ClockPCF8593, RefusesAsManySelectionsAsAsked)
{
    ClockPCF8593 clock;
    clock.RefuseSelections(2);
    EXPECT_FALSE(clock.Select(0xA2));
    EXPECT_FALSE(clock.Select(0xA2));
    EXPECT_TRUE(clock.Select(0xA2));
    // Refused selections count too: 2 refused and 1 accepted make 3.
    EXPECT_EQ(clock.WriteSelections(), 3);
    EXPECT_FALSE(clock.Select(0xB0)) << "another device's address";
}

}  // namespace
}  // namespace sim
