// Where things stand in a logger's memory, as the links read it: the header's fields, the
// device bytes, addressing and write pages, the comment area, and the rules the header gives
// for memory size, support and log count.
#ifndef ZKDLW_MEMORY_LAYOUT_H
#define ZKDLW_MEMORY_LAYOUT_H

#include <cstdint>
#include <span>

// Byte offsets of the header fields in the logger image.
namespace HeaderOffset {
constexpr int SerialNumber = 0;     // 16-bit LE
constexpr int CommandByte = 2;
constexpr int CommandArgument = 3;
constexpr int WrapFlag = 4;
constexpr int CurrentRaw = 5;       // 3 bytes
constexpr int BatteryRaw = 8;
constexpr int WritePointer = 9;     // 16-bit LE
constexpr int LogCount = 11;        // 16-bit LE
constexpr int DelayCounter = 13;    // 16-bit LE
constexpr int StateByte = 15;
constexpr int FirmwareVersion = 16;
constexpr int SensorNumber = 17;
constexpr int TypeLetter = 18;
constexpr int DataStart = 19;
constexpr int StartTime = 20;       // 6 bytes: year - 1900, month, day, hour, minute, second
constexpr int LastTime = 26;        // 6 bytes
constexpr int ScaleConstants = 32;  // 5 bytes
constexpr int AlarmBlock = 37;      // 11 bytes, new layout only
constexpr int Reserved = 48;        // 6 bytes, new layout only
}  // namespace HeaderOffset

// The header the logger operations read to describe a logger.
constexpr int LoggerHeaderSize = 37;

// I2C device bytes of the logger's memories.
constexpr std::uint8_t MainMemoryDevice = 0xA0;
constexpr std::uint8_t ProtectedMemoryDevice = 0xA2;

// On the one-byte-addressed 2048-byte part, address bits 8-10 travel in the device byte.
constexpr std::uint8_t OneByteAddressDevice(int address)
{
    return static_cast<std::uint8_t>(MainMemoryDevice | ((address >> 8) & 7) << 1);
}

// A write runs within one write page of the memory; bytes past the page's end would wrap onto
// its start.
constexpr int WritePageSize(bool twoByteAddressing)
{
    return twoByteAddressing ? 32 : 16;
}

struct LoggerHeader {
    std::uint16_t SerialNumber = 0;
    std::uint8_t CommandByte = 0;
    std::uint8_t CommandArgument = 0;
    std::uint8_t WrapFlag = 0;
    std::uint8_t CurrentRaw[3] = {};
    std::uint8_t BatteryRaw = 0;
    std::uint16_t WritePointer = 0;
    std::uint16_t LogCount = 0;
    std::uint16_t DelayCounter = 0;
    std::uint8_t StateByte = 0;
    std::uint8_t FirmwareVersion = 0;
    std::uint8_t SensorNumber = 0;
    char TypeLetter = 0;
    std::uint8_t DataStart = 0;
    std::uint8_t StartTime[6] = {};
    std::uint8_t LastTime[6] = {};
    std::uint8_t ScaleConstants[5] = {};

    // bytes holds at least LoggerHeaderSize bytes.
    static LoggerHeader FromBytes(std::span<const std::uint8_t> bytes);

    bool IsStopped() const { return (StateByte & 0x03) == 0x03; }
    bool DelayedStartPending() const { return (StateByte & 0x04) != 0; }
    bool WrapMode() const { return (StateByte & 0x08) != 0; }
    int IntervalIndex() const { return StateByte >> 4; }
};

bool IsNewLayoutVersion(std::uint8_t version);
int CommentsBase(bool newLayout);

// Each takes a header of at least LoggerHeaderSize bytes.
int LoggerMemorySize(std::span<const std::uint8_t> header);
int LoggerMemorySizeOf(std::span<const int, LoggerHeaderSize> header);  // one byte value each
bool LoggerFeatureTest(std::span<const std::uint8_t> header);
long LogCount(std::span<const std::uint8_t> header);  // -1 when a decoder family cannot count

// Shown with the type letter, the version and the sensor number when a logger is not supported.
constexpr const char* IncompatibleLoggerFormat =
    "This version of the software is not compatible with this logger. (%c/%d-%d)";

// The four comment lines, each cut to 40 characters and ended by a carriage return; the
// sample ring starts right after it (DataStart = CommentsBase + its length).
constexpr int CommentLineLength = 40;

#endif
