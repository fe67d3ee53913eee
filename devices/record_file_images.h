// Record files as the reader writes them to its drive, built from field values: the 2844-byte
// DS1921 file and the 8860-byte DS1922/DS1923 file. Fields left alone hold zero bytes.
#ifndef KALV_DEVICES_RECORD_FILE_IMAGES_H
#define KALV_DEVICES_RECORD_FILE_IMAGES_H

#include <array>
#include <string>
#include <vector>

namespace devices {

using Bytes = std::vector<unsigned char>;
using UserMemory = std::array<unsigned char, 512>;

// A user memory whose 1-Wire file directory names the comment file "ZKEL" holding text.
UserMemory CommentUserMemory(const std::string& text);

struct DS1921FileFields {
    unsigned char family = 0x21;
    std::array<unsigned char, 6> serial{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};  // least significant first
    std::array<unsigned char, 7> clock{};  // registers 0x200-0x206: s, min, h, weekday, date, month, year
    unsigned char lowThreshold = 0;
    unsigned char highThreshold = 0;
    unsigned char sampleRate = 1;  // minutes
    unsigned char control = 0;     // bit 3: roll-over
    unsigned startDelay = 0;
    std::array<unsigned char, 5> missionStamp{};  // minute, hour, date, month, year
    unsigned sampleCount = 0;
    Bytes log;  // raw temperature bytes from log position 0 on, at most 2048
    UserMemory userMemory{};
    std::array<unsigned char, 6> readingTime{};  // second, minute, hour, day, month, year - 2000
    unsigned coldGrace = 0;
    unsigned hotGrace = 0;
};

Bytes BuildDS1921File(const DS1921FileFields& fields);

struct DS1922FileFields {
    unsigned char family = 0x41;
    std::array<unsigned char, 6> serial{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    unsigned char configuration = 0x40;  // 0x40 L, 0x60 T, 0x80 E, 0x20 DS1923
    std::array<unsigned char, 6> clock{};  // second, minute, hour, date, month (century bit), year
    unsigned sampleRate = 1;
    bool highSpeed = false;  // sample rate in seconds instead of minutes
    unsigned char lowThreshold = 0;
    unsigned char highThreshold = 0;
    unsigned char lowHumidityThreshold = 0;
    unsigned char highHumidityThreshold = 0;
    unsigned char temperatureAlarms = 0;  // bit 0 low, bit 1 high
    unsigned char humidityAlarms = 0;     // bit 0 dry, bit 1 wet
    unsigned char missionControl = 0x01;  // bits: 0 temperature, 1 humidity, 2/3 16-bit, 4 roll-over
    unsigned startDelay = 0;
    std::array<unsigned char, 6> missionStamp{};  // coded like the clock
    unsigned sampleCount = 0;
    std::array<unsigned char, 8> temperatureCalibration{};  // Tr2, Tc2, Tr3, Tc3, high byte first
    std::array<unsigned char, 12> humidityCalibration{};    // Href1, Hread1, ... Hread3
    Bytes log;  // raw log bytes from log byte 0 on, at most 8192
    UserMemory userMemory{};
    std::array<unsigned char, 6> readingTime{};
    unsigned coldGrace = 0;
    unsigned hotGrace = 0;
};

Bytes BuildDS1922File(const DS1922FileFields& fields);

}  // namespace devices

#endif
