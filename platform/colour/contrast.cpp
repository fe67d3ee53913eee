#include "platform/colour/contrast.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {
namespace {

double Linear(unsigned char channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Hsl {
    double hue = 0, saturation = 0, lightness = 0;  // hue in turns, all from 0 to 1
};

Hsl ToHsl(Rgb colour) {
    const double r = colour.red / 255.0, g = colour.green / 255.0, b = colour.blue / 255.0;
    const double most = std::max({r, g, b}), least = std::min({r, g, b}), span = most - least;
    Hsl hsl;
    hsl.lightness = (most + least) / 2;
    if (span == 0) return hsl;
    hsl.saturation = span / (1 - std::abs(2 * hsl.lightness - 1));
    if (most == r) hsl.hue = std::fmod((g - b) / span + 6, 6) / 6;
    else if (most == g) hsl.hue = ((b - r) / span + 2) / 6;
    else hsl.hue = ((r - g) / span + 4) / 6;
    return hsl;
}

Rgb ToRgb(const Hsl& hsl) {
    const double chroma = (1 - std::abs(2 * hsl.lightness - 1)) * hsl.saturation;
    const auto channel = [&](double n) {
        const double k = std::fmod(n + hsl.hue * 12, 12);
        const double value = hsl.lightness - chroma / 2 * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
        return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    };
    return {channel(0), channel(8), channel(4)};
}

// The lightness nearest to the colour's, towards the end given (0 or 1), at which the colour reads
// on the background; none when not even the end does. Lighter is always further from a darker
// background, so the contrast grows steadily on the way to the end that lies away from it.
std::optional<Hsl> ReadableTowards(Hsl hsl, double end, Rgb background, double contrast) {
    const auto reads = [&](double lightness) {
        Hsl tried = hsl;
        tried.lightness = lightness;
        return ContrastRatio(ToRgb(tried), background) >= contrast;
    };
    if (!reads(end)) return std::nullopt;
    double far = end, near = hsl.lightness;
    for (int step = 0; step < 30; ++step) {
        const double middle = (far + near) / 2;
        (reads(middle) ? far : near) = middle;
    }
    hsl.lightness = far;
    return hsl;
}

}  // namespace

double RelativeLuminance(Rgb colour) {
    return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) + 0.0722 * Linear(colour.blue);
}

double ContrastRatio(Rgb a, Rgb b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb ReadableOn(Rgb wanted, Rgb background, double contrast) {
    if (ContrastRatio(wanted, background) >= contrast) return wanted;
    const Hsl hsl = ToHsl(wanted);
    const std::optional<Hsl> darker = ReadableTowards(hsl, 0, background, contrast);
    const std::optional<Hsl> lighter = ReadableTowards(hsl, 1, background, contrast);
    if (!darker && !lighter)  // no lightness reads so well: the end that reads best
        return ContrastRatio(Rgb{}, background) > ContrastRatio(Rgb{255, 255, 255}, background) ? Rgb{} : Rgb{255, 255, 255};
    if (!darker) return ToRgb(*lighter);
    if (!lighter) return ToRgb(*darker);
    return ToRgb(hsl.lightness - darker->lightness <= lighter->lightness - hsl.lightness ? *darker : *lighter);
}

}  // namespace platform
