// A record that answers from plain fields, for testing what reads records through the interface.
#ifndef KALV_TESTS_FAKE_RECORD_H
#define KALV_TESTS_FAKE_RECORD_H

#include <optional>
#include <string>
#include <vector>

#include "libkalv.h"

// A test sets the public fields and the getters hand them back at the time of the call, so one
// record can be changed and read again. The defaults form a complete two-sample temperature
// record. Nothing ties the fields together: count, the capacities and the lengths of the reading
// vectors can disagree, which tests use for edge cases.
class FakeRecord : public ZKEL::KalveroRRecord {
public:
    int channels = 1;
    std::string serial = "21000000AB12";
    int interval = 600;
    unsigned count = 2;
    // A float as in the interface, so a test can also set it to NAN.
    float temperatureCapacity = 2048;
    float humidityCapacity = 0;
    std::vector<float> temperatures = {4.5f, 5.25f};
    std::vector<float> humidities;
    int time[6] = {2012, 5, 3, 14, 30, 0};  // of sample 0
    std::string comments[4] = {"Fridge 3", "", "", ""};
    std::optional<float> lowTemperature, highTemperature, lowHumidity, highHumidity;  // thresholds

    // at() throws std::out_of_range for an index without a reading, so code that reads past the
    // vector fails the test instead of using stray memory.
    float GetTemperature(int i) override { return temperatures.at(i); }
    float GetHumidity(int i) override { return humidities.at(i); }
    // The pointer leads into the field and lasts only until serial changes or the record ends.
    const char* GetSerialNumber() override { return serial.c_str(); }
    int GetSampleInterval() override { return interval; }
    unsigned GetSampleCount() override { return count; }
    int GetChannels() override { return channels; }
    float GetTemperatureCapacity() override { return temperatureCapacity; }
    float GetHumidityCapacity() override { return humidityCapacity; }
    // The index is not checked: line must be 0 to 3.
    const char* GetCommentLine(int line) override { return comments[line].c_str(); }
    const char* GetComment() override { return GetCommentLine(0); }
    void GetSampleTime(int* y, int* mo, int* d, int* h, int* mi, int* s, unsigned index) override
    {
        // Noted for the test to inspect; the time handed back is that of sample 0 whatever the
        // index.
        sampleTimeIndex = index;
        *y = time[0], *mo = time[1], *d = time[2], *h = time[3], *mi = time[4], *s = time[5];
    }
    bool GetLowTemperatureAlarm(float* degrees) override { return Threshold(lowTemperature, -273, degrees); }
    bool GetHighTemperatureAlarm(float* degrees) override { return Threshold(highTemperature, -273, degrees); }
    bool GetLowHumidityAlarm(float* percent) override { return Threshold(lowHumidity, -100, percent); }
    bool GetHighHumidityAlarm(float* percent) override { return Threshold(highHumidity, -100, percent); }

    unsigned sampleTimeIndex = 0;  // the index GetSampleTime was last asked for

    // Not used by the code under test.
    void Destroy() override { delete this; }
    int GetRawDataSize() override { return 0; }
    bool GetRawData(unsigned char*) override { return false; }
    float GetFamilyCode() override { return 0; }
    float GetDeviceVariant() override { return 0; }
    bool IsRollover() override { return false; }
    unsigned GetStartDelay() override { return 0; }
    bool IsAlarm(ZKEL::KalveroR*) override { return false; }
    int GetAlarmFlags(ZKEL::KalveroR*) override { return 0; }
    void GetReadingTime(int*, int*, int*, int*, int*, int*) override {}
    void GetLoggerTime(int*, int*, int*, int*, int*, int*) override {}
    KalveroRRecord* Clone() override { return nullptr; }
    bool GetColdGracePeriod(int*) override { return false; }
    bool GetHotGracePeriod(int*) override { return false; }
    bool GetDryGracePeriod(int*) override { return false; }
    bool GetWetGracePeriod(int*) override { return false; }
    bool GetRangeLow(int*) override { return false; }
    bool GetRangeHigh(int*) override { return false; }

private:
    // Writes to out in both cases: the value when set, otherwise the marker, -273 for temperatures
    // and -100 for humidities. The result depends on whether a value is set, so a threshold of
    // exactly -273 still returns true.
    static bool Threshold(const std::optional<float>& value, float marker, float* out)
    {
        *out = value.value_or(marker);
        return value.has_value();
    }
};

#endif
