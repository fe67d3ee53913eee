/*
 * Turns the raw bytes of a logger's header into the one-line reading for its port.
 * FormatCurrentReading first offers the header to the decoder families, then picks a formatter by
 * type letter. Each formatter joins the raw bits, converts them and returns a value, a resistance
 * or an error text. Temperatures depend on the shared CurrentCoefficients, which must be loaded
 * for this logger before ThermistorTemperature is called.
 */
#include "reading_conversions.h"

#include "language_catalogue.h"
#include "logger_decoder.h"
#include "logger_memory.h"
#include "port_slots.h"
#include "sensor_files.h"
#include "text_format.h"

namespace {

// Values are printed from their single-precision form.
double Shown(double value)
{
    // The cast drops the digits beyond single precision, which can tip the last printed decimal.
    return static_cast<float>(value);
}

// The colon stands at exactly one label: at the first when bit 0 of the phase is set.
struct Colons {
    char first;
    char second;
};

// Phase 1 gives the first label the colon and phase 2 the second. A text with a single label
// therefore shows its colon in one phase and a blank in the other.
Colons ColonsFor(int phase)
{
    return (phase & 1) ? Colons{':', ' '} : Colons{' ', ':'};
}

std::string ThresholdError()
{
    return Translate("Error of THRES\n");
}

// For 'A' and 'V' the text is fixed and the resistance is not used, so a caller without one may
// pass 0.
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
    // ReadSensorFile may ask the user for a file. When it fails it leaves the coefficients at
    // their defaults, so NoSensor must stop the caller from converting.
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
        // Humidity is an 11-bit count of tenths: b6 = 0x12 and b7 = 0x26 give 0x226 = 550, shown
        // as 55.00 %.
        reading.humidity = ((b6 & 0x07) << 8 | b7) / 10.0;
        // Another port's sensor file may have left its own set here, so the internal one is put
        // back before converting.
        CurrentCoefficients = InternalThermistorDefaults;
        // The upper four bits of b6 complete the temperature count: b5 = 0x41 and b6 = 0x12 give
        // 0x411 = 1041.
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
    // Bit 3 of b6 marks a lone reading in b6 and b7. When it is clear there are two: b5 = 0x20, b6
    // = 0x51, b7 = 0x40 give raw1 = 517 and raw2 = 320.
    if (!(b6 & 0x08)) {
        raw1 = (b5 & 0x7F) << 4 | b6 >> 4;
        raw2 = (b6 & 0x07) << 8 | b7;
    }
    // The mask ignores the low five bits, so a second count of 0 to 31 is taken as absent and
    // shown as dashes.
    const bool second = (raw2 & 0xFE0) != 0;
    double r1 = 0, r2 = 0;
    if (AdcToResistance(raw1, header, r1) != 0 || (second && AdcToResistance(raw2, header, r2) != 0))
        return ThresholdError();
    // Only the first resistance is shown, and returning here avoids asking for a sensor file that
    // is not needed.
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
    // The low byte comes first here, unlike in the two formatters above: header[7] = 0x03 and
    // header[6] = 0xE8 give 1000.
    const int raw = (header[7] & 0x07) << 8 | header[6];
    const double value = Shown(ApplyLinearScale(DecodeLinearScale(header), raw));
    // Letters other than 'P' and 'V' are shown in mA. The blank flag in "% .2f" keeps a place for
    // the sign, so positive and negative values line up.
    const char* format = letter == 'P' ? "T%c%.2f Deg.C" : letter == 'V' ? "V %c% .2f" : "mA %c% .2f";
    return FormatText(Translate(format), colons.first, value);
}

std::string ThermistorText(PortSlot& slot, Colons colons, std::span<const std::uint8_t> header)
{
    const char letter = TypeLetter(header);
    double resistance = 0;
    // This count uses all 16 bits, low byte first. The conversion also comes before the humidity
    // case, so a threshold error replaces that reading too.
    if (AdcToResistance(header[7] << 8 | header[6], header, resistance) != 0)
        return ThresholdError();
    if (slot.showResistance)
        return ResistanceText(letter, colons.first, resistance);
    // The humidity is worked out from the high byte alone and takes the second label's colon.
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
    // Resistance is shown only if the decoder offers it; otherwise the user's wish is passed over
    // and the default reading appears.
    const int mode = slot.showResistance && DecoderHasFeature(decoder, ModeResistance) ? ModeResistance : ModeDefault;
    DecoderReadingText(decoder, text, mode);
    DecoderDestroy(decoder);
    return true;
}

}  // namespace

// The header must hold at least 8 bytes, because the formatters index up to header[7] without
// checking its size.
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
    // Every letter not handled above ends here, including 'H'.
    return ThermistorText(slot, colons, header);
}
