// Builds logger memory images from field values: the header, the comment text and the sample
// ring, laid out as the logger keeps them in its EEPROM.
#ifndef KALV_DEVICES_LOGGER_IMAGE_H
#define KALV_DEVICES_LOGGER_IMAGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace devices {

struct LoggerImageFields {
    std::size_t memorySize = 8192;
    char typeLetter = 'C';
    std::uint8_t firmwareVersion = 39;  // 40 to 59: the new layout, comments from byte 54
    std::uint8_t sensorNumber = 1;
    std::uint16_t serialNumber = 1234;
    std::uint8_t commandByte = 0;
    std::uint8_t commandArgument = 0;
    std::array<std::uint8_t, 3> currentRaw{};
    std::uint8_t batteryRaw = 200;
    std::uint16_t delayCounter = 0;
    std::uint8_t stateByte = 0x23;  // interval 2, stopped
    std::array<std::uint8_t, 6> startTime{112, 5, 17, 9, 30, 0};  // year - 1900, month 1-12, ...
    std::array<std::uint8_t, 6> lastTime{};
    std::array<std::uint8_t, 5> scaleConstants{};
    std::array<std::uint8_t, 11> alarmBlock{};  // new layout only
    std::array<std::string, 4> comments;        // cut to 40 characters each

    // Sample bytes in the order logged, from the ring's start on. As many as the ring holds or
    // more wrap over the oldest and set the wrap flag.
    std::vector<std::uint8_t> samples;
    std::optional<std::uint16_t> logCount;  // default: the number of sample bytes
};

std::vector<std::uint8_t> BuildLoggerImage(const LoggerImageFields& fields);

// A logger of type 'A', 'B', 'C', 'G' or 'P' (one header of its family) that has finished a
// mission: a day of readings of the simulated surroundings every 5 minutes, stopped at
// `stoppedAt`, with a battery that is healthy for its firmware. The 'P' logger's alarm 1 (above
// 8 degrees) has gone off. Throws std::invalid_argument for another type.
LoggerImageFields FinishedMission(char typeLetter, std::time_t stoppedAt);

// One header of each family with the memory size it comes with.
struct LoggerFamily {
    char typeLetter;
    std::uint8_t firmwareVersion;
    std::uint8_t sensorNumber;
    std::size_t memorySize;
};
const std::vector<LoggerFamily>& LoggerFamilies();

}  // namespace devices

#endif
