/*
 * Converts between plain numbers and BCD, decodes clock stamps, rounds to two decimals and sleeps
 * through the platform clock, keeping no state.
 */
#include "time_utils.h"

#include <cmath>

#include "platform/clock/clock.h"

namespace ZKEL {

unsigned char Int2Bcd(unsigned char value)
{
    return static_cast<unsigned char>((value / 10) * 16 + value % 10);
}

int Bcd2Int(unsigned char bcd)
{
    return (bcd / 16) * 10 + bcd % 16;
}

// The masks strip neighbouring bits before the BCD decoding. With base year 23 and year bits 0, (0
// - 23) & 3 is 1, giving 2024.
void DecodeTimestamp(int* year, int* month, int* day, int* hour, int* minute, int* second,
                     const unsigned char* stamp, unsigned char baseYear)
{
    *second = Bcd2Int(stamp[0]);
    *minute = Bcd2Int(stamp[1]);
    *hour = Bcd2Int(stamp[2] & 0x3F);
    *day = Bcd2Int(stamp[3] & 0x3F);
    *month = Bcd2Int(stamp[4] & 0x1F);
    // The chip keeps only the year modulo 4: take the first year from the base year on that
    // has that remainder.
    const unsigned yearBits = stamp[3] >> 6;
    *year = 2000 + baseYear + static_cast<int>((yearBits - baseYear) & 3u);
}

float RoundTo2Decimals(float x)
{
    const double scaled = 100.0 * std::fabs(static_cast<double>(x));
    double n = std::floor(scaled);
    if (scaled - n >= 0.5)
        n += 1.0;
    const float magnitude = static_cast<float>(n / 100.0);
    // Subtracting from 0.0f instead of negating turns a small negative such as -0.001 into plain
    // zero.
    return x < 0 ? 0.0f - magnitude : magnitude;
}

void SleepMs(int milliseconds)
{
    platform::CurrentClock().Sleep(milliseconds);
}

}  // namespace ZKEL
