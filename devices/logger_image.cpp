#include "devices/logger_image.h"

#include <algorithm>
#include <stdexcept>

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
    for (const std::string& line : f.comments)
        text += line.substr(0, 40) + '\r';
    const std::size_t dataStart = (newLayout ? 54 : 36) + text.size();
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
    image[4] = count >= ring ? 1 : 0;
    PutWord(image, 9, static_cast<unsigned>(dataStart + count % ring));
    PutWord(image, 11, f.logCount.value_or(static_cast<std::uint16_t>(count)));
    return image;
}

const std::vector<LoggerFamily>& LoggerFamilies()
{
    static const std::vector<LoggerFamily> families{
        {'B', 30, 1, 2048},  {'C', 39, 1, 8192},  {'E', 45, 26, 8192}, {'A', 45, 1, 16384},
        {'V', 50, 1, 16384}, {'C', 45, 1, 32768}, {'F', 45, 3, 32768}, {'G', 30, 1, 32768},
        {'P', 55, 2, 32768},
    };
    return families;
}

}  // namespace devices
