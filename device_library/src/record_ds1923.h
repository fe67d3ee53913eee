// DS1923 record files: temperature and humidity channels sharing the DS1922 image layout.
#ifndef KALV_RECORD_DS1923_H
#define KALV_RECORD_DS1923_H

#include "record_ds1922.h"

namespace ZKEL {

// Humidity in percent from the sensor's 8-bit code or 16-bit code (high byte first),
// before calibration.
float Humidity8(unsigned char code);
float Humidity16(unsigned code);

// The humidity error curve from the six 16-bit calibration codes (Href1, Hread1, Href2,
// Hread2, Href3, Hread3), given as the 12 bytes of the device's calibration block.
ErrorCurve HumidityCurve(const unsigned char* calibration);

// Where the two channels of a DS1923 mission lie in the 8192-byte data log; the channels'
// resolutions and capacities follow from the mission control byte.
struct DS1923Layout {
    int temperatureBits = 0;  // 0 when not logged, else 8 or 16
    int humidityBits = 0;
    unsigned temperatureCapacity = 0;
    unsigned humidityCapacity = 0;
    unsigned humidityStart = 0;  // log byte of humidity sample 0; temperatures start at 0

    static DS1923Layout FromMissionControl(unsigned char missionControl);
    // The ring that places sample indices: the temperature one whenever temperature is logged.
    unsigned RingCapacity() const { return temperatureBits ? temperatureCapacity : humidityCapacity; }
};

// DS1923 temperature and humidity missions.
class USB1923 : public DS1922Image {
public:
    explicit USB1923(const unsigned char* data);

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

    bool HumidityLowAlarmEnabled() const { return (ImageByte(25) & 0x01) != 0; }
    bool HumidityHighAlarmEnabled() const { return (ImageByte(25) & 0x02) != 0; }

private:
    USB1923(const USB1923&) = default;

    bool ComputeAlarm(KalveroR* reader) override;
    unsigned RingCapacity() const override { return layout_.RingCapacity(); }
    float HumidityThreshold(unsigned char code) const;

    DS1923Layout layout_;
    ErrorCurve temperatureCurve_;
    ErrorCurve humidityCurve_;
};

}  // namespace ZKEL

#endif
