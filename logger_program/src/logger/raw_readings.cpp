/*
 * Converts raw readings to values along two paths chosen by the header's type letter: a linear
 * scale decoded from the header, or a divider equation giving a resistance that the Steinhart-Hart
 * formula turns into degrees. Thermistor conversions take their coefficients from one shared
 * global set, which has to be filled before ThermistorTemperature runs. The inverse functions lead
 * back from a value to a raw reading and report none when the result does not fit an int.
 */
#include "raw_readings.h"

#include <climits>
#include <cmath>

#include "memory_layout.h"
#include "text_format.h"

// RawToTemperature and ComputeHumidity overwrite this set with the internal defaults, so
// coefficients from elsewhere do not survive those calls.
SensorCoefficients CurrentCoefficients;

namespace {

// The divider that turns a thermistor's resistance into a raw reading.
struct ThermistorCircuit {
    double R1;
    double R2;
    double K;
};

constexpr ThermistorCircuit Circuit0{4700, 715, 733333};
constexpr ThermistorCircuit Circuit1{7500, 2490, 1099999.5};

const ThermistorCircuit& CircuitFor(char letter)
{
    switch (letter) {
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
        return Circuit1;
    default:
        return Circuit0;
    }
}

int Resistance(int raw, const ThermistorCircuit& circuit, double& resistance)
{
    // Raw 0 would otherwise give a negative resistance, since c and d both drop below zero.
    if (raw == 0)
        return -1;
    const double t = (1024.0 - raw) / circuit.K;
    const double c = raw - t * circuit.R1;
    const double d = c / circuit.R2 - t;
    if (d == 0)
        return -2;
    // On Circuit1, raw 512 gives c = 508.5 and d = 0.2038, hence about 7556 ohms.
    resistance = (2048.0 - c) / d;
    return 0;
}

int Word(std::span<const std::uint8_t> header, int offset)
{
    return header[offset] << 8 | header[offset + 1];
}

// One end of the linear scale: hundredths in the low seven bits of x when its top bit is set,
// else a 16-bit number.
float ScaleEnd(std::uint8_t x, std::uint8_t y)
{
    // B2 04 (hex) reads as 4 + 50/100 = 4.50, while 01 2C reads as 300.
    if (x & 0x80)
        return static_cast<float>(y + (x & 0x7F) / 100.0);
    return static_cast<float>(x << 8 | y);
}

}  // namespace

char TypeLetter(std::span<const std::uint8_t> header)
{
    return static_cast<char>(header[HeaderOffset::TypeLetter]);
}

bool IsLinearScaleLetter(char letter)
{
    return letter == 'A' || letter == 'P' || letter == 'V';
}

float ApplyLinearScale(const LinearScale& scale, int raw)
{
    // 1820 is the raw span 1934 - 114. On a 4 to 20 scale, raw 1024 lies halfway and gives 12.
    return scale.low + static_cast<float>(raw - 114) * (scale.high - scale.low) / 1820.0f;
}

// Humidity from its raw reading and the header's constants, before temperature compensation.
double UncompensatedHumidity(int raw, std::span<const std::uint8_t> header)
{
    const double lo = Word(header, HeaderOffset::ScaleConstants) / 10000.0;
    const double hi = Word(header, HeaderOffset::ScaleConstants + 2) / 10000.0;
    // Also catches constants in reversed order, not just a divisor near zero. With words 5000 and
    // 10000, raw 225 gives 100 * (150 - 128 + 39) / 128 = 47.7.
    if (hi - lo < 0.1)
        return -1;
    return 100.0 * ((2.0 / 3.0) * raw - 256.0 * lo + 39.0) / (256.0 * (hi - lo));
}

int AdcToResistance(int raw, std::span<const std::uint8_t> header, double& resistance)
{
    return Resistance(raw, CircuitFor(TypeLetter(header)), resistance);
}

double SteinhartHart(double resistance, double a, double b, double c, double d)
{
    if (resistance == 0)
        return 0;
    // Negative resistances take this branch too, which keeps them away from the logarithm.
    if (resistance < 0.5)
        return 100000;
    if (resistance > 500000)
        return -273.15;
    const double x = std::log(resistance);
    return 1.0 / (a + b * x + c * x * x + d * x * x * x) - 273.15;
}

double ThermistorTemperature(double resistance)
{
    const SensorCoefficients& k = CurrentCoefficients;
    return SteinhartHart(resistance, k.A, k.B, k.C, k.D) + 0.15;
}

float RawToTemperature(int raw)
{
    double resistance = 0;
    if (Resistance(raw, Circuit1, resistance) != 0)
        return -273.15f;
    // Must precede ThermistorTemperature, which reads the global set.
    CurrentCoefficients = InternalThermistorDefaults;
    return static_cast<float>(ThermistorTemperature(resistance));
}

std::optional<int> TemperatureToRaw(double celsius)
{
    const SensorCoefficients& k = InternalThermistorDefaults;
    // D x^3 + B x + (A - 1/T) = 0 for x = ln R, by Cardano's formula.
    const double h = (k.A - 1.0 / (celsius + 273.0)) / k.D / 2.0;
    const double p = k.B / k.D;
    // B and D are positive, so the root is real and exceeds the size of h: the cubic has a single
    // real solution.
    const double s = std::sqrt(h * h + p * p * p / 27.0);
    const double x = std::cbrt(-(h + s)) + std::cbrt(-(h - s));
    const double r = std::exp(x);
    const ThermistorCircuit& c = Circuit1;
    // Resistance solved for raw on the same circuit, so both must change together. 25 degrees
    // gives about 2270 ohms and a raw reading near 1071.
    const double raw =
        1024.0 * ((2 * c.K + c.R1) * c.R2 + (c.R1 + c.R2) * r) / ((c.R1 + c.K) * c.R2 + (c.R1 + c.R2 + c.K) * r);
    return TruncateToInt(raw);
}

HumidityReading ComputeHumidity(std::uint8_t b5, std::uint8_t b6, std::uint8_t b7, std::span<const std::uint8_t> header)
{
    CurrentCoefficients = InternalThermistorDefaults;
    HumidityReading reading;
    // b5 alone is the humidity reading; b7 and b6 form the temperature reading, high byte first. A
    // -1 from here is still divided by the compensation below, so callers should test for a
    // negative humidity, not for exactly -1.
    reading.humidity = UncompensatedHumidity(b5, header);
    // No temperature reading: the divider has no resistance for it.
    if (AdcToResistance(b7 << 8 | b6, header, reading.resistance) != 0) {
        reading.humidity = -2;
        return reading;
    }
    reading.hasTemperature = true;
    reading.temperature = ThermistorTemperature(reading.resistance);
    const double compensation = 1.0546 - 0.00216 * reading.temperature;
    // The factor drops below 0.01 above roughly 484 degrees, which includes the 100000 that
    // SteinhartHart returns for tiny resistances.
    reading.humidity = compensation < 0.01 ? -3 : reading.humidity / compensation;
    return reading;
}

LinearScale DecodeLinearScale(std::span<const std::uint8_t> header)
{
    const std::uint8_t* k = &header[HeaderOffset::ScaleConstants];
    LinearScale scale{ScaleEnd(k[0], k[1]), ScaleEnd(k[2], k[3])};
    // The scale ends are stored without sign; bits 0 and 1 of the fifth byte negate low and high.
    if (k[4] & 0x01)
        scale.low = -scale.low;
    if (k[4] & 0x02)
        scale.high = -scale.high;
    return scale;
}

float RawToValue(std::span<const std::uint8_t> header, int raw)
{
    if (IsLinearScaleLetter(TypeLetter(header)))
        return ApplyLinearScale(DecodeLinearScale(header), raw);
    return RawToTemperature(raw);
}

std::optional<int> ScaledValueToRaw(std::span<const std::uint8_t> header, double value)
{
    const LinearScale scale = DecodeLinearScale(header);
    if (scale.high == scale.low)
        return std::nullopt;
    // The added 0.5 makes truncation round to nearest for results that are not negative: 12 on a 4
    // to 20 scale gives 1024.5, hence 1024.
    return TruncateToInt((value - scale.low) * 1820.0 / (scale.high - scale.low) + 114.0 + 0.5);
}

std::string FormatValueWithUnit(double value, int unit)
{
    switch (unit) {
    case UnitVolt:
        return FormatText("%.2f V", value);
    case UnitCelsius:
        // The literal is split because C is a hex digit and would otherwise be read as part of the
        // \xB0 escape.
        return FormatText("%.2f \xB0"
                          "C",
                          value);
    case UnitMicrosiemens:
        return FormatText("%.0f \xB5"
                          "S",
                          value);
    case UnitMilliampere:
        return FormatText("%.2f mA", value);
    default:
        return FormatText("%g", value);
    }
}

std::optional<int> TruncateToInt(double value)
{
    // Converting a double outside the int range is undefined, so it is tested first. The bounds
    // lie one beyond the limits because truncation still brings INT_MAX + 0.9 back into range.
    if (!std::isfinite(value) || value <= INT_MIN - 1.0 || value >= INT_MAX + 1.0)
        return std::nullopt;
    return static_cast<int>(value);
}
