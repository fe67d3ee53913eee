/*
 * Lays field values out at fixed offsets in a zero-filled record, so whatever is not set reads as
 * 0. Dates and times go through the BCD helpers, while counters are split low byte first. Text
 * goes through WriteUserMemoryChain, which cuts it into pages that WriteUserMemoryPage frames and
 * checksums. The comment's chain is written before the directory, because its end gives the page
 * count the directory entry needs.
 */
#include "devices/ds1921_image.h"

#include <algorithm>
#include <stdexcept>

#include "record_comments.h"
#include "time_utils.h"

namespace devices {

namespace {

// With the length byte, the continuation byte and two CRC bytes, a full page takes 32 bytes.
constexpr int kPageDataMax = 28;
constexpr std::size_t kReaderStamp = 2824;

unsigned char Bcd(int value)
{
    // Only the last two digits are kept, so the year 2012 is stored as 12.
    return ZKEL::Int2Bcd(static_cast<unsigned char>(value % 100));
}

// The hours register: 24-hour BCD, or 12-hour mode (bit 6) with the PM bit 5.
unsigned char HoursRegister(int hour, bool twelveHour)
{
    if (!twelveHour)
        return Bcd(hour);
    // Midnight and noon both count as 12: hour 0 gives 0x52, hour 12 gives 0x72 and hour 15 gives
    // 0x63.
    const int h = hour % 12 == 0 ? 12 : hour % 12;
    return static_cast<unsigned char>(0x40 | (hour >= 12 ? 0x20 : 0) | Bcd(h));
}

}  // namespace

void WriteUserMemoryPage(unsigned char* userMemory, int page, const std::vector<unsigned char>& data,
                         int continuation)
{
    unsigned char* bytes = userMemory + page * ZKEL::kUserMemoryPageSize;
    // The length counts the data and the continuation byte but not itself or the CRC. Three data
    // bytes give length 4, the continuation at offset 4 and the CRC at 5 and 6. The caller keeps
    // the page in range and the data within 28 bytes.
    const int length = static_cast<int>(data.size()) + 1;
    bytes[0] = static_cast<unsigned char>(length);
    std::copy(data.begin(), data.end(), bytes + 1);
    bytes[length] = static_cast<unsigned char>(continuation);
    // The stored CRC is the complement, low byte first, so that the check over the page and its
    // CRC gives the 1-Wire residue.
    const unsigned short crc = static_cast<unsigned short>(
        ~ZKEL::Crc16(static_cast<unsigned short>(page), bytes, static_cast<std::size_t>(length) + 1));
    bytes[length + 1] = static_cast<unsigned char>(crc & 0xFF);
    bytes[length + 2] = static_cast<unsigned char>(crc >> 8);
}

int WriteUserMemoryChain(unsigned char* userMemory, int firstPage, const std::vector<unsigned char>& data)
{
    int page = firstPage;
    std::size_t at = 0;
    // The body runs at least once, so empty data still gets a page. From page 1, 60 bytes fill
    // pages 1 to 3 with 28, 28 and 4 bytes, continuing at 2, 3 and 0, and the result is 4.
    do {
        // Checked before each write, so nothing lands past the last page, though the pages before
        // it are already filled when this throws.
        if (page >= ZKEL::kUserMemoryPages)
            throw std::length_error("text does not fit the user memory");
        const std::size_t take = std::min<std::size_t>(kPageDataMax, data.size() - at);
        const bool last = at + take == data.size();
        WriteUserMemoryPage(userMemory, page, {data.begin() + at, data.begin() + at + take},
                            last ? 0 : page + 1);
        at += take;
        ++page;
    } while (at < data.size());
    return page;
}

int WriteUserMemoryDirectory(unsigned char* userMemory, const std::vector<DirectoryEntry>& entries)
{
    std::vector<unsigned char> data = {'A', 'A', 0, 0x80, 0x01, 0, 0};  // control entry
    for (const DirectoryEntry& e : entries) {
        // The name must have exactly 4 characters to keep entries at 7 bytes, like the control
        // entry. A page then holds the control entry and three others; a fourth would spill into
        // page 1.
        data.insert(data.end(), e.name.begin(), e.name.end());
        data.push_back(e.extension);
        data.push_back(e.startPage);
        data.push_back(e.pageCount);
    }
    return WriteUserMemoryChain(userMemory, 0, data);
}

std::vector<unsigned char> BuildDS1921ReaderImage(const DS1921Fields& f, std::size_t size)
{
    std::vector<unsigned char> image(kDS1921ReaderImageSize, 0);
    image[0] = f.familyCode;
    // The serial goes in low byte first: 0x064000000001 puts 0x01 at offset 1 and 0x06 at offset
    // 6.
    for (int i = 0; i < 6; ++i)
        image[1 + i] = static_cast<unsigned char>(f.serial >> (8 * i));

    image[8] = Bcd(f.clock.second);
    image[9] = Bcd(f.clock.minute);
    image[10] = HoursRegister(f.clock.hour, f.clock12Hour);
    image[12] = Bcd(f.clock.day);
    // A BCD month needs only the low five bits, which leaves bit 7 free for the century: January
    // 2012 gives 0x81.
    image[13] = static_cast<unsigned char>(Bcd(f.clock.month) | (f.clock.year < 2100 ? 0x80 : 0));
    image[14] = Bcd(f.clock.year);

    image[19] = f.lowThreshold;
    image[20] = f.highThreshold;
    image[21] = f.sampleRateMinutes;
    image[22] = f.rollover ? 0x08 : 0;
    image[26] = static_cast<unsigned char>(f.startDelayMinutes);
    image[27] = static_cast<unsigned char>(f.startDelayMinutes >> 8);
    if (f.missionStamped) {
        image[29] = Bcd(f.missionStart.minute);
        image[30] = HoursRegister(f.missionStart.hour, false);
        image[31] = Bcd(f.missionStart.day);
        image[32] = Bcd(f.missionStart.month);
        image[33] = Bcd(f.missionStart.year);
    }
    // An explicit count may differ from the samples given, for instance to describe a long mission
    // with few readings. 3000 is stored as 0xB8, 0x0B, 0.
    const unsigned count = f.sampleCount != 0 ? f.sampleCount : static_cast<unsigned>(f.samples.size());
    image[34] = static_cast<unsigned char>(count);
    image[35] = static_cast<unsigned char>(count >> 8);
    image[36] = static_cast<unsigned char>(count >> 16);

    for (std::size_t k = 0; k < f.samples.size(); ++k)
        image[kDS1921Log + k % 2048] = f.samples[k];

    if (!f.comment.empty()) {
        unsigned char* userMemory = image.data() + kDS1921UserMemory;
        // Page 0 is left for the directory, so the chain starts at 1 and next - 1 is its page
        // count: a 60-character comment gives next 4 and count 3.
        const int next = WriteUserMemoryChain(userMemory, 1, {f.comment.begin(), f.comment.end()});
        WriteUserMemoryDirectory(userMemory, {{"ZKEL", 0, 1, static_cast<unsigned char>(next - 1)}});
    }

    const DateTime& r = f.readingTime;
    image[kReaderStamp] = Bcd(r.second);
    image[kReaderStamp + 1] = Bcd(r.minute);
    image[kReaderStamp + 2] = Bcd(r.hour);
    // A BCD day fits in six bits, and the top two hold the year modulo 4: the 15th in 2014 gives
    // 0x80 | 0x15 = 0x95.
    image[kReaderStamp + 3] = static_cast<unsigned char>(((r.year % 4) << 6) | Bcd(r.day));
    image[kReaderStamp + 4] = Bcd(r.month);
    image[kReaderStamp + 5] = f.baseYear;

    // The size can only shorten the record; 2829 drops just the base year, and a larger size still
    // gives 2830 bytes.
    image.resize(std::min(size, kDS1921ReaderImageSize));
    return image;
}

}  // namespace devices
