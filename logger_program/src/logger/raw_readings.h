// Conversions of the older logger families: raw readings to temperatures (thermistors),
// humidities and linearly scaled values, and their inverses for alarm thresholds.
#ifndef ZKDLW_RAW_READINGS_H
#define ZKDLW_RAW_READINGS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Unit codes of alarm values and decoded readings.
enum UnitCode { UnitCelsius = 2, UnitOhm = 4, UnitVolt = 16, UnitMicrosiemens = 64, UnitMilliampere = 256 };

// A thermistor's Steinhart-Hart coefficients of 1/T = A + B ln R + C (ln R)^2 + D (ln R)^3
// (T in kelvin, R in ohms). The first value comes from a sensor file and is kept unused.
struct SensorCoefficients {
    double firstValue = 0;
    double A = 0;
    double B = 0;
    double C = 0;
    double D = 0;
};

// The logger's internal thermistor.
constexpr SensorCoefficients InternalThermistorDefaults{1.68481, 0.00144099, 0.000243754, 0, 6.74289e-08};

// The set every thermistor conversion of the older families reads; each conversion fills it
// first, from the internal defaults or a sensor file.
extern SensorCoefficients CurrentCoefficients;

// Every header argument holds at least LoggerHeaderSize bytes.

// The resistance of the thermistor behind a raw reading, by the divider circuit the header's
// type letter chooses. 0, -1 for raw 0, -2 when the divider equation has no solution.
int AdcToResistance(int raw, std::span<const std::uint8_t> header, double& resistance);

// Degrees Celsius; 0 for R 0, 100000 below 0.5 ohm, -273.15 above 500000 ohm.
double SteinhartHart(double resistance, double a, double b, double c, double d);
// SteinhartHart with the current set, plus 0.15.
double ThermistorTemperature(double resistance);

// The internal thermistor on the B-F divider, whatever the type letter; -273.15 when the raw
// reading has no resistance.
float RawToTemperature(int raw);
// The raw reading RawToTemperature turns into the temperature, truncated; none when the
// temperature has no finite raw reading (at or below -273 degrees).
std::optional<int> TemperatureToRaw(double celsius);

// The older 'C' layout: humidity in percent, temperature compensated. Without a temperature
// reading the humidity is -2 and hasTemperature false; -1 (before compensation) for unusable
// humidity constants, -3 when the compensation factor falls below 0.01.
struct HumidityReading {
    double humidity = 0;
    bool hasTemperature = false;
    double temperature = 0;
    double resistance = 0;
};
HumidityReading ComputeHumidity(std::uint8_t b5, std::uint8_t b6, std::uint8_t b7, std::span<const std::uint8_t> header);

// The linear scale of the 'A', 'P' and 'V' letters: L at raw 114, H at raw 1934.
struct LinearScale {
    float low = 0;
    float high = 0;
};
LinearScale DecodeLinearScale(std::span<const std::uint8_t> header);

// The linear scale for 'A', 'P' and 'V', else RawToTemperature.
float RawToValue(std::span<const std::uint8_t> header, int raw);
// The inverse of the linear scale, rounded; none when the scale's ends are equal (every raw
// reading gives the same value) or the value has no raw reading in range of an int.
std::optional<int> ScaledValueToRaw(std::span<const std::uint8_t> header, double value);

// "12.50 °C" and the like (Windows-1252 signs); any other unit the bare number.
std::string FormatValueWithUnit(double value, int unit);

// The pieces the texts of the current reading share with the conversions: the header's type
// letter, whether it has a linear scale, that scale applied to a raw reading, and the humidity
// before temperature compensation.
char TypeLetter(std::span<const std::uint8_t> header);
bool IsLinearScaleLetter(char letter);
float ApplyLinearScale(const LinearScale& scale, int raw);
double UncompensatedHumidity(int raw, std::span<const std::uint8_t> header);

// A double truncated toward zero, when it is finite and fits an int.
std::optional<int> TruncateToInt(double value);

#endif
