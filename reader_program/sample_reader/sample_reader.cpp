#include "sample_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>

#include "devices/reader_drive.h"

namespace {

const char* const comments[] = {
    "Cold store 1\nShelf 3\n",
    "Truck 7/North\nDriver: Ann\nRoute 12\n",
    "Pharmacy fridge\n",
    "",
};

constexpr int Samples = 48;
constexpr int SampleMinutes = 10;

// A record read every 13 hours 7 minutes 7 seconds: the times of day vary, so every column sorts,
// and a full drive's records span 15 years, well within the years since 2000 that a record's
// reading time holds.
constexpr std::time_t ReadingSpacing = (13 * 60 + 7) * 60 + 7;

// When record i of count was read: the first the earliest, and the last before the drive was made.
std::time_t ReadAt(int i, int count, std::time_t madeAt)
{
    return madeAt - (count - i) * ReadingSpacing;
}

std::tm Local(std::time_t at)
{
    std::tm t{};
    localtime_r(&at, &t);
    return t;
}

devices::DateTime Fields(std::time_t at)
{
    const std::tm t = Local(at);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// second, minute, hour, day, month, year - 2000, as the reader stamps a record file.
std::array<unsigned char, 6> ReaderStamp(std::time_t at)
{
    const std::tm t = Local(at);
    return {static_cast<unsigned char>(t.tm_sec), static_cast<unsigned char>(t.tm_min),
            static_cast<unsigned char>(t.tm_hour), static_cast<unsigned char>(t.tm_mday),
            static_cast<unsigned char>(t.tm_mon + 1), static_cast<unsigned char>(t.tm_year - 100)};
}

unsigned char Bcd(int value)
{
    return static_cast<unsigned char>(value / 10 << 4 | value % 10);
}

// The iButton clock's six registers (24-hour mode, this century).
std::array<unsigned char, 6> ClockRegisters(std::time_t at)
{
    const std::tm t = Local(at);
    return {Bcd(t.tm_sec), Bcd(t.tm_min), Bcd(t.tm_hour), Bcd(t.tm_mday), Bcd(t.tm_mon + 1), Bcd(t.tm_year % 100)};
}

// A cold store warming and cooling over the mission, a few degrees above zero.
double Celsius(int k)
{
    return 4 + 2.5 * std::sin(2 * std::numbers::pi * k / Samples);
}

double Humidity(int k)
{
    return 62 + 8 * std::cos(2 * std::numbers::pi * k / Samples);
}

unsigned char Code(double value)
{
    return static_cast<unsigned char>(std::lround(value));
}

// An 8-bit humidity code of the DS1923: its sensor's voltage in 256ths of the 5.02 V supply.
unsigned char HumidityCode(double percent)
{
    return Code((0.958 + 0.0307 * percent) * 256 / 5.02);
}

// A 16-bit calibration code: the same voltage in 65536ths of the supply, high byte first.
void PutHumidity16(unsigned char* at, double percent)
{
    const long code = std::lround((0.958 + 0.0307 * percent) * 65536 / 5.02);
    at[0] = static_cast<unsigned char>(code >> 8);
    at[1] = static_cast<unsigned char>(code);
}

devices::Bytes DS1921(int i, std::time_t readAt)
{
    devices::DS1921FileFields f;
    f.mission.serial = 0x064000000100 + static_cast<unsigned>(i);
    f.mission.clock = Fields(readAt);
    f.mission.missionStart = Fields(readAt - Samples * SampleMinutes * 60);
    f.mission.sampleRateMinutes = SampleMinutes;
    f.mission.lowThreshold = 80;  // 0 degrees in half degrees from -40
    f.mission.highThreshold = 130;  // 25 degrees
    // Every other DS1921 record spent 80 minutes below zero: more than the cold grace period.
    const bool frozen = i / 3 % 2 == 0;
    for (int k = 0; k < Samples; ++k) {
        const double celsius = frozen && k >= 20 && k < 28 ? -3 : Celsius(k);
        f.mission.samples.push_back(Code((celsius + 40) * 2));
    }
    f.mission.comment = comments[i % 4];
    f.readingTime = ReaderStamp(readAt);
    f.coldGrace = 30;
    f.hotGrace = 60;
    return devices::BuildDS1921File(f);
}

devices::Bytes DS1922(int i, unsigned char configuration, std::time_t readAt)
{
    devices::DS1922FileFields f;
    f.configuration = configuration;
    f.serial = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 0x22, 0x19, 0x00, 0x00};
    f.comment = comments[(i + 1) % 4];
    f.readingTime = ReaderStamp(readAt);
    f.clock = ClockRegisters(readAt);
    f.missionStamp = ClockRegisters(readAt - Samples * SampleMinutes * 60);
    f.sampleRate = SampleMinutes;
    f.sampleCount = Samples;
    // Alarms below 0 and above 8 degrees (codes in half degrees from -41).
    f.lowThreshold = Code((0 + 41) * 2);
    f.highThreshold = Code((8 + 41) * 2);
    f.temperatureAlarms = 0x03;
    // Calibrated at -10 and 25 degrees without error (16-bit codes, high byte first).
    f.temperatureCalibration = {62, 0, 62, 0, 132, 0, 132, 0};
    // 8-bit temperature readings; a DS1923 logs 8-bit humidity as well, in the second half of
    // its log, with alarms below 30 % and above 85 %.
    const bool humidity = configuration == 0x20;
    f.missionControl = humidity ? 0x03 : 0x01;
    f.log.assign(humidity ? 4096 + Samples : Samples, 0);
    for (int k = 0; k < Samples; ++k) {
        f.log[static_cast<std::size_t>(k)] = Code((Celsius(k) + 41) * 2);
        if (humidity)
            f.log[static_cast<std::size_t>(4096 + k)] = HumidityCode(Humidity(k));
    }
    if (humidity) {
        f.lowHumidityThreshold = HumidityCode(30);
        f.highHumidityThreshold = HumidityCode(85);
        f.humidityAlarms = 0x03;
        // Calibrated at 20, 60 and 90 % without error.
        const double points[3] = {20, 60, 90};
        for (int p = 0; p < 3; ++p) {
            PutHumidity16(&f.humidityCalibration[static_cast<std::size_t>(4 * p)], points[p]);
            PutHumidity16(&f.humidityCalibration[static_cast<std::size_t>(4 * p + 2)], points[p]);
        }
    }
    return devices::BuildDS1922File(f);
}

}  // namespace

void BuildSampleReader(const std::string& root, int count, std::time_t madeAt)
{
    devices::ReaderDriveFields fields;
    fields.zkel = devices::ZkelFile({.battery = 839});  // a fresh battery: 3.05 V
    for (int i = 0; i < count; ++i) {
        const std::time_t readAt = ReadAt(i, count, madeAt);
        const devices::Bytes image = i % 3 == 0 ? DS1921(i, readAt) : DS1922(i, i % 3 == 1 ? 0x40 : 0x20, readAt);
        char name[16];
        std::snprintf(name, sizeof name, "R%04d.QVD", i);
        fields.recordFiles.emplace_back(name, image);
    }
    // The drive builder joins names to the root as it stands; a drive root ends with "/".
    devices::BuildReaderDrive(root.ends_with('/') ? root : root + "/", fields);
}
