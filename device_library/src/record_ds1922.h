// DS1922 record files: the 8860-byte image the reader writes for a DS1922 or DS1923 mission,
// the temperature conversions and calibration of those devices, and the DS1922 record kind.
#ifndef KALV_RECORD_DS1922_H
#define KALV_RECORD_DS1922_H

#include "record_base.h"

namespace ZKEL {

// A sensor's error as a function of the true value, A·x² + B·x + C, through three
// calibration points (reference x, error e). Blank calibration memory gives no finite curve;
// then there is nothing to correct by, and readings pass unchanged.
struct ErrorCurve {
    float a = 0;
    float b = 0;
    float c = 0;

    static ErrorCurve Through(float x1, float e1, float x2, float e2, float x3, float e3);
    float Correct(float reading) const;
};

// The temperature error curve of a DS1922L/T or DS1923: the device reads right at its upper
// reference tr1, and the factory measured two more points (reference tr, device reading tc).
ErrorCurve TemperatureCurve(float tr1, float tr2, float tc2, float tr3, float tc3);

// Device temperature codes: 8-bit code, or high byte and low byte of a 16-bit sample.
float Temperature8(unsigned char code, float offset);
float Temperature16(unsigned char hi, unsigned char lo, float offset);

// A moment as six numbers: year, month 1-12, day, hour 0-23, minute, second.
struct RecordTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    void Store(int* y, int* mo, int* d, int* h, int* mi, int* s) const;
};

// The reading time a reader appends to a record file: second, minute, hour, day, month,
// year - 2000, plain numbers. A value out of bounds, or a year after this one, reads as 1.
RecordTime FileReadingTime(const unsigned char* bytes);

// Where sample index lies in a log ring of capacity samples after count samples were taken.
// False for an index that names no sample the ring holds (negative, or past the newest).
bool RingPosition(int index, unsigned count, unsigned capacity, unsigned* position);

// What the DS1922 and DS1923 record kinds share: the 8860-byte image of ROM id, register page,
// data log and user memory, followed by the reading time and the grace periods the reader adds.
class DS1922Image : public RecordBase {
public:
    static constexpr int Size = 8860;
    static constexpr int LogStart = 136;
    static constexpr int LogSize = 8192;
    static constexpr int UserMemoryStart = 8328;
    static constexpr int ConfigurationByte = 46;
    static constexpr int MissionControlByte = 27;

    float GetDeviceVariant() override;
    int GetSampleInterval() override;
    bool GetHighTemperatureAlarm(float* degrees) override;
    bool GetLowTemperatureAlarm(float* degrees) override;
    unsigned GetSampleCount() override;
    bool IsRollover() override;
    unsigned GetStartDelay() override;
    void GetSampleTime(int* year, int* month, int* day, int* hour, int* minute, int* second,
                       unsigned index) override;
    void GetReadingTime(int* year, int* month, int* day, int* hour, int* minute, int* second) override;
    void GetLoggerTime(int* year, int* month, int* day, int* hour, int* minute, int* second) override;
    bool GetColdGracePeriod(int* minutes) override;
    bool GetHotGracePeriod(int* minutes) override;
    bool GetDryGracePeriod(int* minutes) override;
    bool GetWetGracePeriod(int* minutes) override;

    bool LowAlarmEnabled() const { return (ImageByte(24) & 0x01) != 0; }
    bool HighAlarmEnabled() const { return (ImageByte(24) & 0x02) != 0; }

protected:
    // offset: the variant's temperature offset in degrees.
    DS1922Image(const unsigned char* data, float offset);
    DS1922Image(const DS1922Image&) = default;

    // The ring that places sample indices in the log.
    virtual unsigned RingCapacity() const = 0;

    unsigned char MissionControl() const { return ImageByte(MissionControlByte); }
    // The mission's sample count, read from the register page once: the alarm walks and the
    // converter ask it for every sample.
    unsigned SampleCount() const { return sampleCount_; }
    unsigned char LogByte(unsigned at) const { return ImageByte(LogStart + at); }
    float Offset() const { return offset_; }
    // The factory calibration of the temperature sensor, upper reference point tr1.
    ErrorCurve TemperatureCalibration(float tr1) const;

private:
    RecordTime DecodeClock(std::size_t first) const;
    RecordTime MissionStart() const;

    float offset_;
    unsigned sampleCount_;
};

// DS1922L, DS1922T and DS1922E temperature missions.
class USB1922 : public DS1922Image {
public:
    explicit USB1922(const unsigned char* data);

    bool GetLowHumidityAlarm(float* percent) override;
    bool GetHighHumidityAlarm(float* percent) override;
    int GetAlarmFlags(KalveroR* reader) override;
    float GetTemperature(int index) override;
    int GetChannels() override;
    KalveroRRecord* Clone() override;
    float GetTemperatureCapacity() override;
    float GetHumidityCapacity() override;
    float GetHumidity(int index) override;
    bool GetRangeLow(int* degrees) override;
    bool GetRangeHigh(int* degrees) override;

private:
    USB1922(const USB1922&) = default;

    bool ComputeAlarm(KalveroR* reader) override;
    unsigned RingCapacity() const override { return capacity_; }

    unsigned capacity_;
    int rangeLow_;
    int rangeHigh_;
    bool calibrated_;
    ErrorCurve curve_;
};

}  // namespace ZKEL

#endif
