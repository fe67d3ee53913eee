/*
 * Checks built images byte by byte against offsets worked out by hand, for both layouts, a wrapped
 * and an unwrapped ring and a memory that is too small, then the sizes the simulator accepts.
 */
#include "devices/logger_image.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "devices/logger_sim.h"

namespace {

using devices::BuildLoggerImage;
using devices::LoggerImageFields;

int Word(const std::vector<std::uint8_t>& image, std::size_t offset)
{
    return image[offset] | image[offset + 1] << 8;
}

TEST(LoggerImage, CommentsStartAtTheLayoutsBaseAndTheRingAfterThem)
{
    // Versions 40 and 59 are the ends of the new layout, 39 and 60 their neighbours outside it: 36
    // + 4 = 40 against 54 + 4 = 58.
    struct Case {
        std::uint8_t version;
        std::size_t dataStart;
    };
    // Four empty lines are four carriage returns.
    for (const Case c : {Case{39, 40}, Case{40, 58}, Case{59, 58}, Case{60, 40}}) {
        // Widened to int because a uint8_t would be streamed as a character.
        SCOPED_TRACE(int{c.version});
        LoggerImageFields fields;
        fields.firmwareVersion = c.version;
        fields.scaleConstants = {1, 2, 3, 4, 5};
        fields.alarmBlock.fill(0xA1);
        const auto image = BuildLoggerImage(fields);
        EXPECT_EQ(image[19], c.dataStart);
        EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + static_cast<long>(c.dataStart) - 4, image.begin() + static_cast<long>(c.dataStart)),
                  std::vector<std::uint8_t>(4, '\r'));
        EXPECT_EQ(image[35], 4);
        // The old layout's comment text begins on the flags byte; the new one keeps it.
        EXPECT_EQ(image[36], c.dataStart == 40 ? '\r' : 5);
        EXPECT_EQ(image[37], c.dataStart == 40 ? '\r' : 0xA1);
        EXPECT_EQ(Word(image, 9), static_cast<int>(c.dataStart));
        EXPECT_EQ(image[c.dataStart], 0xFF);
    }
}

TEST(LoggerImage, SamplesBeyondTheRingWrapOverTheOldest)
{
    LoggerImageFields fields;
    fields.memorySize = 2048;
    fields.typeLetter = 'B';
    fields.comments = {"A", "B", "C", "D"};  // data start 44, a ring of 2004 bytes
    // Six more than the ring holds, so samples 2004 to 2009 replace samples 0 to 5.
    for (int i = 0; i < 2010; ++i)
        fields.samples.push_back(static_cast<std::uint8_t>(i));
    const auto image = BuildLoggerImage(fields);
    EXPECT_EQ(image.size(), 2048u);
    EXPECT_EQ(image[4], 1);                        // wrapped
    EXPECT_EQ(Word(image, 9), 44 + 6);             // the next byte to write
    EXPECT_EQ(Word(image, 11), 2010);              // log count
    EXPECT_EQ(image[44], static_cast<std::uint8_t>(2004));  // sample 2004 over sample 0
    EXPECT_EQ(image[50], 6);                       // the oldest left
    EXPECT_EQ(image[2047], static_cast<std::uint8_t>(2003));

    // Ten samples leave the pointer at 44 + 10 = 54, on a byte still unwritten.
    fields.samples.resize(10);
    const auto unwrapped = BuildLoggerImage(fields);
    EXPECT_EQ(unwrapped[4], 0);
    EXPECT_EQ(Word(unwrapped, 9), 54);
    EXPECT_EQ(unwrapped[54], 0xFF);
}

TEST(LoggerImage, AMemoryTooSmallForItsHeaderIsRefused)
{
    LoggerImageFields fields;
    // Version 39 with four empty comments puts the data start at 40, which leaves no ring; 41
    // bytes would be the least accepted.
    fields.memorySize = 40;
    EXPECT_THROW(BuildLoggerImage(fields), std::invalid_argument);
}

TEST(LoggerSim, SizesAndTheProtectedMemory)
{
    EXPECT_THROW(sim::LoggerSim(4096), std::invalid_argument);
    EXPECT_TRUE(sim::LoggerSim(2048).ProtectedMemory().empty());
    EXPECT_EQ(sim::LoggerSim(8192).ProtectedMemory().size(), 256u);
    // The last address of 8192 bytes is 8191, so 8192 is the first out of range.
    EXPECT_THROW(sim::LoggerSim(8192).ChangeBetweenReads(8192, 1), std::invalid_argument);
}

}  // namespace
