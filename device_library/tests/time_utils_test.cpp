/*
 * Checks the BCD conversions, the decoding of six-byte logger timestamps, the rounding to two
 * decimals and the version text. The tests are independent of each other and need no device or
 * file.
 */
#include "time_utils.h"

#include <cmath>
#include <gtest/gtest.h>

#include "libkalv.h"

namespace {

TEST(Bcd, ConvertsBothWays)
{
    EXPECT_EQ(ZKEL::Int2Bcd(0), 0x00);
    EXPECT_EQ(ZKEL::Int2Bcd(59), 0x59);
    EXPECT_EQ(ZKEL::Int2Bcd(90), 0x90);
    EXPECT_EQ(ZKEL::Bcd2Int(0x59), 59);
    // The low digit is not checked: 9 * 10 + 10 = 100.
    EXPECT_EQ(ZKEL::Bcd2Int(0x9A), 100);
}

TEST(Timestamp, YearIsFirstFromBaseYearWithTheChipsRemainder)
{
    struct Case {
        unsigned char yearBits;
        int year;
    };
    // Two bits give only the year modulo 4, so base 12 with remainder 2 means 2014. Month byte
    // 0x68 must read as 8, without its upper bits.
    for (const Case c : {Case{2, 2014}, Case{0, 2012}, Case{1, 2013}, Case{3, 2015}}) {
        // The hours byte carries the chip's format flags in bits 6 and 7; they are ignored.
        const unsigned char stamp[6] = {0x30, 0x45, 0xD3, static_cast<unsigned char>(c.yearBits << 6 | 0x15),
                                        0x68, 12};
        int y, mo, d, h, mi, s;
        ZKELDecodeKalveroRTimestamp(&y, &mo, &d, &h, &mi, &s, stamp);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(mo, 8);
        EXPECT_EQ(d, 15);
        EXPECT_EQ(h, 13);
        EXPECT_EQ(mi, 45);
        EXPECT_EQ(s, 30);
    }
}

TEST(RoundTo2Decimals, RoundsHalvesAwayFromZeroWithoutMinusZero)
{
    struct Case {
        float in;
        float out;
    };
    for (const Case c : {Case{0.125f, 0.13f}, Case{-0.125f, -0.13f}, Case{2.349f, 2.35f}, Case{2.341f, 2.34f},
                         Case{12.999f, 13.0f}, Case{1.005f, 1.0f}}) {
        EXPECT_FLOAT_EQ(ZKEL::RoundTo2Decimals(c.in), c.out) << c.in;
    }
    for (const float zero : {0.0f, -0.0f, -0.004f}) {
        // Minus zero compares equal to zero, so only signbit can tell them apart.
        const float r = ZKEL::RoundTo2Decimals(zero);
        EXPECT_EQ(r, 0.0f);
        EXPECT_FALSE(std::signbit(r)) << zero;
    }
}

TEST(Version, IsTheSameStaticText)
{
    EXPECT_STREQ(ZKELVersionString(), "libkalv 0.7");
    // This compares the pointers, not the text.
    EXPECT_EQ(ZKELVersionString(), ZKELVersionString());
}

}  // namespace
