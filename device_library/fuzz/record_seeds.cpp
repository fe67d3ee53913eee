/*
 * Builds record images and packs them into the seed files of two fuzz targets. RecordFiles makes
 * the complete record files once for both: WriteRecordSeeds writes each as a seed of its own,
 * while WriteDriveSeeds wraps them with AddFile into one drive input. Further seeds cover damaged
 * drives, reader images and nearly blank files.
 */
#include "record_seeds.h"

#include <string>
#include <vector>

#include "devices/ds1921_image.h"
#include "devices/reader_drive.h"
#include "devices/record_file_images.h"
#include "fuzz_target.h"

namespace {

// A drive seed's files as the drive target reads them (kind byte, 16-bit length, bytes).
void AddFile(std::vector<unsigned char>& seed, unsigned char kind, const std::vector<unsigned char>& bytes)
{
    // The length goes low byte first, so 300 bytes give 0x2C, 0x01. A file must stay below 65536
    // bytes, or the length wraps and the target takes the rest for further files.
    seed.push_back(kind);
    seed.push_back(static_cast<unsigned char>(bytes.size()));
    seed.push_back(static_cast<unsigned char>(bytes.size() >> 8));
    seed.insert(seed.end(), bytes.begin(), bytes.end());
}

// DS1921, DS1922 and DS1923 record files with samples, comments, calibration and alarms.
std::vector<std::vector<unsigned char>> RecordFiles()
{
    std::vector<std::vector<unsigned char>> files;
    devices::DS1921FileFields ds1921;
    ds1921.mission.samples.assign(2100, 0x60);
    ds1921.mission.comment = "Dock 2\n";
    ds1921.readingTime = {10, 20, 12, 15, 6, 12};
    ds1921.coldGrace = 30;
    ds1921.hotGrace = 60;
    files.push_back(devices::BuildDS1921File(ds1921));

    devices::DS1922FileFields ds1922;
    // At two bytes a sample the 8192-byte log holds 4096, so a count of 5000 means the log has
    // wrapped and 904 early samples are overwritten.
    ds1922.missionControl = 0x15;  // 16-bit temperature, roll-over
    ds1922.sampleCount = 5000;
    ds1922.temperatureCalibration = {132, 0, 132, 128, 62, 0, 61, 0};
    ds1922.temperatureAlarms = 0x03;
    ds1922.lowThreshold = 100;
    ds1922.highThreshold = 150;
    ds1922.log.assign(8192, 0x84);
    ds1922.comment = "Van 7\nrear\n";
    files.push_back(devices::BuildDS1922File(ds1922));
    ds1922.configuration = 0x80;
    ds1922.missionControl = 0x01;
    files.push_back(devices::BuildDS1922File(ds1922));

    for (unsigned char missionControl : {0x0F, 0x07, 0x0B, 0x02}) {
        // Each copy starts from ds1922 as the second file left it, so the comment, log and
        // temperature alarms carry over.
        devices::DS1922FileFields ds1923 = ds1922;
        ds1923.configuration = 0x20;
        ds1923.missionControl = missionControl;
        ds1923.sampleCount = 3000;
        ds1923.humidityCalibration = {80, 42, 81, 187, 127, 34, 127, 234, 174, 26, 172, 137};
        ds1923.humidityAlarms = 0x03;
        ds1923.lowHumidityThreshold = 0x40;
        ds1923.highHumidityThreshold = 0x7A;
        files.push_back(devices::BuildDS1922File(ds1923));
    }
    return files;
}

}  // namespace

void WriteDriveSeeds(const std::filesystem::path& dir)
{
    const std::vector<std::vector<unsigned char>> records = RecordFiles();
    // The target computes 3 % (count + 2) - 1, which is index 2 with all seven records listed. The
    // drive target stops at eight record files, so these seven fit.
    std::vector<unsigned char> full{3};  // the third record asked singly; the download's receivers
    AddFile(full, 0, devices::ZkelFile({}));
    AddFile(full, 1, {0, 30, 0, 60, 0, 0});
    for (const auto& record : records)
        AddFile(full, 2, record);
    WriteSeed(dir, "drive_full", full);

    // Short ZKEL, GRACE of the wrong size, a stray file; the first asked singly, a download
    // without receivers.
    std::vector<unsigned char> damaged{0x81};
    AddFile(damaged, 0, {0x12, 0x34, 0});
    AddFile(damaged, 1, {0, 30, 0, 60, 0});
    AddFile(damaged, 2, std::vector<unsigned char>(100, 0xEE));
    // Kind 3 picks the size by the first byte: 2 % 4 selects 2844, and the target pads this single
    // byte with zeros to that length.
    AddFile(damaged, 3, {2});
    WriteSeed(dir, "drive_damaged", damaged);
}

void WriteRecordSeeds(const std::filesystem::path& dir)
{
    int fileNumber = 0;
    // The numbers follow the order in RecordFiles, so a file inserted there renames the seeds
    // after it.
    for (const auto& record : RecordFiles())
        WriteSeed(dir, "record_file_" + std::to_string(++fileNumber), record);

    devices::DS1921Fields plain;
    // Against the thresholds below, 0x90 lies above the high one and 0x40 under the low one, while
    // the other two are in range.
    plain.samples = {0x50, 0x7E, 0x90, 0x40};
    plain.lowThreshold = 0x48;
    plain.highThreshold = 0x80;
    plain.comment = "Fridge 3\nsecond line\n";
    WriteSeed(dir, "ds1921_plain", devices::BuildDS1921ReaderImage(plain));
    WriteSeed(dir, "ds1921_short", devices::BuildDS1921ReaderImage(plain, 2829));

    // The copy keeps the thresholds of plain, so every 0x30 sample lies below the low limit of
    // 0x48.
    devices::DS1921Fields rolled = plain;
    rolled.serial = 0x4F2000000042;
    rolled.rollover = true;
    rolled.samples.assign(3000, 0x30);
    rolled.missionStamped = false;
    rolled.clock12Hour = true;
    rolled.clock = {2012, 12, 31, 23, 59, 40};
    rolled.comment = std::string(100, 'c') + "\n" + std::string(200, 'd') + "\n";
    WriteSeed(dir, "ds1921_rolled", devices::BuildDS1921ReaderImage(rolled));

    // The record file kinds, blank but for the byte that names the DS1922 or DS1923 kind.
    WriteSeed(dir, "file_2844", std::vector<unsigned char>(2844, 0));
    for (unsigned char configuration : {0x20, 0x40, 0x60, 0x80}) {
        std::vector<unsigned char> image(8860, 0);
        image[46] = configuration;
        // The name carries the byte in decimal: 0x20 gives file_8860_32.
        WriteSeed(dir, "file_8860_" + std::to_string(configuration), image);
    }
}
