/*
 * Lays field values out at fixed byte offsets to form whole record files. The DS1921 file extends
 * the image the reader record shares with it, while the DS1922 file starts from zeros, so gaps
 * between fields stay zero. The Put helpers check no bounds, so each image gets its full size
 * first.
 */
#include "devices/record_file_images.h"

#include <algorithm>
#include <stdexcept>

namespace devices {

namespace {

constexpr std::size_t kDS1921ImageSize = 2824;  // what the reader record and the file share
constexpr std::size_t kDS1922UserMemory = 8328;

// Low byte first: 0x012345 with count 3 gives 45 23 01. Bits above count bytes are dropped.
void PutLittle(Bytes& image, std::size_t at, unsigned value, int count)
{
    for (int i = 0; i < count; ++i)
        image[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

void PutBig16(Bytes& image, std::size_t at, unsigned value)
{
    image[at] = static_cast<unsigned char>(value >> 8);
    image[at + 1] = static_cast<unsigned char>(value);
}

template <class Range>
void Put(Bytes& image, std::size_t at, const Range& bytes)
{
    std::copy(std::begin(bytes), std::end(bytes), image.begin() + static_cast<long>(at));
}

}  // namespace

Bytes BuildDS1921File(const DS1921FileFields& f)
{
    Bytes image = BuildDS1921ReaderImage(f.mission);
    image.resize(2844);
    // resize zeroes only bytes it adds; this also clears anything the reader image already held
    // from byte 2824 on.
    std::fill(image.begin() + kDS1921ImageSize, image.end(), 0);
    Put(image, 2824, f.readingTime);
    PutBig16(image, 2830, f.coldGrace);
    PutBig16(image, 2832, f.hotGrace);
    return image;
}

Bytes BuildDS1922File(const DS1922FileFields& f)
{
    Bytes image(8860, 0);
    image[0] = f.family;
    Put(image, 1, f.serial);
    Put(image, 8, f.clock);
    PutLittle(image, 14, f.sampleRate, 2);
    image[16] = f.lowThreshold;
    image[17] = f.highThreshold;
    image[18] = f.lowHumidityThreshold;
    image[19] = f.highHumidityThreshold;
    image[24] = f.temperatureAlarms;
    image[25] = f.humidityAlarms;
    image[26] = f.highSpeed ? 0x02 : 0x00;
    image[27] = f.missionControl;
    PutLittle(image, 30, f.startDelay, 3);
    Put(image, 33, f.missionStamp);
    PutLittle(image, 40, f.sampleCount, 3);
    image[46] = f.configuration;
    Put(image, 72, f.temperatureCalibration);
    Put(image, 80, f.humidityCalibration);
    // The log starts at 136, and 136 + 8192 = 8328, where user memory begins; a longer log would
    // run into it.
    if (f.log.size() > 8192)
        throw std::invalid_argument("log longer than the device's data log");
    Put(image, 136, f.log);
    if (!f.comment.empty()) {
        unsigned char* userMemory = image.data() + kDS1922UserMemory;
        const int next = WriteUserMemoryChain(userMemory, 1, {f.comment.begin(), f.comment.end()});
        // Written after the chain because its last value comes from the chain's result: a result
        // of 3 stores 2.
        WriteUserMemoryDirectory(userMemory, {{"ZKEL", 0, 1, static_cast<unsigned char>(next - 1)}});
    }
    Put(image, 8840, f.readingTime);
    // The grace values are high byte first, unlike the rate, delay and count above.
    PutBig16(image, 8846, f.coldGrace);
    PutBig16(image, 8848, f.hotGrace);
    return image;
}

}  // namespace devices
