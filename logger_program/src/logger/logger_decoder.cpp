/*
 * Decodes the memory of two logger families, G with thermistors and P with Pt100 sensors.
 * DecoderCreate copies the bytes, picks a family by type letter, sensor number and firmware
 * version, and attaches that family's function table; the public functions at the end forward
 * through it. Samples are walked from the ring as a bit stream of status and data packets, which
 * each family unpacks and converts with its own functions. CountSamples must succeed before the
 * start time or the samples can be read, because the count it leaves in the decoder's state is
 * needed there.
 */
#include "logger_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <new>
#include <optional>

#include "logger_memory.h"
#include "port_slots.h"
#include "raw_readings.h"
#include "text_format.h"

namespace {

// Also the end of the sample ring in both families.
constexpr int FamilyMemorySize = 32768;

// Steinhart-Hart coefficients of the G family's sensors.
struct ThermistorSet {
    const char* name;
    double A, B, C, D;
};

// C is 0 in both sets, and GAlarmsToRaw depends on that: its inverse solves a cubic without a
// squared term.
const ThermistorSet ThermistorSets[2] = {
    {"T1 (-40 -- +85\xB0" "C)", 0.00147111365, 0.000237693359, 0, 1.0436708e-07},
    {"T2 (-100 -- +200\xB0" "C)", 0.00179203717, 0.000335313533, 0, 1.96819947e-07},
};

// The P family's Pt100 ranges: the value of raw reading 2 and the step per count.
struct PtSensor {
    const char* name;
    double low;
    double step;
};

// Indexed by the header's sensor number less 1.
const PtSensor PtSensors[3] = {
    {"PT100 (-200 -- +120\xB0" "C)", -200, 0.1},
    {"PT100 (-40 -- +300\xB0" "C)", -40, 0.1},
    {"PT100 (-40 -- +120\xB0" "C)", -40, 0.04},
};

// Indexed by the high half of the state byte less 1: a state byte of 0x6x means 60 seconds.
const int IntervalSeconds[13] = {1, 2, 5, 10, 30, 60, 120, 300, 600, 1800, 3600, 7200, 21600};

}  // namespace

// What a decoder keeps beside its image. sampleCount means something only while counted is 1.
// FamilyOf sets either set or sensor, and the family's functions use theirs without a test for
// null. The names and sensor records point into the constant tables above and need no release.
struct DecoderState {
    long sampleCount = 0;
    int nextSample = 0;
    int counted = 0;
    double values[2] = {};
    int units[2] = {};
    const ThermistorSet* set = nullptr;  // G
    const PtSensor* sensor = nullptr;    // P
    const char* channelName = nullptr;
    int channelUnit = UnitCelsius;
};

// Defined here, after DecoderState is complete, because destroying the state needs its full type.
LoggerDecoder::~LoggerDecoder() = default;

namespace {

using Image = std::vector<std::uint8_t>;

// The offset is not tested. DecoderCreate takes no image shorter than LoggerHeaderSize, so offsets
// within the header can be read.
int Byte(const LoggerDecoder& d, int offset)
{
    return d.image[offset];
}

int Word(const LoggerDecoder& d, int offset)
{
    return d.image[offset] | d.image[offset + 1] << 8;
}

// --- Operations both families share ---

int SameMemorySize(LoggerDecoder&)
{
    return FamilyMemorySize;
}

// Letter G, serial number 123 and sensor 1 give G00123-1.
int SameLoggerId(LoggerDecoder& d, std::string& id)
{
    id = FormatText("%c%05ld-%d", static_cast<char>(Byte(d, HeaderOffset::TypeLetter)),
                    static_cast<long>(Word(d, HeaderOffset::SerialNumber)), Byte(d, HeaderOffset::SensorNumber));
    return DecoderOk;
}

int SameInterval(LoggerDecoder& d, int& seconds)
{
    const int n = Byte(d, HeaderOffset::StateByte) >> 4;
    // The half byte can hold 0 to 15, but only 1 to 13 have an entry in the table.
    if (n < 1 || n > 13)
        return DecoderBadInterval;
    seconds = IntervalSeconds[n - 1];
    return DecoderOk;
}

int SameComments(LoggerDecoder& d, std::array<std::string, DecoderCommentLines>& lines)
{
    const std::size_t base = CommentsBase(IsNewLayoutVersion(static_cast<std::uint8_t>(Byte(d, HeaderOffset::FirmwareVersion))));
    // A header alone ends before its comments; only the bytes held are read.
    const std::size_t end = std::min<std::size_t>(Byte(d, HeaderOffset::DataStart), d.image.size());
    // Collected apart, so that lines left over from an earlier call are replaced as a whole. A
    // carriage return ends a line; characters beyond DecoderCommentLength and lines beyond
    // DecoderCommentLines are dropped.
    std::array<std::string, DecoderCommentLines> text;
    int line = 0;
    for (std::size_t i = base; i < end && line < DecoderCommentLines; ++i) {
        const char c = static_cast<char>(d.image[i]);
        if (c == '\r')
            ++line;
        else if (text[line].size() < DecoderCommentLength)
            text[line] += c;
    }
    lines = text;
    return DecoderOk;
}

// Until the ring wraps, the first sample is still held and the header's start time is right. After
// that the oldest samples are gone, and the time of the first one left is counted back from the
// last.
int SameStartTime(LoggerDecoder& d, DecoderTime& time)
{
    if (!d.state->counted)
        return DecoderNoCount;
    int wrapped = 0;
    d.operations->Wrapped(d, wrapped);
    if (!wrapped) {
        const int t = HeaderOffset::StartTime;
        time = {Byte(d, t) + 1900, Byte(d, t + 1), Byte(d, t + 2), Byte(d, t + 3), Byte(d, t + 4), Byte(d, t + 5)};
        return DecoderOk;
    }
    int interval = 0;
    if (const int status = SameInterval(d, interval))
        return status;
    // The first sample lies count intervals before the last time; whole days go to the day of
    // the month so that no field overflows before the calendar normalises it.
    const long long back = static_cast<long long>(d.state->sampleCount) * interval - Word(d, HeaderOffset::DelayCounter);
    const int l = HeaderOffset::LastTime;
    std::tm local{};
    local.tm_year = Byte(d, l);
    local.tm_mon = Byte(d, l + 1) - 1;
    // With 1000 samples at 600 seconds and a counter of 0, back is 600000 seconds: 6 days come off
    // the day of the month and the other 81600 seconds off the seconds. mktime then brings both
    // fields into range.
    local.tm_mday = static_cast<int>(Byte(d, l + 2) - back / 86400);
    local.tm_hour = Byte(d, l + 3);
    local.tm_min = Byte(d, l + 4);
    local.tm_sec = static_cast<int>(Byte(d, l + 5) - back % 86400);
    // Lets mktime find out whether daylight saving time held on that date.
    local.tm_isdst = -1;
    if (std::mktime(&local) == static_cast<std::time_t>(-1))
        return DecoderDamaged;
    time = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return DecoderOk;
}

int SameBattery(LoggerDecoder& d, double& volts, int& state)
{
    const int raw = Byte(d, HeaderOffset::BatteryRaw);
    // Zero would be a division by zero below.
    if (raw == 0)
        return DecoderDamaged;
    const float v = 640.0f / static_cast<float>(raw);
    volts = v;
    // The test against 3.1 must come before the one against 3.3, or state 3 could not be reached.
    // Raw 128 is 5.0 V and state 2, 160 is 4.0 V and 0, 200 is 3.2 V and 1, 210 is about 3.05 V
    // and 3.
    state = v > 4.0f ? 2 : v < 3.1f ? 3 : v < 3.3f ? 1 : 0;
    return DecoderOk;
}

int SameSensorInfo(LoggerDecoder& d, SensorInformation& info)
{
    info.channels = 1;
    // These point into the decoder's state, so they end with the decoder.
    info.names = &d.state->channelName;
    info.units = &d.state->channelUnit;
    return DecoderOk;
}

// --- The sample ring ---

// The ring's bytes, oldest first.
int RingBytes(LoggerDecoder& d, Image& ring)
{
    int wrapped = 0;
    d.operations->Wrapped(d, wrapped);
    const int writePointer = Word(d, HeaderOffset::WritePointer);
    const int dataStart = Byte(d, HeaderOffset::DataStart);
    // The ring runs to the end of the memory, so only a whole memory image can be walked.
    if (d.image.size() < FamilyMemorySize)
        return DecoderTooShort;
    // A write pointer equal to the memory size is valid: it stands just past the last byte.
    if (writePointer < dataStart || writePointer > FamilyMemorySize)
        return DecoderDamaged;
    ring.clear();
    // After a wrap the byte at the write pointer is the oldest. With the pointer at 1000, bytes
    // 1000 to 32767 come first, then those from dataStart to 999.
    if (wrapped)
        ring.assign(d.image.begin() + writePointer, d.image.begin() + FamilyMemorySize);
    ring.insert(ring.end(), d.image.begin() + dataStart, d.image.begin() + writePointer);
    return DecoderOk;
}

// The ring as one bit stream, most significant bit first.
class BitReader {
public:
    // Keeps a reference, so the bytes must outlive the reader.
    BitReader(const Image& bytes, std::size_t firstByte) : bytes_(bytes), bit_(firstByte * 8) {}
    // To be asked before each Peek or Take, since Read does not test for the end of the bytes.
    bool Has(int count) const { return bit_ + count <= bytes_.size() * 8; }
    unsigned Peek(int count) const { return Read(bit_, count); }
    unsigned Take(int count)
    {
        const unsigned value = Read(bit_, count);
        bit_ += count;
        return value;
    }

private:
    // A field is at most 24 bits long, so the bytes that hold it fit in 64 bits; they are read
    // whole and the field is cut out of them, rather than bit by bit.
    unsigned Read(std::size_t from, int count) const
    {
        // Reached for the status codes that carry no argument.
        if (count == 0)
            return 0;
        // For 5 bits from bit 6, end is 11, bytes 0 and 1 are read, and the 5 bits after the field
        // are shifted out before the mask.
        const std::size_t end = from + static_cast<std::size_t>(count);
        std::uint64_t held = 0;
        for (std::size_t byte = from / 8; byte < (end + 7) / 8; ++byte)
            held = held << 8 | bytes_[byte];
        const std::size_t bitsAfter = (8 - end % 8) % 8;
        return static_cast<unsigned>(held >> bitsAfter & ((std::uint64_t{1} << count) - 1));
    }
    const Image& bytes_;
    std::size_t bit_;
};

// Packets follow the first pair of zero bytes.
std::size_t AfterSyncPair(const Image& ring)
{
    // A wrapped ring can begin in the middle of a packet, so reading has to wait for this mark.
    // The bytes 5, 0, 0, 9 give 3, the index of the 9. Without a pair the result is the end of the
    // ring, and no sample is read.
    for (std::size_t i = 1; i < ring.size(); ++i)
        if (ring[i - 1] == 0 && ring[i] == 0)
            return i + 1;
    return ring.size();
}

// A status packet (head 0): its code and argument. False for a code that is not valid; a
// packet cut off by the end of the ring ends the stream.
bool SkipStatusPacket(BitReader& bits, bool& ended)
{
    // WalkRing only peeked at the head, so it is taken here.
    bits.Take(4);
    if (!bits.Has(4)) {
        ended = true;
        return true;
    }
    int argumentBits = 0;
    // The code sets the length of the argument, which is skipped unread. Any other code leaves the
    // length unknown and the rest of the stream unreadable.
    switch (bits.Take(4)) {
    case 0:
    case 3:
        argumentBits = 8;
        break;
    case 4:
        argumentBits = 16;
        break;
    case 6:
    case 7:
        break;
    default:
        return false;
    }
    if (!bits.Has(argumentBits))
        ended = true;
    else
        bits.Take(argumentBits);
    return true;
}

// Each family's data packet hands its samples (one or two channel raw values) to the sink.
using RawSink = std::function<void(int channels, int raw1, int raw2)>;
using DataPacketReader = bool (*)(BitReader& bits, const RawSink& sink);  // false at the end

// A packet is 24 bits: raw1 in bits 12 to 22, a flag in bit 11 and raw2 in bits 0 to 10. With the
// flag set, both are samples of one channel, one after the other: 0xC00C10 gives 1024, then 1040.
bool ReadGPacket(BitReader& bits, const RawSink& sink)
{
    if (!bits.Has(24))
        return false;
    const unsigned packet = bits.Take(24);
    const int raw1 = (packet >> 12) & 0x7FF;
    const int raw2 = packet & 0x7FF;
    if (packet & 0x800) {
        sink(1, raw1, 0);
        sink(1, raw2, 0);
    } else if (raw2 & 0x7F0) {
        // One sample of two channels. A raw2 below 16 is taken as no second channel, and only raw1
        // is handed on.
        sink(2, raw1, raw2);
    } else {
        sink(1, raw1, 0);
    }
    return true;
}

// The head chooses the packing: 1 repeats the value nine times, 2 to 8 give the value and eight
// differences of that many bits, and 14 gives the value alone. Any other head is passed over with
// its 12 bits and yields no sample.
bool ReadPPacket(BitReader& bits, const RawSink& sink)
{
    if (!bits.Has(16))
        return false;
    const int head = static_cast<int>(bits.Take(4));
    int value = static_cast<int>(bits.Take(12));
    if (head == 1) {
        for (int i = 0; i < 9; ++i)
            sink(1, value, 0);
    } else if (head >= 2 && head <= 8) {
        // Tested before the first sample is handed on, so a packet cut off by the end of the ring
        // yields none.
        if (!bits.Has(8 * head))
            return false;
        sink(1, value, 0);
        // The top bit of a difference is its sign, and set means plus. With head 4 the mask is 7,
        // so 1011 adds 3 and 0011 takes off 3. Each difference applies to the value before it.
        const int magnitudeMask = (1 << (head - 1)) - 1;
        for (int i = 0; i < 8; ++i) {
            const int delta = static_cast<int>(bits.Take(head));
            const int magnitude = delta & magnitudeMask;
            value += (delta >> (head - 1)) ? magnitude : -magnitude;
            sink(1, value, 0);
        }
    } else if (head == 14) {
        sink(1, value, 0);
    }
    return true;
}

// Sends each packet to the status or the data reader by its first four bits. An incomplete last
// packet is a normal end and gives DecoderOk. An invalid status code gives DecoderDamaged, but the
// samples before it have already reached the sink.
int WalkRing(LoggerDecoder& d, DataPacketReader readPacket, const RawSink& sink)
{
    Image ring;
    if (const int status = RingBytes(d, ring))
        return status;
    BitReader bits(ring, AfterSyncPair(ring));
    bool ended = false;
    // Every packet takes at least 8 bits or ends the stream, so the loop cannot stand still.
    while (!ended && bits.Has(4)) {
        if (bits.Peek(4) == 0) {
            if (!SkipStatusPacket(bits, ended))
                return DecoderDamaged;
        } else {
            ended = !readPacket(bits, sink);
        }
    }
    return DecoderOk;
}

// Counts calls of the sink, so a sample of two channels counts once. The state changes only when
// the whole ring could be walked.
int CountWith(LoggerDecoder& d, DataPacketReader readPacket)
{
    long count = 0;
    if (const int status = WalkRing(d, readPacket, [&count](int, int, int) { ++count; }))
        return status;
    d.state->sampleCount = count;
    d.state->counted = 1;
    return DecoderOk;
}

// Converts each sample's raw values and hands it on with a running index.
using RawToCelsius = double (*)(const DecoderState& state, int raw);

int ReadSamplesWith(LoggerDecoder& d, DataPacketReader readPacket, RawToCelsius convert,
                    const SampleFunction& function)
{
    DecoderState& s = *d.state;
    if (!s.counted)
        return DecoderNoCount;
    // Each run numbers its samples from 0 again.
    s.nextSample = 0;
    return WalkRing(d, readPacket, [&](int channels, int raw1, int raw2) {
        s.values[0] = convert(s, raw1);
        // A sample of one channel leaves 0 in the second place instead of the value of an earlier
        // one.
        s.values[1] = channels == 2 ? convert(s, raw2) : 0;
        s.units[0] = s.units[1] = UnitCelsius;
        function(DecoderReading{s.nextSample++, channels, s.values, s.units});
    });
}

// Stores a raw threshold's low 16 bits; an unset alarm's threshold is never read, so one that
// has no raw reading becomes 0 there.
int StoreThresholds(const std::optional<int> (&computed)[2], const int (&limitTypes)[2], std::uint16_t (&raw)[2])
{
    // Filled apart, so that a refusal of the second alarm leaves raw unchanged.
    std::uint16_t result[2];
    for (int i = 0; i < 2; ++i) {
        // The block holds 16 bits: a threshold beyond them has no raw reading there.
        const bool fits = computed[i] && *computed[i] >= 0 && *computed[i] <= 0xFFFF;
        if (!fits && limitTypes[i] != AlarmNone)
            return DecoderBadThreshold;
        result[i] = fits ? static_cast<std::uint16_t>(*computed[i]) : 0;
    }
    raw[0] = result[0];
    raw[1] = result[1];
    return DecoderOk;
}

void SetCurrent(DecoderState& s, DecoderReading& reading, double value, int unit)
{
    s.values[0] = value;
    s.units[0] = unit;
    // Index -1 marks a current reading, which has no place among the stored samples.
    reading = DecoderReading{-1, 1, s.values, s.units};
}

// --- G family: thermistors on an 11-bit divider ---

int GRaw(const LoggerDecoder& d)
{
    // Eleven bits, the upper three from byte 6: bytes 0x04 and 0x10 give 1040.
    return (Byte(d, 6) & 0x07) << 8 | Byte(d, 7);
}

// Inverts the divider: raw 1024 gives (2048 / 1024 - 1) * 2490 = 2490 ohms. Readings from 1981 up
// share one small resistance, and 0 is read as 1 to avoid a division by zero.
double GResistance(int raw)
{
    if (raw >= 1981)
        return 0.25;
    if (raw == 0)
        raw = 1;
    return (2048.0 / raw - 1) * 2490;
}

double GCelsius(const DecoderState& s, int raw)
{
    const ThermistorSet& k = *s.set;
    return SteinhartHart(GResistance(raw), k.A, k.B, k.C, k.D);
}

int GFeatures(LoggerDecoder&, int& flags)
{
    flags = ModeTemperature | ModeResistance;
    return DecoderOk;
}

int GReadingValue(LoggerDecoder& d, DecoderReading& reading, int mode)
{
    const int raw = GRaw(d);
    // The default mode means temperature.
    if (mode == ModeDefault || mode == ModeTemperature)
        SetCurrent(*d.state, reading, GCelsius(*d.state, raw), UnitCelsius);
    else if (mode == ModeResistance)
        SetCurrent(*d.state, reading, GResistance(raw), UnitOhm);
    else
        return DecoderUnsupportedMode;
    return DecoderOk;
}

int GReadingText(LoggerDecoder& d, std::string& text, int mode)
{
    DecoderReading reading;
    // An unsupported mode returns here and leaves text as it was.
    if (const int status = GReadingValue(d, reading, mode))
        return status;
    text = FormatText(mode == ModeResistance ? "rOhm %.2f Om" : "T %.2f Deg.C", reading.values[0]);
    return DecoderOk;
}

int GCountSamples(LoggerDecoder& d)
{
    return CountWith(d, ReadGPacket);
}

// Prefers the walked count. Before that the header's own count serves, but only while the ring has
// not wrapped.
int GSampleCount(LoggerDecoder& d, long& count)
{
    if (d.state->counted)
        count = d.state->sampleCount;
    else if (Byte(d, HeaderOffset::WrapFlag) != 0)
        return DecoderNoCount;
    else
        count = Word(d, HeaderOffset::LogCount);
    return DecoderOk;
}

int GReadSamples(LoggerDecoder& d, const SampleFunction& function)
{
    return ReadSamplesWith(d, ReadGPacket, GCelsius, function);
}

int GAlarms(LoggerDecoder& d, AlarmSettings& alarms)
{
    // Works on a copy, so a failure changes nothing, and an alarm that is not set keeps the value
    // and unit it came with.
    AlarmSettings decoded = alarms;
    int raw[2];
    if (!DecodeAlarmBlock(d.image, decoded, raw))
        return DecoderTooShort;
    for (int i = 0; i < 2; ++i) {
        if (decoded.alarm[i].kind == AlarmKindNone)
            continue;
        decoded.alarm[i].unit = UnitCelsius;
        decoded.alarm[i].value = GCelsius(*d.state, raw[i]);
    }
    alarms = decoded;
    return DecoderOk;
}

int GAlarmsToRaw(LoggerDecoder& d, std::uint16_t (&raw)[2], const double (&values)[2], const int (&limitTypes)[2])
{
    const ThermistorSet& k = *d.state->set;
    std::optional<int> computed[2];
    for (int i = 0; i < 2; ++i) {
        // D x^3 + B x + (A - 1/T) = 0 for x = ln R, C left out.
        const double kelvin = values[i] + 273.15;
        double resistance = 0;
        if (!(kelvin < 0.5)) {  // a value that is no number gives no raw reading below
            // The cubic divided by D. B and D are positive in both sets, so the sum under the root
            // is positive and there is one real solution.
            const double f = (k.A - 1.0 / kelvin) / k.D;
            const double p = k.B / k.D;
            const double s = std::sqrt((f / 2) * (f / 2) + (p / 3) * (p / 3) * (p / 3));
            resistance = std::exp(std::cbrt(s - f / 2) - std::cbrt(s + f / 2));
        }
        // GResistance turned round: 5099520 is 2048 * 2490, so 2490 ohms give 1024 again.
        const double exact = 5099520.0 / (resistance + 2490);
        // An exact 1023.4 becomes 1024 for a Min alarm and 1023 for any other. The P family rounds
        // the other way.
        computed[i] = TruncateToInt(limitTypes[i] == AlarmMin ? std::ceil(exact) : std::floor(exact));
    }
    return StoreThresholds(computed, limitTypes, raw);
}

// Every temperature has a raw reading on the divider, down to no resistance at all.
int GAlarmRange(LoggerDecoder&, AlarmValueRange& range)
{
    range = {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    return DecoderOk;
}

int GWrapped(LoggerDecoder& d, int& wrapped)
{
    // Any bit of the flag byte counts here, unlike in the P family, which keeps part of its count
    // in that byte.
    wrapped = Byte(d, HeaderOffset::WrapFlag) != 0;
    return DecoderOk;
}

// --- P family: Pt100 on a 12-bit linear scale ---

int PRaw(const LoggerDecoder& d)
{
    // Twelve bits, the upper four from byte 6.
    return (Byte(d, 6) & 0x0F) << 8 | Byte(d, 7);
}

// Raw 2 is the sensor's low value: on the first sensor, raw 2002 gives 2000 * 0.1 - 200 = 0
// degrees. Raw 0, 1 and 4095 are no measurements and get fixed values, which PReadingText replaces
// with words.
double PCelsius(const DecoderState& s, int raw)
{
    if (raw == 0 || raw == 1)
        return -273.15;
    if (raw == 4095)
        return -380;
    return (raw - 2) * s.sensor->step + s.sensor->low;
}

int PFeatures(LoggerDecoder&, int& flags)
{
    flags = ModeTemperature;
    return DecoderOk;
}

int PReadingValue(LoggerDecoder& d, DecoderReading& reading, int mode)
{
    if (mode != ModeDefault && mode != ModeTemperature)
        return DecoderUnsupportedMode;
    SetCurrent(*d.state, reading, PCelsius(*d.state, PRaw(d)), UnitCelsius);
    return DecoderOk;
}

int PReadingText(LoggerDecoder& d, std::string& text, int mode)
{
    if (mode != ModeDefault && mode != ModeTemperature)
        return DecoderUnsupportedMode;
    // Looks at the raw reading, since 0 and 1 share one value in PCelsius and could not be told
    // apart afterwards.
    const int raw = PRaw(d);
    if (raw == 0)
        text = "Sensor not connected";
    else if (raw == 1)
        text = "Too low";
    else if (raw == 4095)
        text = "Too high";
    else
        text = FormatValueWithUnit(PCelsius(*d.state, raw), UnitCelsius);
    return DecoderOk;
}

int PCountSamples(LoggerDecoder& d)
{
    return CountWith(d, ReadPPacket);
}

int PSampleCount(LoggerDecoder& d, long& count)
{
    const int wrapByte = Byte(d, HeaderOffset::WrapFlag);
    if (d.state->counted)
        count = d.state->sampleCount;
    else if (wrapByte & 0x80)
        return DecoderNoCount;
    else
        count = static_cast<long>(wrapByte & 0x3F) << 16 | Word(d, HeaderOffset::LogCount);
    return DecoderOk;
}

int PReadSamples(LoggerDecoder& d, const SampleFunction& function)
{
    return ReadSamplesWith(d, ReadPPacket, PCelsius, function);
}

int PAlarms(LoggerDecoder& d, AlarmSettings& alarms)
{
    AlarmSettings decoded = alarms;
    int raw[2];
    if (!DecodeAlarmBlock(d.image, decoded, raw))
        return DecoderTooShort;
    const PtSensor& sensor = *d.state->sensor;
    for (int i = 0; i < 2; ++i) {
        if (decoded.alarm[i].kind == AlarmKindNone)
            continue;
        decoded.alarm[i].unit = UnitCelsius;
        // Raw 0 stands for the sensor's low value here, in PAlarmsToRaw and in PAlarmRange, so the
        // three must change together. On the first sensor a threshold of 2000 is 0 degrees.
        decoded.alarm[i].value = raw[i] * sensor.step + sensor.low;
    }
    alarms = decoded;
    return DecoderOk;
}

int PAlarmsToRaw(LoggerDecoder& d, std::uint16_t (&raw)[2], const double (&values)[2], const int (&limitTypes)[2])
{
    const PtSensor& sensor = *d.state->sensor;
    std::optional<int> computed[2];
    for (int i = 0; i < 2; ++i) {
        const double exact = (values[i] - sensor.low) / sensor.step;
        // An exact 2000.4 becomes 2000 for a Min alarm and 2001 for any other.
        computed[i] = TruncateToInt(limitTypes[i] == AlarmMin ? std::floor(exact) : std::ceil(exact));
    }
    return StoreThresholds(computed, limitTypes, raw);
}

// Raw 0 to 0xFFFF; a Min threshold rounds down and a Max one up, so these ends fit both.
int PAlarmRange(LoggerDecoder& d, AlarmValueRange& range)
{
    const PtSensor& sensor = *d.state->sensor;
    range = {sensor.low, sensor.low + 0xFFFF * sensor.step};
    return DecoderOk;
}

int PWrapped(LoggerDecoder& d, int& wrapped)
{
    wrapped = (Byte(d, HeaderOffset::WrapFlag) & 0x80) != 0;
    return DecoderOk;
}

// The entries are matched to the members of DecoderOps by position. Several functions have the
// same signature, so two that changed places would still compile.
const DecoderOps GOperations = {
    GFeatures,     SameMemorySize, GReadingText, GReadingValue, SameLoggerId,   SameInterval,
    SameComments,  GCountSamples,  GSampleCount, SameStartTime, GReadSamples,   GAlarms,
    GAlarmsToRaw,  GAlarmRange,    SameSensorInfo, GWrapped,    SameBattery,
};

// The entries beginning with Same are shared with the G table; a change to one of them affects
// both families.
const DecoderOps POperations = {
    PFeatures,     SameMemorySize, PReadingText, PReadingValue, SameLoggerId,   SameInterval,
    SameComments,  PCountSamples,  PSampleCount, SameStartTime, PReadSamples,   PAlarms,
    PAlarmsToRaw,  PAlarmRange,    SameSensorInfo, PWrapped,    SameBattery,
};

// The family's table and state for a header, or none.
const DecoderOps* FamilyOf(std::span<const std::uint8_t> bytes, DecoderState& state)
{
    // All three bytes must fit: G needs sensor 1 or 2 and a version up to 49, P needs sensor 1 to
    // 3 and a version from 50 to 59. The sensor tests also keep the table indexes in range.
    const char letter = static_cast<char>(bytes[HeaderOffset::TypeLetter]);
    const int sensor = bytes[HeaderOffset::SensorNumber];
    const int version = bytes[HeaderOffset::FirmwareVersion];
    if (letter == 'G' && (sensor == 1 || sensor == 2) && version <= 49) {
        state.set = &ThermistorSets[sensor == 2 ? 1 : 0];
        state.channelName = state.set->name;
        return &GOperations;
    }
    if (letter == 'P' && sensor >= 1 && sensor <= 3 && version >= 50 && version <= 59) {
        state.sensor = &PtSensors[sensor - 1];
        state.channelName = state.sensor->name;
        return &POperations;
    }
    return nullptr;
}

}  // namespace

// On success the caller owns the decoder and must hand it to DecoderDestroy. The bytes are copied,
// so the caller's buffer may go afterwards.
int DecoderCreate(LoggerDecoder*& decoder, std::span<const std::uint8_t> bytes)
{
    // This refusal comes before decoder is cleared and leaves it as it was; every later failure
    // leaves it null.
    if (bytes.size() < LoggerHeaderSize)
        return DecoderHeaderTooShort;
    decoder = nullptr;
    try {
        // Held by a smart pointer until the family is known, so the returns before release free
        // it.
        auto made = std::make_unique<LoggerDecoder>();
        made->image.assign(bytes.begin(), bytes.end());
        made->state = std::make_unique<DecoderState>();
        made->operations = FamilyOf(made->image, *made->state);
        if (!made->operations)
            return DecoderNoFamily;
        decoder = made.release();
        return DecoderCreated;
    } catch (const std::bad_alloc&) {
        return DecoderNoMemory;
    }
}

// Clears the caller's pointer too, so a second call deletes null, which does nothing.
void DecoderDestroy(LoggerDecoder*& decoder)
{
    delete decoder;
    decoder = nullptr;
}

// A family that cannot tell its features counts as having none of them.
bool DecoderHasFeature(LoggerDecoder* decoder, int bit)
{
    int flags = 0;
    return decoder->operations->FamilyFeatures(*decoder, flags) == DecoderOk && (flags & bit) != 0;
}

// Like the other forwarding functions, this needs a decoder that DecoderCreate has made; null is
// not tested for.
int DecoderMemorySize(LoggerDecoder* decoder)
{
    return decoder->operations->MemorySize(*decoder);
}

int DecoderReadingText(LoggerDecoder* decoder, std::string& text, int mode)
{
    return decoder->operations->ReadingText(*decoder, text, mode);
}

int DecoderLoggerId(LoggerDecoder* decoder, std::string& id)
{
    return decoder->operations->LoggerId(*decoder, id);
}

int DecoderInterval(LoggerDecoder* decoder, int& seconds)
{
    return decoder->operations->Interval(*decoder, seconds);
}

int DecoderComments(LoggerDecoder* decoder, std::array<std::string, DecoderCommentLines>& lines)
{
    return decoder->operations->Comments(*decoder, lines);
}

// Needs the whole memory image: a decoder made from a header alone answers DecoderTooShort.
// Calling it again walks the ring afresh.
int DecoderCountSamples(LoggerDecoder* decoder)
{
    return decoder->operations->CountSamples(*decoder);
}

int DecoderSampleCount(LoggerDecoder* decoder, long& count)
{
    return decoder->operations->SampleCount(*decoder, count);
}

// Gives DecoderNoCount until DecoderCountSamples has succeeded, even when the ring has not
// wrapped.
int DecoderStartTime(LoggerDecoder* decoder, DecoderTime& time)
{
    return decoder->operations->StartTime(*decoder, time);
}

// Calls function once per sample, oldest first. An error code can still follow samples already
// delivered, so the caller should not treat them as complete before DecoderOk.
int DecoderReadSamples(LoggerDecoder* decoder, const SampleFunction& function)
{
    return decoder->operations->ReadSamples(*decoder, function);
}

int DecoderAlarms(LoggerDecoder* decoder, AlarmSettings& alarms)
{
    return decoder->operations->Alarms(*decoder, alarms);
}

// Gives DecoderBadThreshold without saying which alarm was refused; a caller that needs to know
// converts one alarm at a time, with the other as AlarmNone.
int DecoderAlarmsToRaw(LoggerDecoder* decoder, std::uint16_t (&raw)[2], const double (&values)[2],
                       const int (&limitTypes)[2])
{
    return decoder->operations->AlarmsToRaw(*decoder, raw, values, limitTypes);
}

int DecoderAlarmRange(LoggerDecoder* decoder, AlarmValueRange& range)
{
    return decoder->operations->AlarmRange(*decoder, range);
}

int DecoderSensorInfo(LoggerDecoder* decoder, SensorInformation& info)
{
    return decoder->operations->SensorInfo(*decoder, info);
}

int DecoderWrapped(LoggerDecoder* decoder, int& wrapped)
{
    return decoder->operations->Wrapped(*decoder, wrapped);
}

int DecoderBattery(LoggerDecoder* decoder, double& volts, int& state)
{
    return decoder->operations->Battery(*decoder, volts, state);
}
