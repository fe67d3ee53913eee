#include "record_file_ds1921.h"

#include <algorithm>

#include "record_ds1922.h"

namespace ZKEL {

namespace {

constexpr std::size_t kReadingTime = 2824;  // second, minute, hour, day, month, year - 2000
constexpr std::size_t kColdGrace = 2830;    // minutes, big-endian
constexpr std::size_t kHotGrace = 2832;
constexpr float kNotHeld = 0;  // what this kind answers for a sample it does not hold

}  // namespace

USB1921::USB1921(const unsigned char* data) : DS1921Record(data, kRawSize, kRawSize) {}

// Index 0 is the oldest sample the log holds. An unwrapped log holds at most its size in samples,
// from position 0 on, whatever the counter says.
float USB1921::GetTemperature(int index)
{
    const unsigned logSize = ds1921::kLogSize;
    const unsigned held = LogWrapped() ? GetSampleCount() : std::min(GetSampleCount(), logSize);
    unsigned position;
    if (!RingPosition(index, held, logSize, &position))
        return kNotHeld;
    return ConvertRaw(LogByte(static_cast<int>(position)));
}

void USB1921::GetReadingTime(int* year, int* month, int* day, int* hour, int* minute, int* second)
{
    FileReadingTime(Image() + kReadingTime).Store(year, month, day, hour, minute, second);
}

KalveroRRecord* USB1921::Clone()
{
    return new USB1921(*this);
}

bool USB1921::GetColdGracePeriod(int* minutes)
{
    *minutes = ImageByte(kColdGrace) << 8 | ImageByte(kColdGrace + 1);
    return true;
}

bool USB1921::GetHotGracePeriod(int* minutes)
{
    *minutes = ImageByte(kHotGrace) << 8 | ImageByte(kHotGrace + 1);
    return true;
}

bool USB1921::GetDryGracePeriod(int* minutes)
{
    return GetColdGracePeriod(minutes);
}

bool USB1921::GetWetGracePeriod(int* minutes)
{
    return GetHotGracePeriod(minutes);
}

}  // namespace ZKEL
