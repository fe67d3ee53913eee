#include "devices/logger_firmware.h"

#include <gtest/gtest.h>

#include "devices/logger_image.h"

namespace {

int Word(const std::vector<std::uint8_t>& m, std::size_t offset)
{
    return m[offset] | m[offset + 1] << 8;
}

// A 2048-byte 'B' logger, stopped, with its firmware on a clock the test moves.
class FirmwareTest : public ::testing::Test {
protected:
    FirmwareTest() : memory(devices::BuildLoggerImage(Fields())), firmware(memory, Time()) {}

    static devices::LoggerImageFields Fields()
    {
        devices::LoggerImageFields f;
        f.memorySize = 2048;
        f.typeLetter = 'B';
        f.firmwareVersion = 30;
        f.samples = {1, 2, 3, 4};
        return f;
    }
    sim::LoggerTime Time()
    {
        sim::LoggerTime time;
        time.wallSeconds = [this] { return now; };
        return time;
    }

    // The PC writes a command, then leaves the bus alone long enough for the logger to read it.
    void Command(std::uint8_t value, unsigned delayCount = 0)
    {
        memory[13] = static_cast<std::uint8_t>(delayCount);
        memory[2] = value;
        firmware.Stored(2);
        After(0.5);
    }
    void After(double seconds)
    {
        now += seconds;
        firmware.CatchUp();
    }

    double now = 0;
    std::vector<std::uint8_t> memory;
    sim::LoggerFirmware firmware;
};

TEST_F(FirmwareTest, AStartWithoutASetUpIsNoStart)
{
    Command(0x10);
    After(10);
    EXPECT_EQ(memory[15], 0x23);
    EXPECT_EQ(Word(memory, 11), 4);
}

TEST_F(FirmwareTest, AFullRingStopsTheLoggerOutsideWrapMode)
{
    const int ring = 2048 - memory[19];
    Command(1);
    Command(0x10);  // every second
    After(ring);    // more seconds than two-byte samples fit
    EXPECT_EQ(memory[15] & 0x03, 0x03);
    EXPECT_EQ(Word(memory, 11), ring / 2);
    EXPECT_EQ(Word(memory, 9), memory[19] + ring / 2 * 2);
    EXPECT_EQ(memory[4], 0);
}

TEST_F(FirmwareTest, InWrapModeTheRingWrapsAndLoggingGoesOn)
{
    const int ring = 2048 - memory[19];
    Command(1);
    Command(0x18);  // every second, wrap mode
    After(ring / 2 + 10);
    EXPECT_EQ(memory[15] & 0x03, 0);
    EXPECT_EQ(memory[4], 1);
    EXPECT_EQ(Word(memory, 9), memory[19] + (ring / 2 + 11) * 2 - ring);
}

TEST_F(FirmwareTest, ADelayedStartLogsOnceTheDelayHasRunDown)
{
    Command(1);
    Command(0x14, 2);  // every second, after 2 x 10 s
    After(18);
    EXPECT_EQ(memory[15], 0x14);
    EXPECT_EQ(Word(memory, 11), 0);
    After(2);
    EXPECT_EQ(memory[15], 0x10);
    EXPECT_EQ(Word(memory, 11), 1);
    EXPECT_EQ(Word(memory, 13), 0) << "the seconds since that sample";
}

}  // namespace
