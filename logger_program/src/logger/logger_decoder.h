// The decoder of the G (thermistor) and P (Pt100) logger families: a copy of a header or memory
// image with the family's table of operations. Creating one is also the test whether a header
// belongs to these families; every other header follows the older conversions.
#ifndef ZKDLW_LOGGER_DECODER_H
#define ZKDLW_LOGGER_DECODER_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "alarm_settings.h"
#include "raw_readings.h"

// Results of DecoderCreate.
enum DecoderCreateStatus { DecoderCreated = 0, DecoderHeaderTooShort = 1, DecoderNoMemory = 2, DecoderNoFamily = 4 };

// Results of the operations.
enum DecoderStatus {
    DecoderOk = 0,
    DecoderTooShort = 1,        // header without the alarm block, or no whole memory image to walk
    DecoderUnsupportedMode = 3,
    DecoderBadInterval = 5,
    DecoderDamaged = 6,         // battery byte 0, damaged ring, start time out of the calendar
    DecoderNoCount = 7,         // wrapped ring without a counting pass
    DecoderBadThreshold = 9,    // an alarm threshold with no raw reading
};

// Reading modes; the feature flags hold the modes a family accepts besides ModeDefault.
enum DecoderMode { ModeDefault = 1, ModeTemperature = 2, ModeResistance = 4 };

constexpr int DecoderCommentLines = 4;
constexpr int DecoderCommentLength = 40;

// One reading: the current one (index -1) or a sample of the ring.
struct DecoderReading {
    int sampleIndex = -1;
    int valueCount = 0;
    const double* values = nullptr;
    const int* units = nullptr;
};

struct SensorInformation {
    int channels = 0;
    const char* const* names = nullptr;
    const int* units = nullptr;
};

struct DecoderTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

using SampleFunction = std::function<void(const DecoderReading&)>;

struct DecoderState;
struct LoggerDecoder;

// The family operations, in table order.
struct DecoderOps {
    int (*FamilyFeatures)(LoggerDecoder&, int& flags);
    int (*MemorySize)(LoggerDecoder&);
    int (*ReadingText)(LoggerDecoder&, std::string& text, int mode);
    int (*ReadingValue)(LoggerDecoder&, DecoderReading& reading, int mode);
    int (*LoggerId)(LoggerDecoder&, std::string& id);
    int (*Interval)(LoggerDecoder&, int& seconds);
    int (*Comments)(LoggerDecoder&, std::array<std::string, DecoderCommentLines>& lines);
    int (*CountSamples)(LoggerDecoder&);
    int (*SampleCount)(LoggerDecoder&, long& count);
    int (*StartTime)(LoggerDecoder&, DecoderTime& time);
    int (*ReadSamples)(LoggerDecoder&, const SampleFunction& function);
    int (*Alarms)(LoggerDecoder&, AlarmSettings& alarms);
    int (*AlarmsToRaw)(LoggerDecoder&, std::uint16_t (&raw)[2], const double (&values)[2], const int (&limitTypes)[2]);
    int (*AlarmRange)(LoggerDecoder&, AlarmValueRange& range);
    int (*SensorInfo)(LoggerDecoder&, SensorInformation& info);
    int (*Wrapped)(LoggerDecoder&, int& wrapped);
    int (*Battery)(LoggerDecoder&, double& volts, int& state);
};

struct LoggerDecoder {
    std::vector<std::uint8_t> image;
    const DecoderOps* operations = nullptr;
    std::unique_ptr<DecoderState> state;
    ~LoggerDecoder();
};

// On success *decoder owns a new decoder; it is left untouched for a short header and null
// for the other failures.
int DecoderCreate(LoggerDecoder*& decoder, std::span<const std::uint8_t> bytes);
// Frees the decoder and nulls the pointer; a null pointer is accepted.
void DecoderDestroy(LoggerDecoder*& decoder);

bool DecoderHasFeature(LoggerDecoder* decoder, int bit);
int DecoderMemorySize(LoggerDecoder* decoder);
int DecoderReadingText(LoggerDecoder* decoder, std::string& text, int mode);
int DecoderLoggerId(LoggerDecoder* decoder, std::string& id);
int DecoderInterval(LoggerDecoder* decoder, int& seconds);
int DecoderComments(LoggerDecoder* decoder, std::array<std::string, DecoderCommentLines>& lines);
int DecoderCountSamples(LoggerDecoder* decoder);
int DecoderSampleCount(LoggerDecoder* decoder, long& count);
int DecoderStartTime(LoggerDecoder* decoder, DecoderTime& time);
int DecoderReadSamples(LoggerDecoder* decoder, const SampleFunction& function);
int DecoderAlarms(LoggerDecoder* decoder, AlarmSettings& alarms);
int DecoderAlarmsToRaw(LoggerDecoder* decoder, std::uint16_t (&raw)[2], const double (&values)[2],
                       const int (&limitTypes)[2]);
// The alarm values whose thresholds DecoderAlarmsToRaw stores, for either limit type.
int DecoderAlarmRange(LoggerDecoder* decoder, AlarmValueRange& range);
int DecoderSensorInfo(LoggerDecoder* decoder, SensorInformation& info);
int DecoderWrapped(LoggerDecoder* decoder, int& wrapped);
// Battery states: 0 good, 1 low, 2 above 4 V, 3 replace.
int DecoderBattery(LoggerDecoder* decoder, double& volts, int& state);

#endif
