#include "record_ds1922.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "time_utils.h"

namespace ZKEL {

ErrorCurve ErrorCurve::Through(float x1, float e1, float x2, float e2, float x3, float e3)
{
    const double d = double(x2) * x2 - double(x1) * x1;
    const double squares31 = double(x3) * x3 - double(x1) * x1;
    const float b = static_cast<float>((d * (e3 - e1) + (double(e1) - e2) * squares31) /
                                       (d * (double(x3) - x1) + (double(x1) - x2) * squares31));
    const float a = static_cast<float>(((double(x1) - x2) * b + (double(e2) - e1)) / d);
    const float c = static_cast<float>(e1 - double(a) * x1 * x1 - double(b) * x1);
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
        return {};
    return {a, b, c};
}

float ErrorCurve::Correct(float reading) const
{
    const double r = reading;
    return static_cast<float>(r - (a * r * r + b * r + c));
}

ErrorCurve TemperatureCurve(float tr1, float tr2, float tc2, float tr3, float tc3)
{
    const float err2 = tc2 - tr2;
    const float err3 = tc3 - tr3;
    return ErrorCurve::Through(tr1, err2, tr2, err2, tr3, err3);
}

float Temperature8(unsigned char code, float offset)
{
    return code / 2.0f - offset;
}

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

std::string DS1922Image::SerialText() const
{
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", At(6), At(5), At(4), At(3), At(2), At(1));
    return text;
}

int DS1922Image::SampleInterval() const
{
    const int rate = At(14) | At(15) << 8;
    const bool highSpeed = (At(26) & 0x02) != 0;
    return highSpeed ? rate : rate * 60;
}

unsigned DS1922Image::SampleCount() const
{
    return At(40) | At(41) << 8 | unsigned(At(42)) << 16;
}

unsigned DS1922Image::StartDelay() const
{
    return At(30) | At(31) << 8 | unsigned(At(32)) << 16;
}

// Six clock bytes from first on: second, minute, hour, date, month (century bit), year.
RecordTime DS1922Image::DecodeClock(int first) const
{
    const unsigned char hours = At(first + 2);
    const unsigned char date = At(first + 3);
    const unsigned char month = At(first + 4);
    RecordTime t;
    t.second = Bcd2Int(At(first));
    t.minute = Bcd2Int(At(first + 1));
    if (hours & 0x40) {
        const int h = 10 * ((hours >> 4) & 1) + (hours & 0x0F);
        t.hour = h % 12 + 12 * ((hours >> 5) & 1);
    } else {
        t.hour = 10 * ((hours >> 4) & 3) + (hours & 0x0F);
    }
    t.day = 10 * ((date >> 4) & 3) + (date & 0x0F);
    t.month = 10 * ((month >> 4) & 1) + (month & 0x0F);
    t.year = Bcd2Int(At(first + 5)) + ((month & 0x80) ? 2100 : 2000);
    return t;
}

RecordTime DS1922Image::LoggerTime() const
{
    return DecodeClock(8);
}

RecordTime DS1922Image::MissionStart() const
{
    return At(36) != 0 ? DecodeClock(33) : LoggerTime();
}

RecordTime DS1922Image::ReadingTime() const
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const auto within = [](int value, int limit) { return value > limit ? 1 : value; };
    RecordTime t;
    t.second = within(At(8840), 59);
    t.minute = within(At(8841), 59);
    t.hour = within(At(8842), 24);
    t.day = within(At(8843), 31);
    t.month = within(At(8844), 12);
    t.year = within(2000 + At(8845), local.tm_year + 1900);
    return t;
}

RecordTime DS1922Image::SampleTime(unsigned index, unsigned capacity) const
{
    if (capacity > 0 && index > capacity)
        index %= capacity;
    const unsigned count = SampleCount();
    if (index > count)
        return {};
    const long long k = count <= capacity ? index : static_cast<long long>(index) + count - capacity;
    const long long seconds = k * SampleInterval();

    const RecordTime start = MissionStart();
    std::tm tm{};
    tm.tm_year = start.year - 1900;
    tm.tm_mon = start.month - 1;
    tm.tm_mday = start.day + static_cast<int>(seconds / 86400);
    tm.tm_hour = start.hour;
    tm.tm_min = start.minute;
    tm.tm_sec = start.second + static_cast<int>(seconds % 86400);
    tm.tm_isdst = -1;
    std::mktime(&tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace ZKEL
