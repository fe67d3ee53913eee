#include "reading_conversions.h"

#include <climits>
#include <cmath>

#include "language_catalogue.h"
#include "logger_decoder.h"
#include "logger_memory.h"
#include "port_slots.h"
#include "sensor_files.h"
#include "text_format.h"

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

char TypeLetter(std::span<const std::uint8_t> header)
{
    return static_cast<char>(header[HeaderOffset::TypeLetter]);
}

bool IsLinearScaleLetter(char letter)
{
    return letter == 'A' || letter == 'P' || letter == 'V';
}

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
    if (raw == 0)
        return -1;
    const double t = (1024.0 - raw) / circuit.K;
    const double c = raw - t * circuit.R1;
    const double d = c / circuit.R2 - t;
    if (d == 0)
        return -2;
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
    if (x & 0x80)
        return static_cast<float>(y + (x & 0x7F) / 100.0);
    return static_cast<float>(x << 8 | y);
}

float ApplyLinearScale(const LinearScale& scale, int raw)
{
    return scale.low + static_cast<float>(raw - 114) * (scale.high - scale.low) / 1820.0f;
}

// Humidity from its raw reading and the header's constants, before temperature compensation.
double UncompensatedHumidity(int raw, std::span<const std::uint8_t> header)
{
    const double lo = Word(header, HeaderOffset::ScaleConstants) / 10000.0;
    const double hi = Word(header, HeaderOffset::ScaleConstants + 2) / 10000.0;
    if (hi - lo < 0.1)
        return -1;
    return 100.0 * ((2.0 / 3.0) * raw - 256.0 * lo + 39.0) / (256.0 * (hi - lo));
}

// Values are printed from their single-precision form.
double Shown(double value)
{
    return static_cast<float>(value);
}

// The colon stands at exactly one label: at the first when bit 0 of the phase is set.
struct Colons {
    char first;
    char second;
};

Colons ColonsFor(int phase)
{
    return (phase & 1) ? Colons{':', ' '} : Colons{' ', ':'};
}

std::string ThresholdError()
{
    return Translate("Error of THRES\n");
}

std::string ResistanceText(char letter, char colon, double resistance)
{
    if (letter == 'A')
        return Translate("100 Ohm Nominal");
    if (letter == 'V')
        return Translate("Input 1 MOhm");
    return FormatText(Translate("rOhm%c%.2f Om"), colon, Shown(resistance));
}

// Fills the current set for the logger's sensor: the internal thermistor for sensor 1, the
// port's file for sensor 26. Any other sensor is shown as a resistance.
enum class SensorChoice { Loaded, ShowResistance, NoSensor };

SensorChoice LoadSensorCoefficients(PortSlot& slot, std::span<const std::uint8_t> header)
{
    switch (header[HeaderOffset::SensorNumber]) {
    case 1:
        CurrentCoefficients = InternalThermistorDefaults;
        return SensorChoice::Loaded;
    case 26:
        return ReadSensorFile(MainWindow, slot, CurrentCoefficients) ? SensorChoice::Loaded : SensorChoice::NoSensor;
    default:
        return SensorChoice::ShowResistance;
    }
}

std::string HumidityLoggerText(PortSlot& slot, Colons colons, std::span<const std::uint8_t> header)
{
    const std::uint8_t b5 = header[5], b6 = header[6], b7 = header[7];
    HumidityReading reading;
    if (IsNewLayoutVersion(header[HeaderOffset::FirmwareVersion])) {
        reading.humidity = ((b6 & 0x07) << 8 | b7) / 10.0;
        CurrentCoefficients = InternalThermistorDefaults;
        if (AdcToResistance((b5 & 0x7F) << 4 | b6 >> 4, header, reading.resistance) != 0)
            return ThresholdError();
        reading.hasTemperature = true;
        reading.temperature = ThermistorTemperature(reading.resistance);
    } else {
        reading = ComputeHumidity(b5, b6, b7, header);
    }
    if (slot.showResistance)
        return reading.hasTemperature ? ResistanceText('C', colons.first, reading.resistance) : ThresholdError();
    if (!reading.hasTemperature)
        return FormatText("T%c---- C  H%c%.2f %%", colons.first, colons.second, Shown(reading.humidity));
    return FormatText("T%c%.2f C  H%c%.2f %%", colons.first, Shown(reading.temperature), colons.second,
                      Shown(reading.humidity));
}

std::string TwoThermistorText(PortSlot& slot, Colons colons, std::span<const std::uint8_t> header)
{
    const std::uint8_t b5 = header[5], b6 = header[6], b7 = header[7];
    int raw1 = (b6 & 0x07) << 8 | b7;
    int raw2 = 0;
    if (!(b6 & 0x08)) {
        raw1 = (b5 & 0x7F) << 4 | b6 >> 4;
        raw2 = (b6 & 0x07) << 8 | b7;
    }
    const bool second = (raw2 & 0xFE0) != 0;
    double r1 = 0, r2 = 0;
    if (AdcToResistance(raw1, header, r1) != 0 || (second && AdcToResistance(raw2, header, r2) != 0))
        return ThresholdError();
    if (slot.showResistance)
        return ResistanceText('F', colons.first, r1);
    switch (LoadSensorCoefficients(slot, header)) {
    case SensorChoice::ShowResistance:
        return ResistanceText('F', colons.first, r1);
    case SensorChoice::NoSensor:
        return Translate("No external sensor");
    case SensorChoice::Loaded:
        break;
    }
    const double t1 = ThermistorTemperature(r1);
    if (!second)
        return FormatText("T%c%.2f/---- C", colons.first, Shown(t1));
    return FormatText("T%c%.2f/%.2f C", colons.first, Shown(t1), Shown(ThermistorTemperature(r2)));
}

std::string LinearScaleText(PortSlot& slot, Colons colons, std::span<const std::uint8_t> header)
{
    const char letter = TypeLetter(header);
    // A Pt100 logger of these families sends no resistance; it shows its value either way.
    if (slot.showResistance && letter != 'P')
        return ResistanceText(letter, colons.first, 0);
    const int raw = (header[7] & 0x07) << 8 | header[6];
    const double value = Shown(ApplyLinearScale(DecodeLinearScale(header), raw));
    const char* format = letter == 'P' ? "T%c%.2f Deg.C" : letter == 'V' ? "V %c% .2f" : "mA %c% .2f";
    return FormatText(Translate(format), colons.first, value);
}

std::string ThermistorText(PortSlot& slot, Colons colons, std::span<const std::uint8_t> header)
{
    const char letter = TypeLetter(header);
    double resistance = 0;
    if (AdcToResistance(header[7] << 8 | header[6], header, resistance) != 0)
        return ThresholdError();
    if (slot.showResistance)
        return ResistanceText(letter, colons.first, resistance);
    if (letter == 'H')
        return FormatText("H%c%.2f %%", colons.second, Shown(UncompensatedHumidity(header[7], header)));
    switch (LoadSensorCoefficients(slot, header)) {
    case SensorChoice::ShowResistance:
        return ResistanceText(letter, colons.first, resistance);
    case SensorChoice::NoSensor:
        return Translate("No external sensor");
    case SensorChoice::Loaded:
        break;
    }
    return FormatText(Translate("T%c%.2f Deg.C"), colons.first, Shown(ThermistorTemperature(resistance)));
}

// The decoder families write their own text; false when the header is none of theirs.
bool DecoderFamilyText(PortSlot& slot, std::span<const std::uint8_t> header, std::string& text)
{
    LoggerDecoder* decoder = nullptr;
    if (DecoderCreate(decoder, header) != DecoderCreated)
        return false;
    const int mode = slot.showResistance && DecoderHasFeature(decoder, ModeResistance) ? ModeResistance : ModeDefault;
    DecoderReadingText(decoder, text, mode);
    DecoderDestroy(decoder);
    return true;
}

}  // namespace

int AdcToResistance(int raw, std::span<const std::uint8_t> header, double& resistance)
{
    return Resistance(raw, CircuitFor(TypeLetter(header)), resistance);
}

double SteinhartHart(double resistance, double a, double b, double c, double d)
{
    if (resistance == 0)
        return 0;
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
    CurrentCoefficients = InternalThermistorDefaults;
    return static_cast<float>(ThermistorTemperature(resistance));
}

std::optional<int> TemperatureToRaw(double celsius)
{
    const SensorCoefficients& k = InternalThermistorDefaults;
    // D x^3 + B x + (A - 1/T) = 0 for x = ln R, by Cardano's formula.
    const double h = (k.A - 1.0 / (celsius + 273.0)) / k.D / 2.0;
    const double p = k.B / k.D;
    const double s = std::sqrt(h * h + p * p * p / 27.0);
    const double x = std::cbrt(-(h + s)) + std::cbrt(-(h - s));
    const double r = std::exp(x);
    const ThermistorCircuit& c = Circuit1;
    const double raw =
        1024.0 * ((2 * c.K + c.R1) * c.R2 + (c.R1 + c.R2) * r) / ((c.R1 + c.K) * c.R2 + (c.R1 + c.R2 + c.K) * r);
    return TruncateToInt(raw);
}

HumidityReading ComputeHumidity(std::uint8_t b5, std::uint8_t b6, std::uint8_t b7, std::span<const std::uint8_t> header)
{
    CurrentCoefficients = InternalThermistorDefaults;
    HumidityReading reading;
    reading.humidity = UncompensatedHumidity(b5, header);
    // No temperature reading: the divider has no resistance for it.
    if (AdcToResistance(b7 << 8 | b6, header, reading.resistance) != 0) {
        reading.humidity = -2;
        return reading;
    }
    reading.hasTemperature = true;
    reading.temperature = ThermistorTemperature(reading.resistance);
    const double compensation = 1.0546 - 0.00216 * reading.temperature;
    reading.humidity = compensation < 0.01 ? -3 : reading.humidity / compensation;
    return reading;
}

LinearScale DecodeLinearScale(std::span<const std::uint8_t> header)
{
    const std::uint8_t* k = &header[HeaderOffset::ScaleConstants];
    LinearScale scale{ScaleEnd(k[0], k[1]), ScaleEnd(k[2], k[3])};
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
    return TruncateToInt((value - scale.low) * 1820.0 / (scale.high - scale.low) + 114.0 + 0.5);
}

std::string FormatCurrentReading(PortSlot& slot, int colonPhase, std::span<const std::uint8_t> header)
{
    std::string text;
    if (DecoderFamilyText(slot, header, text))
        return text;
    const Colons colons = ColonsFor(colonPhase);
    const char letter = TypeLetter(header);
    if (letter == 'C')
        return HumidityLoggerText(slot, colons, header);
    if (letter == 'F')
        return TwoThermistorText(slot, colons, header);
    if (IsLinearScaleLetter(letter))
        return LinearScaleText(slot, colons, header);
    return ThermistorText(slot, colons, header);
}

std::string FormatValueWithUnit(double value, int unit)
{
    switch (unit) {
    case UnitVolt:
        return FormatText("%.2f V", value);
    case UnitCelsius:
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
    if (!std::isfinite(value) || value <= INT_MIN - 1.0 || value >= INT_MAX + 1.0)
        return std::nullopt;
    return static_cast<int>(value);
}
