// Record files as the reader writes them to its drive, built from field values: the 2844-byte
// DS1921 file and the 8860-byte DS1922/DS1923 file. Fields left alone hold zero bytes.
#ifndef KALV_DEVICES_RECORD_FILE_IMAGES_H
#define KALV_DEVICES_RECORD_FILE_IMAGES_H

#include <array>
#include <string>
#include <vector>

#include "devices/ds1921_image.h"

namespace devices {

using Bytes = std::vector<unsigned char>;

struct DS1921FileFields {
    DS1921Fields mission;  // the DS1921 image, as the reader record holds it (its reader stamp unused)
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
    std::string comment;  // the comment file's text; empty: the user memory stays blank
    std::array<unsigned char, 6> readingTime{};
    unsigned coldGrace = 0;
    unsigned hotGrace = 0;
};

Bytes BuildDS1922File(const DS1922FileFields& fields);

}  // namespace devices

#endif
