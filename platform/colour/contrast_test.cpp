#include "platform/colour/contrast.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST(Contrast, RatiosAsTheGuidelinesGiveThem) {
    const struct {
        Rgb a, b;
        double ratio;
    } cases[] = {
        {kBlack, kWhite, 21.0},
        {kWhite, kBlack, 21.0},                      // whichever is the lighter
        {Rgb{255, 0, 0}, kWhite, 4.0},               // pure red on white: too faint for text
        {Rgb{0, 0, 255}, kWhite, 8.59},
        {Rgb{118, 118, 118}, kWhite, 4.54},          // the lightest grey that reads on white
        {Rgb{238, 238, 236}, Rgb{240, 240, 240}, 1.02},  // a dark theme's text on the classic face
        {Rgb{51, 51, 51}, Rgb{51, 51, 51}, 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01);
}

// A colour that reads is kept; one that does not keeps its hue and saturation and moves its
// lightness as little as reading needs, towards whichever end gets there first.
TEST(Contrast, ReadableColourKeepsItsHueAndMovesItsLightnessLeast) {
    const struct {
        Rgb wanted, background, readable, nearer;  // nearer: a step nearer the wanted colour, which does not read
    } cases[] = {
        {Rgb{0, 0, 255}, kWhite, Rgb{0, 0, 255}, Rgb{0, 0, 255}},            // blue on white reads already
        {Rgb{255, 0, 0}, kWhite, Rgb{238, 0, 0}, Rgb{239, 0, 0}},            // red darkens a little
        {Rgb{0, 0, 255}, Rgb{45, 45, 45}, Rgb{134, 134, 255}, Rgb{133, 133, 255}},  // on a dark field blue lightens
        {Rgb{255, 0, 0}, Rgb{45, 45, 45}, Rgb{255, 90, 90}, Rgb{255, 89, 89}},
        {Rgb{128, 128, 128}, Rgb{128, 128, 128}, Rgb{23, 23, 23}, Rgb{24, 24, 24}},  // not even white reads on mid grey
    };
    for (const auto& c : cases) {
        const Rgb readable = ReadableOn(c.wanted, c.background);
        EXPECT_EQ(readable, c.readable) << int(readable.red) << "," << int(readable.green) << "," << int(readable.blue);
        EXPECT_GE(ContrastRatio(readable, c.background), kReadableContrast);
        if (c.nearer != c.wanted) {
            EXPECT_LT(ContrastRatio(c.nearer, c.background), kReadableContrast);
        }
    }
}

}  // namespace
}  // namespace platform
