#include "record_ds1921.h"

#include <algorithm>

#include "time_utils.h"

namespace ZKEL {

using namespace ds1921;

namespace {

constexpr std::size_t kReaderStamp = 2824;  // PCF8593 registers of the reader's clock
constexpr std::size_t kBaseYear = 2829;

float EighthsFrom14_5(unsigned char raw) { return raw / 8.0f + 14.5f; }
float EighthsFromMinus5_5(unsigned char raw) { return raw / 8.0f - 5.5f; }
float HalvesFromMinus40(unsigned char raw) { return raw / 2.0f - 40.0f; }

struct Variant {
    int code;
    float (*conversion)(unsigned char);
    int rangeLow;
    int rangeHigh;
};

constexpr Variant kVariants[] = {
    {0x4F2, EighthsFrom14_5, 15, 46},
    {0x3B2, EighthsFromMinus5_5, -5, 26},
    {0x34C, HalvesFromMinus40, -10, 85},
    {0x254, HalvesFromMinus40, -20, 85},
    {0x15C, HalvesFromMinus40, -30, 85},
};
constexpr Variant kOtherVariant = {0, HalvesFromMinus40, -40, 85};

const Variant& VariantOf(int code)
{
    const auto found = std::find_if(std::begin(kVariants), std::end(kVariants),
                                    [code](const Variant& v) { return v.code == code; });
    return found != std::end(kVariants) ? *found : kOtherVariant;
}

// Hours register: bit 6 set is 12-hour mode with bit 5 = PM, so 12 AM is 0 and 12 PM is 12.
int ClockHour(unsigned char reg)
{
    if (reg & 0x40) {
        const int h = 10 * ((reg >> 4) & 1) + (reg & 0x0F);
        return h % 12 + 12 * ((reg >> 5) & 1);
    }
    return 10 * ((reg >> 4) & 3) + (reg & 0x0F);
}

int ClockDate(unsigned char reg) { return 10 * ((reg >> 4) & 3) + (reg & 0x0F); }
int ClockMonth(unsigned char reg) { return 10 * ((reg >> 4) & 1) + (reg & 0x0F); }

void Output(const std::tm& t, int* year, int* month, int* day, int* hour, int* minute, int* second)
{
    *year = t.tm_year + 1900;
    *month = t.tm_mon + 1;
    *day = t.tm_mday;
    *hour = t.tm_hour;
    *minute = t.tm_min;
    *second = t.tm_sec;
}

// Wall-clock arithmetic in local time; whole days go to the day field so that a long mission
// cannot overflow the minute field.
void AddMinutes(std::tm& t, unsigned long long minutes)
{
    t.tm_mday += static_cast<int>(minutes / 1440);
    t.tm_min += static_cast<int>(minutes % 1440);
    t.tm_isdst = -1;
    std::mktime(&t);
}

}  // namespace

DS1921Record::DS1921Record(const unsigned char* data, std::size_t given, std::size_t imageSize)
    : RecordBase(data, given, imageSize, kUserMemory)
{
    const Variant& variant = VariantOf(static_cast<int>(GetDeviceVariant()));
    conversion_ = variant.conversion;
    rangeLow_ = variant.rangeLow;
    rangeHigh_ = variant.rangeHigh;
}

float DS1921Record::GetDeviceVariant()
{
    return static_cast<float>((ImageByte(6) * 256 + ImageByte(5)) >> 4);
}

int DS1921Record::GetSampleInterval()
{
    return ImageByte(kSampleRate) * 60;
}

bool DS1921Record::GetHighTemperatureAlarm(float* degrees)
{
    *degrees = ConvertRaw(ImageByte(kHighThreshold));
    return true;
}

bool DS1921Record::GetLowTemperatureAlarm(float* degrees)
{
    *degrees = ConvertRaw(ImageByte(kLowThreshold));
    return true;
}

bool DS1921Record::GetLowHumidityAlarm(float* percent)
{
    *percent = kNoHumidity;
    return false;
}

bool DS1921Record::GetHighHumidityAlarm(float* percent)
{
    *percent = kNoHumidity;
    return false;
}

unsigned DS1921Record::GetSampleCount()
{
    return ImageByte(kSampleCounter) + 256u * ImageByte(kSampleCounter + 1) +
           65536u * ImageByte(kSampleCounter + 2);
}

bool DS1921Record::IsRollover()
{
    return (ImageByte(kControl) & kRolloverBit) != 0;
}

unsigned DS1921Record::GetStartDelay()
{
    return ImageByte(kStartDelay) + 256u * ImageByte(kStartDelay + 1);
}

bool DS1921Record::ComputeAlarm(KalveroR* reader)
{
    return GetAlarmFlags(reader) != 0;
}

int DS1921Record::GetAlarmFlags(KalveroR* reader)
{
    const unsigned tested = std::min(GetSampleCount(), static_cast<unsigned>(kLogSize));
    return ComputeAlarmFlags(*this, reader, {tested, false});
}

void DS1921Record::GetLoggerTime(int* year, int* month, int* day, int* hour, int* minute, int* second)
{
    *second = Bcd2Int(ImageByte(kClockSeconds));
    *minute = Bcd2Int(ImageByte(kClockMinutes));
    *hour = ClockHour(ImageByte(kClockHours));
    *day = ClockDate(ImageByte(kClockDate));
    const unsigned char monthRegister = ImageByte(kClockMonth);
    *month = ClockMonth(monthRegister);
    // The century bit is set in the 2000s; clear means the 2100s.
    *year = Bcd2Int(ImageByte(kClockYear)) + ((monthRegister & 0x80) ? 2000 : 2100);
}

// The mission time stamp when it was written (its date is not 0); else the logger's clock with
// the seconds dropped, plus one minute.
std::tm DS1921Record::MissionStart()
{
    std::tm t{};
    const int date = ClockDate(ImageByte(kMissionDate));
    if (date != 0) {
        t.tm_min = Bcd2Int(ImageByte(kMissionMinute));
        t.tm_hour = ClockHour(ImageByte(kMissionHour));
        t.tm_mday = date;
        t.tm_mon = ClockMonth(ImageByte(kMissionMonth)) - 1;
        t.tm_year = 2000 + Bcd2Int(ImageByte(kMissionYear)) - 1900;
        return t;
    }
    int year, month, day, hour, minute, second;
    GetLoggerTime(&year, &month, &day, &hour, &minute, &second);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    AddMinutes(t, 1);
    return t;
}

void DS1921Record::GetSampleTime(int* year, int* month, int* day, int* hour, int* minute, int* second,
                                 unsigned index)
{
    if (index > static_cast<unsigned>(kLogSize))
        index %= kLogSize;
    const unsigned n = GetSampleCount();
    if (index > n) {
        *year = *month = *day = *hour = *minute = *second = 0;
        return;
    }
    // Number of the sample within the whole mission: after a wrap the log starts later.
    const unsigned long long k = LogWrapped() ? n - kLogSize + index : index;
    std::tm t = MissionStart();
    AddMinutes(t, k * static_cast<unsigned>(GetSampleInterval() / 60));
    Output(t, year, month, day, hour, minute, second);
}

// With roll-over off the device stops writing its log when it is full but keeps counting: the
// log still starts with the mission's first sample, however far the counter ran.
bool DS1921Record::LogWrapped()
{
    return IsRollover() && GetSampleCount() > static_cast<unsigned>(kLogSize);
}

int DS1921Record::GetChannels()
{
    return 1;
}

float DS1921Record::GetTemperatureCapacity()
{
    return kLogSize;
}

float DS1921Record::GetHumidityCapacity()
{
    return 0;
}

float DS1921Record::GetHumidity(int)
{
    return kNoHumidityChannel;
}

bool DS1921Record::GetRangeLow(int* degrees)
{
    *degrees = rangeLow_;
    return true;
}

bool DS1921Record::GetRangeHigh(int* degrees)
{
    *degrees = rangeHigh_;
    return true;
}

KalveroRRecordImp::KalveroRRecordImp(const unsigned char* data, std::size_t given)
    : DS1921Record(data, given, kRawSize)
{
}

// Index 0 is the oldest sample the log still holds; an index outside the log is not held.
float KalveroRRecordImp::GetTemperature(int index)
{
    if (index < 0 || index >= kLogSize)
        return kNoTemperature;
    const unsigned position = LogWrapped() ? (index + GetSampleCount()) % kLogSize : index;
    return ConvertRaw(LogByte(static_cast<int>(position)));
}

void KalveroRRecordImp::GetReadingTime(int* year, int* month, int* day, int* hour, int* minute,
                                       int* second)
{
    DecodeTimestamp(year, month, day, hour, minute, second, Image() + kReaderStamp,
                    ImageByte(kBaseYear));
}

KalveroRRecord* KalveroRRecordImp::Clone()
{
    return new KalveroRRecordImp(*this);
}

// The reader record carries no grace periods of its own.
bool KalveroRRecordImp::GetColdGracePeriod(int* minutes)
{
    *minutes = 0;
    return false;
}

bool KalveroRRecordImp::GetHotGracePeriod(int* minutes)
{
    *minutes = 0;
    return false;
}

bool KalveroRRecordImp::GetDryGracePeriod(int* minutes)
{
    return GetColdGracePeriod(minutes);
}

bool KalveroRRecordImp::GetWetGracePeriod(int* minutes)
{
    return GetHotGracePeriod(minutes);
}

}  // namespace ZKEL
