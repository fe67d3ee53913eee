/*
 * Sums a memory image and corrects the time stamp in its header after a download. Since the stamp
 * bytes are part of the image, a checksum meant to cover them has to be taken after stamping.
 */
#include "dxd_image.h"

#include "logger_memory.h"

std::uint16_t DxdChecksum(std::span<const std::uint8_t> image)
{
    // Overflow of the wider sum does no harm, because 65536 divides its range.
    unsigned sum = 0;
    for (const std::uint8_t byte : image)
        sum += byte;
    return static_cast<std::uint16_t>(sum);
}

void StampDownloadedImage(std::span<std::uint8_t> image, std::uint8_t headerState, std::time_t now)
{
    // The two low state bits decide: unless both are set, the stamp is written from the PC's time.
    const std::uint8_t state = image[HeaderOffset::StateByte];
    std::uint8_t* const stamp = &image[HeaderOffset::LastTime];
    if ((state & 0x03) != 0x03) {
        // A logging logger's counter holds the seconds since its last sample.
        if ((state & 0x04) == 0)
            now -= image[HeaderOffset::DelayCounter] | image[HeaderOffset::DelayCounter + 1] << 8;
        std::tm local{};
        localtime_r(&now, &local);
        // The year is stored less 1900, so 2024 becomes 124, and the month counts from 1.
        stamp[0] = static_cast<std::uint8_t>(local.tm_year);
        stamp[1] = static_cast<std::uint8_t>(local.tm_mon + 1);
        stamp[2] = static_cast<std::uint8_t>(local.tm_mday);
        stamp[3] = static_cast<std::uint8_t>(local.tm_hour);
        stamp[4] = static_cast<std::uint8_t>(local.tm_min);
        stamp[5] = static_cast<std::uint8_t>(local.tm_sec);
    } else if (image[HeaderOffset::WrapFlag] != 0 && (headerState & 0x08) != 0) {
        // The stop wrote its month counted from 0.
        ++stamp[1];
    }
}
