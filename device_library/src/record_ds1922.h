// DS1922 record files: the 8860-byte image the reader writes for a DS1922 or DS1923 mission,
// the conversions and calibration of those devices, and the DS1922 record kind.
#ifndef KALV_RECORD_DS1922_H
#define KALV_RECORD_DS1922_H

#include <cstddef>
#include <string>
#include <vector>

#include "dll_impl.h"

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

// The 8860-byte record file of a DS1922 or DS1923: ROM id, register page, data log,
// user memory, then the reading time and the grace periods the reader adds.
class DS1922Image {
public:
    static constexpr int Size = 8860;
    static constexpr int LogStart = 136;
    static constexpr int LogSize = 8192;
    static constexpr int UserMemoryStart = 8328;
    static constexpr int ConfigurationByte = 46;
    static constexpr int MissionControlByte = 27;

    explicit DS1922Image(const unsigned char* data) : bytes_(data, data + Size) {}

    const unsigned char* Bytes() const { return bytes_.data(); }
    unsigned char At(int offset) const { return bytes_[static_cast<std::size_t>(offset)]; }
    unsigned char LogByte(unsigned position) const { return bytes_[LogStart + position]; }
    unsigned char Configuration() const { return At(ConfigurationByte); }
    unsigned char MissionControl() const { return At(MissionControlByte); }

    std::string SerialText() const;
    int SampleInterval() const;  // seconds
    unsigned SampleCount() const;
    bool IsRollover() const { return (MissionControl() & 0x10) != 0; }
    unsigned StartDelay() const;
    int ColdGracePeriod() const { return At(8846) << 8 | At(8847); }
    int HotGracePeriod() const { return At(8848) << 8 | At(8849); }

    RecordTime LoggerTime() const;
    RecordTime MissionStart() const;
    RecordTime ReadingTime() const;
    // Time of sample index within a log ring of the given capacity (0: no ring to wrap in).
    RecordTime SampleTime(unsigned index, unsigned capacity) const;

private:
    RecordTime DecodeClock(int first) const;

    std::vector<unsigned char> bytes_;
};

// Where sample index lies in a ring of capacity samples after count samples were taken;
// false for an index that names no sample the ring holds.
bool RingPosition(int index, unsigned count, unsigned capacity, unsigned* position);

}  // namespace ZKEL

#endif
