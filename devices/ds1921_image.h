// Builds DS1921 reader record images (2830 bytes, or 2829 without the base-year byte) from field
// values, as the reader's flash holds them: the iButton's ROM id, register page, data log and
// user memory, then the reader's clock stamp and base year.
#ifndef KALV_DEVICES_DS1921_IMAGE_H
#define KALV_DEVICES_DS1921_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devices {

struct DateTime {
    int year = 2012;
    int month = 1;  // 1 to 12
    int day = 1;
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;
};

struct DS1921Fields {
    unsigned char familyCode = 0x21;
    // 48-bit serial number; its top 12 bits are the variant code (0x4F2 and 0x3B2 log in eighths
    // of a degree, the others in halves).
    std::uint64_t serial = 0x064000000001;

    DateTime clock;           // the iButton's clock when the reader read it
    bool clock12Hour = false;  // keep the clock's hours register in 12-hour mode

    bool missionStamped = true;  // false: the mission time stamp's date is 0
    DateTime missionStart;       // minute resolution; written in 24-hour mode
    unsigned char sampleRateMinutes = 10;
    unsigned char lowThreshold = 0;   // raw alarm thresholds
    unsigned char highThreshold = 0xFF;
    bool rollover = false;
    unsigned startDelayMinutes = 0;
    unsigned sampleCount = 0;  // the 24-bit mission counter; defaults to samples.size() if 0

    // Raw readings in mission order: sample k lands at log position k mod 2048, so more than
    // 2048 samples overwrite the oldest as a rolled-over log does.
    std::vector<unsigned char> samples;

    // The text of the comment file (lines end with '\n'); empty: the user memory stays blank.
    std::string comment;

    DateTime readingTime;  // the reader's clock when it read the iButton
    unsigned char baseYear = 12;  // years after 2000
};

constexpr std::size_t kDS1921ReaderImageSize = 2830;
constexpr std::size_t kDS1921UserMemory = 2312;
constexpr std::size_t kDS1921Log = 264;

std::vector<unsigned char> BuildDS1921ReaderImage(const DS1921Fields& fields,
                                                  std::size_t size = kDS1921ReaderImageSize);

// The pieces of the user memory's file structure, for images built by hand.
// One page: length, data, continuation, CRC16 (data of at most 28 bytes).
void WriteUserMemoryPage(unsigned char* userMemory, int page, const std::vector<unsigned char>& data,
                         int continuation);
// A chain over consecutive pages from firstPage, 28 data bytes a page; answers the next free page.
int WriteUserMemoryChain(unsigned char* userMemory, int firstPage, const std::vector<unsigned char>& data);
struct DirectoryEntry {
    std::string name;  // 4 characters
    unsigned char extension;
    unsigned char startPage;
    unsigned char pageCount;
};
// The directory chain at page 0: a 7-byte control entry, then the entries.
int WriteUserMemoryDirectory(unsigned char* userMemory, const std::vector<DirectoryEntry>& entries);

}  // namespace devices

#endif
