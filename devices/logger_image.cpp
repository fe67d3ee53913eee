/*
 * Turns field values into the bytes of a logger's memory, and supplies ready-made field values for
 * simulated loggers. BuildLoggerImage derives the ring's start from the layout and the comment
 * text, then fills header, text and ring. FinishedMission takes the fields from MissionHeader,
 * builds an image without samples so that the reading encoder can see family and scale, and
 * collects a day of encoded samples. Its result is again a set of fields, which BuildLoggerImage
 * can turn into memory.
 */
#include "devices/logger_image.h"

#include <algorithm>
#include <stdexcept>

#include "devices/logger_readings.h"

namespace devices {
namespace {

void PutWord(std::vector<std::uint8_t>& image, std::size_t offset, unsigned value)
{
    image[offset] = static_cast<std::uint8_t>(value);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

template <std::size_t N>
void PutBytes(std::vector<std::uint8_t>& image, std::size_t offset, const std::array<std::uint8_t, N>& bytes)
{
    std::ranges::copy(bytes, image.begin() + static_cast<long>(offset));
}

}  // namespace

std::vector<std::uint8_t> BuildLoggerImage(const LoggerImageFields& f)
{
    const bool newLayout = f.firmwareVersion >= 40 && f.firmwareVersion <= 59;
    std::string text;
    // The cut keeps the four lines within 164 bytes, so the data start is at most 54 + 164 = 218
    // and fits its single byte at 19.
    for (const std::string& line : f.comments)
        text += line.substr(0, 40) + '\r';
    const std::size_t dataStart = (newLayout ? 54 : 36) + text.size();
    // The ring needs at least one byte because its size is the divisor below; 65536 is the largest
    // memory whose offsets all fit the two-byte write pointer.
    if (f.memorySize < dataStart + 1 || f.memorySize > 65536)
        throw std::invalid_argument("logger image: the memory must hold the header, comments and a ring");

    std::vector<std::uint8_t> image(f.memorySize, 0xFF);
    std::fill_n(image.begin(), dataStart, 0);
    PutWord(image, 0, f.serialNumber);
    image[2] = f.commandByte;
    image[3] = f.commandArgument;
    PutBytes(image, 5, f.currentRaw);
    image[8] = f.batteryRaw;
    PutWord(image, 13, f.delayCounter);
    image[15] = f.stateByte;
    image[16] = f.firmwareVersion;
    image[17] = f.sensorNumber;
    image[18] = static_cast<std::uint8_t>(f.typeLetter);
    image[19] = static_cast<std::uint8_t>(dataStart);
    PutBytes(image, 20, f.startTime);
    PutBytes(image, 26, f.lastTime);
    // In the old layout byte 36 is the comment text's first byte, written below.
    PutBytes(image, 32, f.scaleConstants);
    if (newLayout)
        PutBytes(image, 37, f.alarmBlock);
    std::ranges::copy(text, image.begin() + static_cast<long>(dataStart - text.size()));

    const std::size_t ring = f.memorySize - dataStart;
    const std::size_t count = f.samples.size();
    for (std::size_t k = 0; k < count; ++k)
        image[dataStart + k % ring] = f.samples[k];
    // A ring filled exactly counts as wrapped: the pointer is back at the data start, which
    // without the flag would look like an empty ring.
    image[4] = count >= ring ? 1 : 0;
    PutWord(image, 9, static_cast<unsigned>(dataStart + count % ring));
    // The default counts bytes, not samples, and keeps the low 16 bits.
    PutWord(image, 11, f.logCount.value_or(static_cast<std::uint16_t>(count)));
    return image;
}

namespace {

// 288 intervals of 300 seconds make 86400 seconds, one day.
constexpr int MissionSamples = 288;
constexpr int MissionIntervalIndex = 8;  // 5 minutes
// The older versions' loggers run on a battery that is healthy from 4.7 to 6.9 V.
constexpr std::uint8_t OlderFirmwareBattery = 107;  // 5.98 V

// tm_year counts from 1900 and tm_mon from 0, so May 2012 gives 112 and, with a monthBase of 1,
// month 5.
std::array<std::uint8_t, 6> LocalTime(std::time_t t, int monthBase)
{
    std::tm local{};
    localtime_r(&t, &local);
    return {static_cast<std::uint8_t>(local.tm_year), static_cast<std::uint8_t>(local.tm_mon + monthBase),
            static_cast<std::uint8_t>(local.tm_mday), static_cast<std::uint8_t>(local.tm_hour),
            static_cast<std::uint8_t>(local.tm_min), static_cast<std::uint8_t>(local.tm_sec)};
}

LoggerImageFields MissionHeader(char typeLetter)
{
    LoggerImageFields f;
    f.typeLetter = typeLetter;
    f.batteryRaw = 180;  // 3.56 V: healthy for versions 40 to 59 and the G and P families
    switch (typeLetter) {
    case 'A':  // a current loop of 4 to 20 mA, shown in mA
        f.memorySize = 16384;
        f.firmwareVersion = 55;
        f.serialNumber = 2101;
        // The ends are 0 x 256 + 4 and 0 x 256 + 20; bits 0 and 1 of the last byte, which would
        // make them negative, are clear.
        f.scaleConstants = {0, 4, 0, 20, 3 << 2};
        break;
    case 'B':
        f.memorySize = 2048;
        f.firmwareVersion = 30;
        f.serialNumber = 1502;
        f.batteryRaw = OlderFirmwareBattery;
        break;
    case 'C':  // humidity constants 0.16 and 0.78
        f.memorySize = 8192;
        f.firmwareVersion = 30;
        f.serialNumber = 1234;
        f.batteryRaw = OlderFirmwareBattery;
        // 0x0640 is 1600 and 0x1E78 is 7800, both in ten-thousandths.
        f.scaleConstants = {0x06, 0x40, 0x1E, 0x78, 0};
        break;
    case 'G':
        f.memorySize = 32768;
        f.firmwareVersion = 30;
        f.serialNumber = 3307;
        break;
    case 'P':  // PT100 from -40 degrees in tenths; alarm 1 above 8 degrees for 10 minutes
        f.memorySize = 32768;
        f.firmwareVersion = 55;
        f.sensorNumber = 2;
        f.serialNumber = 4410;
        // Sensor 2 counts tenths from -40, so 8 degrees is (8 + 40) x 10 = 480, stored low byte
        // first.
        f.alarmBlock = {0x55, 480 & 0xFF, 480 >> 8, 0, 0, 10, 0, 0, 0, 0, 0};
        break;
    default:
        throw std::invalid_argument("finished mission: a logger of type A, B, C, G or P");
    }
    f.comments = {"Cold store 3", "Shelf 2, top", "", "Simulated mission"};
    return f;
}

}  // namespace

LoggerImageFields FinishedMission(char typeLetter, std::time_t stoppedAt)
{
    LoggerImageFields f = MissionHeader(typeLetter);
    const int interval = IntervalSeconds(MissionIntervalIndex);
    // The first sample falls on this second and the last one interval before stoppedAt.
    const std::time_t started = stoppedAt - static_cast<std::time_t>(MissionSamples) * interval;
    f.stateByte = MissionIntervalIndex << 4 | 0x03;
    f.startTime = LocalTime(started, 1);
    f.lastTime = LocalTime(stoppedAt, 0);  // a stop writes the month from 0

    const std::vector<std::uint8_t> header = BuildLoggerImage(f);
    f.samples = RingLeadIn(header);
    for (int k = 0; k < MissionSamples; ++k) {
        const FamilyReading reading = EncodeReading(header, SurroundingsAt(static_cast<double>(started + k * interval)));
        f.samples.insert(f.samples.end(), reading.sample.begin(), reading.sample.end());
        f.currentRaw = reading.currentRaw;
    }
    // Set here because the default would count bytes, lead-in included: 2 + 288 x 3 = 866 for the
    // G logger.
    f.logCount = MissionSamples;
    return f;
}

const std::vector<LoggerFamily>& LoggerFamilies()
{
    // Built on the first call and kept, so the returned reference stays valid. The letter 'C'
    // occurs twice, so a letter alone does not pick out an entry.
    static const std::vector<LoggerFamily> families{
        {'B', 30, 1, 2048},  {'C', 39, 1, 8192},  {'E', 45, 26, 8192}, {'A', 45, 1, 16384},
        {'V', 50, 1, 16384}, {'C', 45, 1, 32768}, {'F', 45, 3, 32768}, {'G', 30, 1, 32768},
        {'P', 55, 2, 32768},
    };
    return families;
}

}  // namespace devices
