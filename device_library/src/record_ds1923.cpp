#include "record_ds1923.h"

namespace ZKEL {

namespace {

constexpr double SupplyVolts = 5.02;

float HumidityFromVolts(double volts)
{
    return static_cast<float>((volts - 0.958) / 0.0307);
}

}  // namespace

float Humidity8(unsigned char code)
{
    return HumidityFromVolts(static_cast<float>(code * SupplyVolts / 256));
}

float Humidity16(unsigned code)
{
    return HumidityFromVolts(code * SupplyVolts / 65536);
}

ErrorCurve HumidityCurve(const unsigned char* calibration)
{
    const float voltsPerCode = static_cast<float>(SupplyVolts / 65536);
    float h[6];
    for (int i = 0; i < 6; ++i) {
        const unsigned code = calibration[2 * i] << 8 | calibration[2 * i + 1];
        h[i] = HumidityFromVolts(double(code) * voltsPerCode);
    }
    // Pairs of (reference, device reading); the curve is the reading's error at the reference.
    return ErrorCurve::Through(h[0], h[1] - h[0], h[2], h[3] - h[2], h[4], h[5] - h[4]);
}

DS1923Layout DS1923Layout::FromMissionControl(unsigned char missionControl)
{
    DS1923Layout layout;
    if (missionControl & 0x01)
        layout.temperatureBits = (missionControl & 0x04) ? 16 : 8;
    if (missionControl & 0x02)
        layout.humidityBits = (missionControl & 0x08) ? 16 : 8;

    const int t = layout.temperatureBits;
    const int h = layout.humidityBits;
    unsigned both = 0;
    if (t == 8 && h == 8) {
        both = 4096;
        layout.humidityStart = 4096;
    } else if (t == 8 && h == 16) {
        both = 2560;
        layout.humidityStart = 2560;
    } else if (t == 16 && h == 8) {
        both = 2560;
        layout.humidityStart = 5120;
    } else if (t == 16 && h == 16) {
        both = 2048;
        layout.humidityStart = 4096;
    }
    if (both) {
        layout.temperatureCapacity = layout.humidityCapacity = both;
    } else {
        // One channel alone fills the whole log.
        layout.temperatureCapacity = t ? 8192u / (t / 8) : 0;
        layout.humidityCapacity = h ? 8192u / (h / 8) : 0;
    }
    return layout;
}

}  // namespace ZKEL
