// DS1921 temperature logger missions. DS1921Record reads the 2824-byte DS1921 image that the
// reader record and the record file share; KalveroRRecordImp is the image as the reader's flash
// holds it, followed by the reader's clock stamp and base year.
#ifndef KALV_RECORD_DS1921_H
#define KALV_RECORD_DS1921_H

#include <ctime>

#include "record_base.h"

namespace ZKEL {

// Layout of the DS1921 image (register page at byte 8 = device address 0x200).
namespace ds1921 {
constexpr std::size_t kClockSeconds = 8;
constexpr std::size_t kClockMinutes = 9;
constexpr std::size_t kClockHours = 10;
constexpr std::size_t kClockDate = 12;
constexpr std::size_t kClockMonth = 13;  // bit 7: century
constexpr std::size_t kClockYear = 14;
constexpr std::size_t kLowThreshold = 19;
constexpr std::size_t kHighThreshold = 20;
constexpr std::size_t kSampleRate = 21;  // minutes
constexpr std::size_t kControl = 22;     // bit 3: roll-over
constexpr std::size_t kStartDelay = 26;  // 2 bytes, little-endian
constexpr std::size_t kMissionMinute = 29;
constexpr std::size_t kMissionHour = 30;
constexpr std::size_t kMissionDate = 31;
constexpr std::size_t kMissionMonth = 32;
constexpr std::size_t kMissionYear = 33;
constexpr std::size_t kSampleCounter = 34;  // 3 bytes, little-endian
constexpr std::size_t kLog = 264;
constexpr int kLogSize = 2048;
constexpr std::size_t kUserMemory = 2312;
constexpr std::size_t kImageSize = 2824;
constexpr unsigned char kRolloverBit = 0x08;
}  // namespace ds1921

class DS1921Record : public RecordBase {
public:
    float GetDeviceVariant() override;
    int GetSampleInterval() override;
    bool GetHighTemperatureAlarm(float* degrees) override;
    bool GetLowTemperatureAlarm(float* degrees) override;
    bool GetLowHumidityAlarm(float* percent) override;
    bool GetHighHumidityAlarm(float* percent) override;
    unsigned GetSampleCount() override;
    bool IsRollover() override;
    unsigned GetStartDelay() override;
    int GetAlarmFlags(KalveroR* reader) override;
    void GetSampleTime(int* year, int* month, int* day, int* hour, int* minute, int* second,
                       unsigned index) override;
    void GetLoggerTime(int* year, int* month, int* day, int* hour, int* minute, int* second) override;
    int GetChannels() override;
    float GetTemperatureCapacity() override;
    float GetHumidityCapacity() override;
    float GetHumidity(int index) override;
    bool GetRangeLow(int* degrees) override;
    bool GetRangeHigh(int* degrees) override;

protected:
    DS1921Record(const unsigned char* data, std::size_t given, std::size_t imageSize);
    DS1921Record(const DS1921Record&) = default;

    bool ComputeAlarm(KalveroR* reader) override;

    float ConvertRaw(unsigned char raw) const { return conversion_(raw); }
    // The raw log byte at a position 0..2047.
    unsigned char LogByte(int position) const { return ImageByte(ds1921::kLog + position); }
    // The log has wrapped: its oldest sample is no longer the mission's first. Sample times and
    // readings both follow this answer, so that each reading is dated as the sample it is.
    bool LogWrapped();

private:
    std::tm MissionStart();

    int rangeLow_;
    int rangeHigh_;
    float (*conversion_)(unsigned char raw);
};

class KalveroRRecordImp : public DS1921Record {
public:
    static constexpr std::size_t kRawSize = 2830;
    static constexpr std::size_t kShortRawSize = 2829;  // without the base-year byte

    // given is 2829 or 2830; a missing base year reads as 0.
    KalveroRRecordImp(const unsigned char* data, std::size_t given);

    float GetTemperature(int index) override;
    void GetReadingTime(int* year, int* month, int* day, int* hour, int* minute, int* second) override;
    KalveroRRecord* Clone() override;
    bool GetColdGracePeriod(int* minutes) override;
    bool GetHotGracePeriod(int* minutes) override;
    bool GetDryGracePeriod(int* minutes) override;
    bool GetWetGracePeriod(int* minutes) override;

private:
    KalveroRRecordImp(const KalveroRRecordImp&) = default;
};

}  // namespace ZKEL

#endif
