#include "devices/logger_readings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace devices {
namespace {

constexpr int TypeLetter = 18, FirmwareVersion = 16, SensorNumber = 17, ScaleConstants = 32;

bool IsG(std::span<const std::uint8_t> h)
{
    return h[TypeLetter] == 'G' && (h[SensorNumber] == 1 || h[SensorNumber] == 2) && h[FirmwareVersion] <= 49;
}

bool IsNewLayout(std::span<const std::uint8_t> h)
{
    return h[FirmwareVersion] >= 40 && h[FirmwareVersion] <= 59;
}

int Clamp(double value, int high)
{
    return std::clamp(static_cast<int>(std::lround(value)), 0, high);
}

// The thermistor resistance at a temperature in kelvin: 1/T = A + B x + D x^3 with x = ln R,
// solved for x by Newton's method.
double ThermistorOhms(double kelvin, double a, double b, double d)
{
    double x = std::log(10000.0);
    for (int i = 0; i < 30; ++i)
        x -= (a + b * x + d * x * x * x - 1 / kelvin) / (b + 3 * d * x * x);
    return std::exp(x);
}

// The older families' thermistor behind their divider (7500, 2490 ohms), with the internal
// sensor's coefficients; these families show 1/(...) - 273.0.
int DividerRaw(double celsius)
{
    const double r = ThermistorOhms(celsius + 273.0, 0.00144099, 0.000243754, 6.74289e-08);
    return Clamp(1024 * (5496672510.0 + 9990 * r) / (2757673755.0 + 1109989.5 * r), 1023);
}

// The G family's 11-bit reading of its thermistor, with the coefficients of its sensor.
int GRaw(std::span<const std::uint8_t> h, double celsius)
{
    const bool second = h[SensorNumber] == 2;
    const double r = second ? ThermistorOhms(celsius + 273.15, 0.00179203717, 0.000335313533, 1.96819947e-07)
                            : ThermistorOhms(celsius + 273.15, 0.00147111365, 0.000237693359, 1.0436708e-07);
    return Clamp(5099520 / (r + 2490), 2047);
}

// The P family's 12-bit reading: steps above its sensor's low end, from 2 on.
int PRaw(std::span<const std::uint8_t> h, double celsius)
{
    const double low = h[SensorNumber] == 1 ? -200 : -40;
    const double step = h[SensorNumber] == 3 ? 0.04 : 0.1;
    return Clamp((celsius - low) / step + 2, 4094);
}

// One end of a linear scale: hundredths in the low bits of x when its bit 7 is set.
double ScaleEnd(std::uint8_t x, std::uint8_t y, bool negative)
{
    const double value = (x & 0x80) != 0 ? y + (x & 0x7F) / 100.0 : x * 256 + y;
    return negative ? -value : value;
}

// The linear families: L at raw 114, H at raw 1934.
int LinearRaw(std::span<const std::uint8_t> h, double value)
{
    const double low = ScaleEnd(h[32], h[33], (h[36] & 1) != 0);
    const double high = ScaleEnd(h[34], h[35], (h[36] & 2) != 0);
    if (high == low)
        return 114;
    return Clamp((value - low) * 1820 / (high - low) + 114, 2047);
}

// The older humidity logger's 8-bit humidity reading, before its temperature compensation.
int OldHumidityRaw(std::span<const std::uint8_t> h, double humidity, double celsius)
{
    const double lo = (h[ScaleConstants] * 256 + h[ScaleConstants + 1]) / 10000.0;
    const double hi = (h[ScaleConstants + 2] * 256 + h[ScaleConstants + 3]) / 10000.0;
    if (hi - lo < 0.1)
        return 0;
    const double compensated = humidity * (1.0546 - 0.00216 * celsius);
    return Clamp((compensated * 256 * (hi - lo) / 100 + 256 * lo - 39) * 1.5, 255);
}

std::uint8_t Byte(int value)
{
    return static_cast<std::uint8_t>(value);
}

}  // namespace

bool IsPFamily(std::span<const std::uint8_t> h)
{
    return h[TypeLetter] == 'P' && h[SensorNumber] >= 1 && h[SensorNumber] <= 3 && h[FirmwareVersion] >= 50 &&
           h[FirmwareVersion] <= 59;
}

Surroundings SurroundingsAt(double seconds)
{
    const double day = 2 * std::numbers::pi * seconds / 86400;
    const double cycle = 2 * std::numbers::pi * seconds / 900;
    return {
        .celsius = 4 + 2.5 * std::sin(day) + 0.6 * std::sin(cycle),
        .humidity = 62 + 8 * std::sin(day + 1) + 2 * std::cos(cycle),
        .milliamps = 12 + 5 * std::sin(day) + 0.5 * std::sin(cycle),
        .volts = 5 + 3 * std::sin(day) + 0.2 * std::sin(cycle),
    };
}

FamilyReading EncodeReading(std::span<const std::uint8_t> h, const Surroundings& s)
{
    FamilyReading reading;
    auto& raw = reading.currentRaw;
    if (IsG(h)) {
        const int g = GRaw(h, s.celsius);
        raw = {0, Byte(g >> 8 & 0x07), Byte(g)};
        const unsigned packet = 1u << 23 | static_cast<unsigned>(g) << 12;  // one one-channel sample
        reading.sample = {Byte(packet >> 16), Byte(packet >> 8), Byte(packet)};
        return reading;
    }
    if (IsPFamily(h)) {
        const int p = PRaw(h, s.celsius);
        raw = {0, Byte(p >> 8 & 0x0F), Byte(p)};
        reading.sample = {Byte(0xE0 | p >> 8), Byte(p)};  // head 14: one sample
        return reading;
    }
    switch (h[TypeLetter]) {
    case 'A':
    case 'V':
    case 'P': {
        const double value = h[TypeLetter] == 'A' ? s.milliamps : h[TypeLetter] == 'V' ? s.volts : s.celsius;
        const int linear = LinearRaw(h, value);
        raw = {0, Byte(linear), Byte(linear >> 8 & 0x07)};
        reading.sample = {raw[1], raw[2]};
        return reading;
    }
    case 'C':
        if (IsNewLayout(h)) {
            const int t = DividerRaw(s.celsius);
            const int tenths = Clamp(s.humidity * 10, 2047);
            raw = {Byte(t >> 4 & 0x7F), Byte((t & 0x0F) << 4 | tenths >> 8), Byte(tenths)};
        } else {
            const int t = DividerRaw(s.celsius);
            raw = {Byte(OldHumidityRaw(h, s.humidity, s.celsius)), Byte(t), Byte(t >> 8)};
        }
        reading.sample = {raw.begin(), raw.end()};
        return reading;
    default: {
        const int t = DividerRaw(s.celsius);
        raw = {0, Byte(t), Byte(t >> 8)};
        reading.sample = {raw[1], raw[2]};
        return reading;
    }
    }
}

std::vector<std::uint8_t> RingLeadIn(std::span<const std::uint8_t> header)
{
    if (IsG(header) || IsPFamily(header))
        return {0x00, 0x00};
    return {};
}

int IntervalSeconds(int index)
{
    static constexpr int seconds[16] = {0,    1,    2,    5,    10,   30,    60,    120,
                                        300,  600,  1800, 3600, 7200, 21600, 43200, 86400};
    return seconds[index & 0x0F];
}

}  // namespace devices
