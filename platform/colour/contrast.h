// How well one colour reads on another, as the accessibility guidelines for the web measure it
// (WCAG 2), and the nearest colour of a hue that reads well enough.
#ifndef KALV_PLATFORM_COLOUR_CONTRAST_H
#define KALV_PLATFORM_COLOUR_CONTRAST_H

namespace platform {

struct Rgb {
    unsigned char red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// 0 for black to 1 for white, as the eye takes the light of the colour.
double RelativeLuminance(Rgb colour);

// From 1 (the same light) to 21 (black on white), whichever colour is the lighter.
double ContrastRatio(Rgb a, Rgb b);

// Text smaller than a heading reads at 4.5:1 or more.
constexpr double kReadableContrast = 4.5;

// The colour of the same hue and saturation whose lightness lies nearest to the wanted colour's
// and that reads on the background at the contrast given; the wanted colour itself when it does.
Rgb ReadableOn(Rgb wanted, Rgb background, double contrast = kReadableContrast);

}  // namespace platform

#endif
