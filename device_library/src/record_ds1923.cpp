/*
 * Decodes DS1923 missions, which can log temperature, humidity or both into one 8192-byte log. The
 * mission control byte fixes the layout at construction: the sample width and capacity of each
 * channel and where humidity starts. Both calibration curves are built then too, and each reading
 * is found through the ring, converted and corrected by its channel's curve. Humidity codes pass
 * through a voltage first, and the alarm thresholds take the same path.
 */
#include "record_ds1923.h"

#include <algorithm>
#include <cmath>

#include "time_utils.h"

namespace ZKEL {

namespace {

// Voltage at the full scale of the humidity codes: an 8-bit code counts 256ths of it, a 16-bit
// code 65536ths.
constexpr double SupplyVolts = 5.02;
constexpr float kDS1923Offset = 41;  // the temperature sensor is the DS1922L's
constexpr float kDS1923Tr1 = 60;

// A straight line in which 0.958 V is 0 percent and each further 0.0307 V adds one. Nothing is
// clamped, so code 0 gives about -31.2.
float HumidityFromVolts(double volts)
{
    return static_cast<float>((volts - 0.958) / 0.0307);
}

}  // namespace

// Code 100 is 1.961 V, or about 32.67 percent. The voltage is narrowed to float here but stays
// double in Humidity16, so equal voltages can differ in the last digits.
float Humidity8(unsigned char code)
{
    return HumidityFromVolts(static_cast<float>(code * SupplyVolts / 256));
}

float Humidity16(unsigned code)
{
    return HumidityFromVolts(code * SupplyVolts / 65536);
}

// Reads 12 bytes as six 16-bit codes, high byte first, in the order reference, reading, reference,
// reading and so on.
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

// Bits 0 and 1 switch temperature and humidity on, and bits 2 and 3 select 16-bit samples for
// them. Starts are byte offsets in the log, capacities are sample counts.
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
        // Mixed widths share 2560 samples: 2560 bytes of temperature and 5120 of humidity use 7680
        // of the 8192 bytes. In the reverse case temperature takes the 5120 bytes, which moves the
        // humidity start.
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
        // Dividing by the bytes per sample gives 8192 samples at 8 bits and 4096 at 16; a channel
        // that is off gets 0.
        layout.humidityCapacity = h ? 8192u / (h / 8) : 0;
    }
    return layout;
}

USB1923::USB1923(const unsigned char* data)
    : DS1922Image(data, kDS1923Offset),
      layout_(DS1923Layout::FromMissionControl(MissionControl())),
      temperatureCurve_(TemperatureCalibration(kDS1923Tr1)),
      humidityCurve_(HumidityCurve(Image() + 80))
{
}

// Thresholds are 8-bit codes; they are shown as the whole percent at or above the calibrated
// value, with the supply voltage as the device firmware holds it.
float USB1923::HumidityThreshold(unsigned char code) const
{
    const float volts = static_cast<float>(code * double(float(SupplyVolts)) / 256);
    // Rounding comes after the correction. With a zero curve, code 100 gives 32.67 and is reported
    // as 33.
    return std::ceil(humidityCurve_.Correct(HumidityFromVolts(volts)));
}

bool USB1923::GetLowHumidityAlarm(float* percent)
{
    const bool held = HumidityLowAlarmEnabled();
    *percent = held ? HumidityThreshold(ImageByte(18)) : kNoHumidity;
    return held;
}

bool USB1923::GetHighHumidityAlarm(float* percent)
{
    const bool held = HumidityHighAlarmEnabled();
    *percent = held ? HumidityThreshold(ImageByte(19)) : kNoHumidity;
    return held;
}

bool USB1923::ComputeAlarm(KalveroR* reader)
{
    return GetAlarmFlags(reader) != 0;
}

int USB1923::GetAlarmFlags(KalveroR* reader)
{
    const unsigned count = SampleCount();
    // Each channel passes its own number of samples held, which is 0 for a channel that is off.
    return ComputeAlarmFlags(*this, reader,
                             {std::min(count, layout_.temperatureCapacity), true,
                              std::min(count, layout_.humidityCapacity)});
}

float USB1923::GetTemperature(int index)
{
    unsigned position;
    if (!layout_.temperatureBits || !RingPosition(index, SampleCount(), RingCapacity(), &position))
        return kNoTemperature;
    const float t = layout_.temperatureBits == 16
                        ? Temperature16(LogByte(2 * position), LogByte(2 * position + 1), Offset())
                        : Temperature8(LogByte(position), Offset());
    // Both sample widths are corrected here, while USB1922 corrects 16-bit samples only.
    return RoundTo2Decimals(temperatureCurve_.Correct(t));
}

float USB1923::GetHumidity(int index)
{
    unsigned position;
    if (!layout_.humidityBits ||
        !RingPosition(index, SampleCount(), layout_.humidityCapacity, &position))
        return kNoHumidity;
    // The start counts from the log, not the image. With 16-bit temperature and 8-bit humidity,
    // slot 10 is log byte 5120 + 10 = 5130, image byte 5266.
    const unsigned at = layout_.humidityStart;
    const float rh = layout_.humidityBits == 16
                         ? Humidity16(LogByte(at + 2 * position) << 8 | LogByte(at + 2 * position + 1))
                         : Humidity8(LogByte(at + position));
    return humidityCurve_.Correct(rh);
}

// The result is a bit mask, not a count: 1 is temperature, 2 humidity and 3 both.
int USB1923::GetChannels()
{
    return MissionControl() & 0x03;
}

KalveroRRecord* USB1923::Clone()
{
    return new USB1923(*this);
}

float USB1923::GetTemperatureCapacity()
{
    return static_cast<float>(layout_.temperatureCapacity);
}

float USB1923::GetHumidityCapacity()
{
    return static_cast<float>(layout_.humidityCapacity);
}

bool USB1923::GetRangeLow(int* degrees)
{
    *degrees = -20;
    return true;
}

bool USB1923::GetRangeHigh(int* degrees)
{
    *degrees = 85;
    return true;
}

}  // namespace ZKEL
