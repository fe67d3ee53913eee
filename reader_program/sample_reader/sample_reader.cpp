#include "sample_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "devices/reader_drive.h"

namespace {

const char* const comments[] = {
    "Cold store 1\nShelf 3\n",
    "Truck 7/North\nDriver: Ann\nRoute 12\n",
    "Pharmacy fridge\n",
    "",
};

// second, minute, hour, day, month, year - 2000: spread over a year so every column sorts.
std::array<unsigned char, 6> ReadingTime(int i)
{
    return {static_cast<unsigned char>(i % 60), static_cast<unsigned char>(i * 7 % 60),
            static_cast<unsigned char>(i % 24), static_cast<unsigned char>(1 + i % 28),
            static_cast<unsigned char>(1 + i / 28 % 12), static_cast<unsigned char>(12 + i / 336)};
}

devices::Bytes DS1921(int i)
{
    devices::DS1921FileFields f;
    f.mission.serial = 0x064000000100 + static_cast<unsigned>(i);
    f.mission.lowThreshold = 80;  // 0 degrees in half degrees from -40
    f.mission.highThreshold = 130;
    const unsigned char reading = i / 3 % 2 == 0 ? 60 : 90;  // -10 or 5 degrees
    f.mission.samples.assign(6, reading);
    f.mission.comment = comments[i % 4];
    f.readingTime = ReadingTime(i);
    f.coldGrace = 30;
    f.hotGrace = 60;
    return devices::BuildDS1921File(f);
}

devices::Bytes DS1922(int i, unsigned char configuration)
{
    devices::DS1922FileFields f;
    f.configuration = configuration;
    f.serial = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 0x22, 0x19, 0x00, 0x00};
    f.comment = comments[(i + 1) % 4];
    f.readingTime = ReadingTime(i);
    // Six 8-bit temperature readings a few degrees above zero; a DS1923 logs humidity as well,
    // in the second half of its log.
    const bool humidity = configuration == 0x20;
    f.missionControl = humidity ? 0x03 : 0x01;
    f.sampleCount = 6;
    f.log.assign(humidity ? 4096 + 6 : 6, 0);
    std::fill_n(f.log.begin(), 6, static_cast<unsigned char>(91));
    if (humidity)
        std::fill_n(f.log.begin() + 4096, 6, static_cast<unsigned char>(120));
    return devices::BuildDS1922File(f);
}

}  // namespace

void BuildSampleReader(const std::string& root, int count)
{
    devices::ReaderDriveFields fields;
    fields.zkel = devices::ZkelFile({.battery = 839});  // a fresh battery: 3.05 V
    for (int i = 0; i < count; ++i) {
        const devices::Bytes image = i % 3 == 0 ? DS1921(i) : DS1922(i, i % 3 == 1 ? 0x40 : 0x20);
        char name[16];
        std::snprintf(name, sizeof name, "R%04d.QVD", i);
        fields.recordFiles.emplace_back(name, image);
    }
    // The drive builder joins names to the root as it stands; a drive root ends with "/".
    devices::BuildReaderDrive(root.ends_with('/') ? root : root + "/", fields);
}
