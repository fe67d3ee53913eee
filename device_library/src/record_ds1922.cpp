/*
 * Turns the 8860-byte image of a DS1922 or DS1923 mission into settings, times and temperature
 * readings. Construction derives what stays fixed for a record, such as the temperature offset,
 * sample count, log capacity and calibration curve, and the getters then decode bytes on request.
 * A reading goes from index to ring slot, to raw code, to degrees and, in a calibrated 16-bit
 * DS1922 log, through the error curve. Sample times number the sample within the whole mission,
 * then count forward from the mission start. DS1922Image holds what both device kinds share;
 * USB1922 adds the temperature variants.
 */
#include "record_ds1922.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "time_utils.h"

namespace ZKEL {

// Solves the parabola by subtracting the first point from the other two, which removes c and
// leaves two equations for a and b. The squares are taken in double because their differences lose
// digits in float.
ErrorCurve ErrorCurve::Through(float x1, float e1, float x2, float e2, float x3, float e3)
{
    const double d = double(x2) * x2 - double(x1) * x1;
    const double squares31 = double(x3) * x3 - double(x1) * x1;
    const float b = static_cast<float>((d * (e3 - e1) + (double(e1) - e2) * squares31) /
                                       (d * (double(x3) - x1) + (double(x1) - x2) * squares31));
    const float a = static_cast<float>(((double(x1) - x2) * b + (double(e2) - e1)) / d);
    const float c = static_cast<float>(e1 - double(a) * x1 * x1 - double(b) * x1);
    // Coinciding references make a divisor 0, and the infinity or NaN ends up here. The default
    // curve is all zeros, so Correct then returns its input.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
        return {};
    return {a, b, c};
}

// The curve is defined over the true value, which is unknown here, so the error is evaluated at
// the reading itself and subtracted.
float ErrorCurve::Correct(float reading) const
{
    const double r = reading;
    return static_cast<float>(r - (a * r * r + b * r + c));
}

ErrorCurve TemperatureCurve(float tr1, float tr2, float tc2, float tr3, float tc3)
{
    const float err2 = tc2 - tr2;
    const float err3 = tc3 - tr3;
    // The error at tr1 is taken to equal the one at tr2, so the parabola is symmetric about the
    // midpoint of tr1 and tr2.
    return ErrorCurve::Through(tr1, err2, tr2, err2, tr3, err3);
}

// Half-degree steps: with offset 41, code 131 gives 65.5 - 41 = 24.5 degrees.
float Temperature8(unsigned char code, float offset)
{
    return code / 2.0f - offset;
}

// The low byte refines the half-degree step and adds at most 255/512. With offset 41, bytes 131
// and 128 give 24.5 + 0.25 = 24.75 degrees.
float Temperature16(unsigned char hi, unsigned char lo, float offset)
{
    return hi / 2.0f - offset + lo / 512.0f;
}

void RecordTime::Store(int* y, int* mo, int* d, int* h, int* mi, int* s) const
{
    *y = year;
    *mo = month;
    *d = day;
    *h = hour;
    *mi = minute;
    *s = second;
}

// Index 0 is the oldest sample held. With 5000 samples in a ring of 4096 it lies in slot 5000 %
// 4096 = 904, and index 4095 wraps round to slot 903. On false, position is left unwritten, so
// callers must test the result before using it.
bool RingPosition(int index, unsigned count, unsigned capacity, unsigned* position)
{
    if (index < 0 || capacity == 0)
        return false;
    unsigned i = static_cast<unsigned>(index);
    if (i > capacity)
        i %= capacity;
    // Only the samples taken and still in the ring are held; the slot after the newest
    // sample holds nothing of this mission.
    if (i >= std::min(count, capacity))
        return false;
    *position = count > capacity ? (count % capacity + i) % capacity : i;
    return true;
}


RecordTime FileReadingTime(const unsigned char* bytes)
{
    // The host's local year is the upper limit for the stored one: while the host is in 2020, a
    // year byte of 30 makes 2030, which is too late and becomes 1.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const auto within = [](int value, int limit) { return value > limit ? 1 : value; };
    RecordTime t;
    t.second = within(bytes[0], 59);
    t.minute = within(bytes[1], 59);
    t.hour = within(bytes[2], 24);
    t.day = within(bytes[3], 31);
    t.month = within(bytes[4], 12);
    t.year = within(2000 + bytes[5], local.tm_year + 1900);
    return t;
}

// data must hold all 8860 bytes. The sample count is a 24-bit number, low byte first.
DS1922Image::DS1922Image(const unsigned char* data, float offset)
    : RecordBase(data, Size, Size, UserMemoryStart),
      offset_(offset),
      sampleCount_(ImageByte(40) | ImageByte(41) << 8 | unsigned(ImageByte(42)) << 16)
{
}

float DS1922Image::GetDeviceVariant()
{
    return ImageByte(ConfigurationByte);
}

// The result is in seconds. Bit 1 of byte 26 says that the rate already counts seconds; otherwise
// it counts minutes, so a rate of 10 means 10 or 600 seconds.
int DS1922Image::GetSampleInterval()
{
    const int rate = ImageByte(14) | ImageByte(15) << 8;
    const bool highSpeed = (ImageByte(26) & 0x02) != 0;
    return highSpeed ? rate : rate * 60;
}

// A disabled alarm reports false and the no-temperature value, whatever its threshold byte holds.
// The threshold is converted without the calibration curve.
bool DS1922Image::GetHighTemperatureAlarm(float* degrees)
{
    const bool held = HighAlarmEnabled();
    *degrees = held ? Temperature8(ImageByte(17), offset_) : kNoTemperature;
    return held;
}

bool DS1922Image::GetLowTemperatureAlarm(float* degrees)
{
    const bool held = LowAlarmEnabled();
    *degrees = held ? Temperature8(ImageByte(16), offset_) : kNoTemperature;
    return held;
}

unsigned DS1922Image::GetSampleCount()
{
    return SampleCount();
}

bool DS1922Image::IsRollover()
{
    return (MissionControl() & 0x10) != 0;
}

unsigned DS1922Image::GetStartDelay()
{
    return ImageByte(30) | ImageByte(31) << 8 | unsigned(ImageByte(32)) << 16;
}

// Six clock bytes from first on: second, minute, hour, date, month (century bit), year.
RecordTime DS1922Image::DecodeClock(std::size_t first) const
{
    const unsigned char hours = ImageByte(first + 2);
    const unsigned char date = ImageByte(first + 3);
    const unsigned char month = ImageByte(first + 4);
    RecordTime t;
    t.second = Bcd2Int(ImageByte(first));
    t.minute = Bcd2Int(ImageByte(first + 1));
    if (hours & 0x40) {  // 12-hour mode, bit 5 PM: 12 AM is 0, 12 PM is 12
        const int h = 10 * ((hours >> 4) & 1) + (hours & 0x0F);
        t.hour = h % 12 + 12 * ((hours >> 5) & 1);
    } else {
        t.hour = 10 * ((hours >> 4) & 3) + (hours & 0x0F);
    }
    t.day = 10 * ((date >> 4) & 3) + (date & 0x0F);
    t.month = 10 * ((month >> 4) & 1) + (month & 0x0F);
    // The century bit has the opposite sense to the one in the DS1921 record: here a set bit means
    // the 2100s.
    t.year = Bcd2Int(ImageByte(first + 5)) + ((month & 0x80) ? 2100 : 2000);
    return t;
}

void DS1922Image::GetLoggerTime(int* year, int* month, int* day, int* hour, int* minute, int* second)
{
    DecodeClock(8).Store(year, month, day, hour, minute, second);
}

// The mission time stamp, unless its date was never written: then the device's clock.
RecordTime DS1922Image::MissionStart() const
{
    // Byte 36 is the date within the stamp that starts at 33, as DecodeClock reads the date at
    // first + 3.
    return DecodeClock(ImageByte(36) != 0 ? 33 : 8);
}

void DS1922Image::GetSampleTime(int* year, int* month, int* day, int* hour, int* minute, int* second,
                                unsigned index)
{
    // The capacity must be the ring that GetTemperature uses, or readings and times would belong
    // to different samples. The zero test keeps the modulo from dividing by zero.
    const unsigned capacity = RingCapacity();
    if (capacity > 0 && index > capacity)
        index %= capacity;
    const unsigned count = SampleCount();
    if (index > count) {
        RecordTime().Store(year, month, day, hour, minute, second);
        return;
    }
    // The sample's number within the whole mission: after a wrap the log starts later.
    const long long k = count <= capacity ? index : static_cast<long long>(index) + count - capacity;
    // With 5000 samples, capacity 4096 and a 600-second interval, index 0 is sample 904, at 542400
    // seconds: 6 days and 24000 seconds. The product needs 64 bits, since a full 24-bit count at
    // the longest interval passes 10^13.
    const long long seconds = k * GetSampleInterval();

    // Wall-clock arithmetic in local time; whole days go to the day field so that a long
    // mission cannot overflow the seconds field.
    const RecordTime start = MissionStart();
    std::tm t{};
    t.tm_year = start.year - 1900;
    t.tm_mon = start.month - 1;
    t.tm_mday = start.day + static_cast<int>(seconds / 86400);
    t.tm_hour = start.hour;
    t.tm_min = start.minute;
    t.tm_sec = start.second + static_cast<int>(seconds % 86400);
    // Lets mktime decide whether daylight saving applies on the resulting day; the call also
    // carries the oversized day and second fields into valid ones.
    t.tm_isdst = -1;
    std::mktime(&t);
    RecordTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec}.Store(
        year, month, day, hour, minute, second);
}

// The stamp follows the 512 bytes of user memory: 8328 + 512 = 8840. Its six bytes are plain
// numbers, not the BCD of the device clocks.
void DS1922Image::GetReadingTime(int* year, int* month, int* day, int* hour, int* minute, int* second)
{
    FileReadingTime(Image() + 8840).Store(year, month, day, hour, minute, second);
}

// Grace periods are stored high byte first, unlike the multi-byte values in the register page.
bool DS1922Image::GetColdGracePeriod(int* minutes)
{
    *minutes = ImageByte(8846) << 8 | ImageByte(8847);
    return true;
}

bool DS1922Image::GetHotGracePeriod(int* minutes)
{
    *minutes = ImageByte(8848) << 8 | ImageByte(8849);
    return true;
}

// The image has two grace periods only, so dry shares the cold one and wet the hot one.
bool DS1922Image::GetDryGracePeriod(int* minutes)
{
    return GetColdGracePeriod(minutes);
}

bool DS1922Image::GetWetGracePeriod(int* minutes)
{
    return GetHotGracePeriod(minutes);
}

// Calibration block: Tr2, Tc2, Tr3, Tc3 as 16-bit temperature codes, high byte first.
ErrorCurve DS1922Image::TemperatureCalibration(float tr1) const
{
    // Each point goes through the same offset as the log samples, so the curve's references and
    // the readings are on one scale.
    const auto point = [this](std::size_t at) { return Temperature16(ImageByte(at), ImageByte(at + 1), offset_); };
    return TemperatureCurve(tr1, point(72), point(74), point(76), point(78));
}

namespace {

// One row for each configuration byte; tr1 matters only where calibrated is set.
struct DS1922Variant {
    unsigned char configuration;
    float offset;
    float tr1;  // upper calibration reference; the E kind is not calibrated
    int rangeLow;
    int rangeHigh;
    bool calibrated;
};

constexpr DS1922Variant kDS1922Variants[] = {
    {0x40, 41, 60, -40, 85, true},   // DS1922L
    {0x60, 1, 90, 0, 125, true},     // DS1922T
    {0x80, -14, 0, 15, 140, false},  // DS1922E
};

const DS1922Variant& DS1922VariantOf(unsigned char configuration)
{
    for (const DS1922Variant& v : kDS1922Variants)
        if (v.configuration == configuration)
            return v;
    return kDS1922Variants[0];  // the factory makes this kind only for the three above
}

}  // namespace

// The base class needs the offset before any member is ready, so the configuration byte is read
// straight from data, which must not be null.
USB1922::USB1922(const unsigned char* data)
    : DS1922Image(data, DS1922VariantOf(data[ConfigurationByte]).offset)
{
    const DS1922Variant& variant = DS1922VariantOf(data[ConfigurationByte]);
    // 8192 samples of 8 bits or 4096 of 16; a mission that logs nothing keeps the smaller.
    const unsigned char control = MissionControl();
    capacity_ = (!(control & 0x01) || (control & 0x04)) ? 4096 : 8192;
    rangeLow_ = variant.rangeLow;
    rangeHigh_ = variant.rangeHigh;
    calibrated_ = variant.calibrated;
    if (calibrated_)
        curve_ = TemperatureCalibration(variant.tr1);
}

bool USB1922::GetLowHumidityAlarm(float* percent)
{
    *percent = kNoHumidity;
    return false;
}

bool USB1922::GetHighHumidityAlarm(float* percent)
{
    *percent = kNoHumidity;
    return false;
}

bool USB1922::ComputeAlarm(KalveroR* reader)
{
    return GetAlarmFlags(reader) != 0;
}

int USB1922::GetAlarmFlags(KalveroR* reader)
{
    return ComputeAlarmFlags(*this, reader, {std::min(SampleCount(), capacity_), false});
}

// Bit 0 of mission control says temperature was logged and bit 2 that samples take two bytes, so
// slot 904 is then at log bytes 1808 and 1809. 8-bit samples are returned without correction, even
// on a calibrated device.
float USB1922::GetTemperature(int index)
{
    unsigned position;
    if (!(MissionControl() & 0x01) || !RingPosition(index, SampleCount(), capacity_, &position))
        return kNoTemperature;
    if (!(MissionControl() & 0x04))
        return Temperature8(LogByte(position), Offset());
    const float t = Temperature16(LogByte(2 * position), LogByte(2 * position + 1), Offset());
    return calibrated_ ? curve_.Correct(t) : t;
}

int USB1922::GetChannels()
{
    return MissionControl() & 0x01;
}

// The caller owns the returned copy. The copy constructor is private, so outside code copies a
// record through here.
KalveroRRecord* USB1922::Clone()
{
    return new USB1922(*this);
}

float USB1922::GetTemperatureCapacity()
{
    return static_cast<float>(capacity_);
}

float USB1922::GetHumidityCapacity()
{
    return 0;
}

float USB1922::GetHumidity(int)
{
    return kNoHumidityChannel;
}

bool USB1922::GetRangeLow(int* degrees)
{
    *degrees = rangeLow_;
    return true;
}

bool USB1922::GetRangeHigh(int* degrees)
{
    *degrees = rangeHigh_;
    return true;
}

}  // namespace ZKEL
