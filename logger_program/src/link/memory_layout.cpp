/*
 * Interprets the logger's header: copies its fields into a LoggerHeader and derives memory size,
 * support and log count from it. The three rules ask FamilyOf first, because a decoder family
 * overrides what the type letter alone would give. HeaderView supplies them all with byte and word
 * access. Nothing is kept between calls and no length is checked, so the caller must pass a full
 * header.
 */
#include "memory_layout.h"

#include <algorithm>

namespace {

// The rules read a header held either as bytes or as one int per byte.
template <typename Byte>
struct HeaderView {
    std::span<const Byte> bytes;

    // The mask keeps the low eight bits, so an int element of -1 reads as 255, the same as the
    // byte 0xFF.
    int At(int offset) const { return static_cast<int>(bytes[offset]) & 0xFF; }
    // Low byte first: 0x34 followed by 0x12 gives 0x1234.
    int Word(int offset) const { return At(offset) | At(offset + 1) << 8; }
    char Letter() const { return static_cast<char>(At(HeaderOffset::TypeLetter)); }
    int Version() const { return At(HeaderOffset::FirmwareVersion); }
    int Sensor() const { return At(HeaderOffset::SensorNumber); }
};

enum class DecoderFamily { None, G, P };

template <typename Byte>
DecoderFamily FamilyOf(const HeaderView<Byte>& h)
{
    if (h.Letter() == 'G' && (h.Sensor() == 1 || h.Sensor() == 2) && h.Version() <= 49)
        return DecoderFamily::G;
    // Versions up to 49 with this letter belong to no family and fall to the letter rules.
    if (h.Letter() == 'P' && h.Sensor() >= 1 && h.Sensor() <= 3 && h.Version() >= 50 && h.Version() <= 59)
        return DecoderFamily::P;
    return DecoderFamily::None;
}

template <typename Byte>
int MemorySizeRule(const HeaderView<Byte>& h)
{
    // This must precede the switch: P with version 52 and sensor 2 has 32768 bytes, while P with
    // version 45 gets 16384 below.
    if (FamilyOf(h) != DecoderFamily::None)
        return 32768;
    switch (h.Letter()) {
    case 'A':
    case 'P':
    case 'V':
        return 16384;
    case 'B':
        return 2048;
    case 'C':
        // Version 45 gives 32768; versions 39 and 60 both give 8192.
        return IsNewLayoutVersion(static_cast<std::uint8_t>(h.Version())) ? 32768 : 8192;
    case 'F':
        return 32768;
    default:
        return 8192;
    }
}

}  // namespace

LoggerHeader LoggerHeader::FromBytes(std::span<const std::uint8_t> bytes)
{
    const HeaderView<std::uint8_t> h{bytes};
    LoggerHeader header;
    header.SerialNumber = static_cast<std::uint16_t>(h.Word(HeaderOffset::SerialNumber));
    header.CommandByte = bytes[HeaderOffset::CommandByte];
    header.CommandArgument = bytes[HeaderOffset::CommandArgument];
    header.WrapFlag = bytes[HeaderOffset::WrapFlag];
    std::copy_n(&bytes[HeaderOffset::CurrentRaw], 3, header.CurrentRaw);
    header.BatteryRaw = bytes[HeaderOffset::BatteryRaw];
    header.WritePointer = static_cast<std::uint16_t>(h.Word(HeaderOffset::WritePointer));
    header.LogCount = static_cast<std::uint16_t>(h.Word(HeaderOffset::LogCount));
    header.DelayCounter = static_cast<std::uint16_t>(h.Word(HeaderOffset::DelayCounter));
    header.StateByte = bytes[HeaderOffset::StateByte];
    header.FirmwareVersion = bytes[HeaderOffset::FirmwareVersion];
    header.SensorNumber = bytes[HeaderOffset::SensorNumber];
    header.TypeLetter = h.Letter();
    header.DataStart = bytes[HeaderOffset::DataStart];
    std::copy_n(&bytes[HeaderOffset::StartTime], 6, header.StartTime);
    std::copy_n(&bytes[HeaderOffset::LastTime], 6, header.LastTime);
    std::copy_n(&bytes[HeaderOffset::ScaleConstants], 5, header.ScaleConstants);
    return header;
}

bool IsNewLayoutVersion(std::uint8_t version)
{
    return version >= 40 && version <= 59;
}

int CommentsBase(bool newLayout)
{
    // In the old layout the comments begin on byte 36, which is also the last of the five
    // ScaleConstants bytes, so that element holds comment text there.
    return newLayout ? 54 : 36;
}

int LoggerMemorySize(std::span<const std::uint8_t> header)
{
    return MemorySizeRule(HeaderView<std::uint8_t>{header});
}

int LoggerMemorySizeOf(std::span<const int, LoggerHeaderSize> header)
{
    return MemorySizeRule(HeaderView<int>{header});
}

bool LoggerFeatureTest(std::span<const std::uint8_t> header)
{
    const HeaderView<std::uint8_t> h{header};
    // The letter rule for P stops at version 49, so versions 50 to 59 pass only here, and only
    // with sensor 1 to 3.
    if (FamilyOf(h) != DecoderFamily::None)
        return true;
    const int v = h.Version();
    switch (h.Letter()) {
    case 'A':
        return v <= 59;
    case 'B':
        return v <= 40;
    case 'C':
    case 'E':
    case 'F':
    case 'P':
        return v <= 49;
    case 'V':
        return v <= 59 && h.Sensor() == 1;
    default:
        return false;
    }
}

long LogCount(std::span<const std::uint8_t> header)
{
    const HeaderView<std::uint8_t> h{header};
    const long count = h.Word(HeaderOffset::LogCount);
    const int wrapByte = h.At(HeaderOffset::WrapFlag);
    // The decoder families count from the header alone only while the ring has not wrapped;
    // the P family keeps six more count bits beside its wrap bit.
    switch (FamilyOf(h)) {
    case DecoderFamily::G:
        return wrapByte != 0 ? -1 : count;
    case DecoderFamily::P:
        // The six bits stand above the 16-bit count: a wrap byte of 0x02 with a count of 16 gives
        // 131088. Bit 0x40 is ignored.
        return (wrapByte & 0x80) != 0 ? -1 : static_cast<long>(wrapByte & 0x3F) << 16 | count;
    case DecoderFamily::None:
        break;
    }
    const char letter = h.Letter();
    // The stored count has 16 bits and starts again at 0 after 65535. A low count with the write
    // pointer already in the upper half is taken as one that has passed that limit: 500 becomes
    // 66036, but stays 500 while the pointer is below 8192.
    if ((letter == 'A' || letter == 'P' || letter == 'V') && h.Word(HeaderOffset::WritePointer) >= 8192 &&
        count < 7000)
        return count + 65536;
    return count;
}
