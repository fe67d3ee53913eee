#include "devices/record_file_images.h"

#include <algorithm>
#include <stdexcept>

#include "record_comments.h"

namespace devices {

namespace {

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

void PutLog(Bytes& image, std::size_t at, const Bytes& log, std::size_t logSize)
{
    if (log.size() > logSize)
        throw std::invalid_argument("log longer than the device's data log");
    Put(image, at, log);
}

// One page of a page chain: length, data, continuation, then the CRC that makes the page check.
void WritePage(UserMemory& memory, int page, const unsigned char* data, std::size_t count, int next)
{
    unsigned char* bytes = memory.data() + 32 * page;
    bytes[0] = static_cast<unsigned char>(count + 1);
    std::copy_n(data, count, bytes + 1);
    bytes[count + 1] = static_cast<unsigned char>(next);
    const unsigned short crc = static_cast<unsigned short>(
        ~ZKEL::Crc16(static_cast<unsigned short>(page), bytes, count + 2));
    bytes[count + 2] = static_cast<unsigned char>(crc);
    bytes[count + 3] = static_cast<unsigned char>(crc >> 8);
}

}  // namespace

UserMemory CommentUserMemory(const std::string& text)
{
    constexpr std::size_t perPage = 28;  // data bytes a page carries besides its continuation
    const std::size_t pages = std::max<std::size_t>(1, (text.size() + perPage - 1) / perPage);
    if (pages > 15)
        throw std::invalid_argument("comment longer than the user memory");
    UserMemory memory{};
    // Directory: a 7-byte control entry, then the entry naming the file at page 1.
    const unsigned char directory[14] = {0xAA, 0, 0, 0, 0, 0, 0,
                                         'Z', 'K', 'E', 'L', 0, 1, static_cast<unsigned char>(pages)};
    WritePage(memory, 0, directory, sizeof directory, 0);
    for (std::size_t p = 0; p < pages; ++p) {
        const std::size_t from = p * perPage;
        const std::size_t count = std::min(perPage, text.size() - std::min(from, text.size()));
        const int next = p + 1 < pages ? static_cast<int>(p + 2) : 0;
        WritePage(memory, static_cast<int>(p + 1), reinterpret_cast<const unsigned char*>(text.data()) + from,
                  count, next);
    }
    return memory;
}

Bytes BuildDS1921File(const DS1921FileFields& f)
{
    Bytes image(2844, 0);
    image[0] = f.family;
    Put(image, 1, f.serial);
    Put(image, 8, f.clock);
    image[19] = f.lowThreshold;
    image[20] = f.highThreshold;
    image[21] = f.sampleRate;
    image[22] = f.control;
    PutLittle(image, 26, f.startDelay, 2);
    Put(image, 29, f.missionStamp);
    PutLittle(image, 34, f.sampleCount, 3);
    PutLog(image, 264, f.log, 2048);
    Put(image, 2312, f.userMemory);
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
    PutLog(image, 136, f.log, 8192);
    Put(image, 8328, f.userMemory);
    Put(image, 8840, f.readingTime);
    PutBig16(image, 8846, f.coldGrace);
    PutBig16(image, 8848, f.hotGrace);
    return image;
}

}  // namespace devices
