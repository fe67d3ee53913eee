// A logger's header or whole memory image, as the program gets it from a logger or a file,
// through everything that reads it: the older families' rules and conversions (memory size,
// support, log count, id, description, current reading, humidity, linear scale, alarm block,
// download stamp) and, for the G and P families, every operation of the decoder. Any crash or
// sanitizer report is a finding.
//
// Input: one byte choosing the image's size (a header of 37, 48 or 68 bytes, or a memory of
// 2048, 8192, 16384 or 32768 bytes) and how the port shows readings (bit 3: as resistance),
// then the image (cut or padded with zeros).
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "alarm_settings.h"
#include "devices/logger_image.h"
#include "dxd_download.h"
#include "fuzz_target.h"
#include "logger_decoder.h"
#include "logger_memory.h"
#include "logger_session.h"
#include "platform/win/backend.h"
#include "platform/win/scripted_host.h"
#include "port_status.h"
#include "reading_conversions.h"

namespace {

constexpr std::size_t kImageSizes[] = {LoggerHeaderSize, AlarmHeaderSize, LoggerHeaderWithAlarmsSize, 2048, 8192, 16384, 32768};
constexpr std::uint8_t kShowResistance = 0x08;

// The first byte's choice of a size, for the seeds.
std::uint8_t SizeChoice(std::size_t size)
{
    return static_cast<std::uint8_t>(std::ranges::find(kImageSizes, size) - std::begin(kImageSizes));
}

volatile double sink;  // keeps the answers from being optimised away

std::size_t Checksum(const std::string& text)
{
    std::size_t sum = text.size();
    for (const char c : text)
        sum += static_cast<unsigned char>(c);
    return sum;
}

// What the port columns, the information dialog and the download read of any header.
double OlderFamilies(std::vector<std::uint8_t>& image, PortSlot& slot)
{
    const LoggerHeader header = LoggerHeader::FromBytes(image);
    double d = LoggerMemorySize(image) + LoggerFeatureTest(image) + static_cast<double>(LogCount(image)) +
               IsNewLayoutVersion(header.FirmwareVersion) + CommentsBase(IsNewLayoutVersion(header.FirmwareVersion));
    d += static_cast<double>(Checksum(LoggerId(header)) + Checksum(ShortLoggerId(header)));
    d += FreeMemoryPercent(LoggerMemorySize(image), header.WritePointer);

    LoggerDescription description;
    DescribeLogger(description, image);
    for (const std::string& line : description)
        d += static_cast<double>(Checksum(line));
    d += static_cast<double>(Checksum(SensorText(image, slot)));
    for (int phase : {0, 1})
        d += static_cast<double>(Checksum(FormatCurrentReading(slot, phase, image)));

    const HumidityReading humidity = ComputeHumidity(image[5], image[6], image[7], image);
    d += humidity.humidity + humidity.temperature + humidity.resistance;
    const LinearScale scale = DecodeLinearScale(image);
    const int raw = (header.CurrentRaw[1] | header.CurrentRaw[2] << 8) & 0x0FFF;
    const float value = RawToValue(image, raw);
    double resistance = 0;
    d += scale.low + scale.high + value + ScaledValueToRaw(image, value).value_or(0) + AdcToResistance(raw, image, resistance) +
         resistance + TemperatureToRaw(RawToTemperature(raw)).value_or(0);

    AlarmSettings alarms;
    if (DecodeAlarmSettings(alarms, image))
        for (const AlarmEntry& alarm : alarms.alarm)
            d += static_cast<double>(Checksum(AlarmText(alarm)));

    d += DxdChecksum(image);
    StampDownloadedImage(image, header.StateByte, 1700000000);
    return d;
}

// Every operation of the decoder, as the program calls them on a header and on a download.
double Decoded(LoggerDecoder* decoder)
{
    double d = DecoderMemorySize(decoder);
    for (int bit : {ModeDefault, ModeTemperature, ModeResistance})
        d += DecoderHasFeature(decoder, bit);
    std::string text;
    for (int mode : {ModeDefault, ModeTemperature, ModeResistance})
        d += DecoderReadingText(decoder, text, mode) + static_cast<double>(Checksum(text));
    d += DecoderLoggerId(decoder, text) + static_cast<double>(Checksum(text));
    int seconds = 0, wrapped = 0, state = 0;
    d += DecoderInterval(decoder, seconds) + seconds;
    std::array<std::string, DecoderCommentLines> lines;
    d += DecoderComments(decoder, lines);
    for (const std::string& line : lines)
        d += static_cast<double>(Checksum(line));
    d += DecoderCountSamples(decoder);
    long count = 0;
    d += DecoderSampleCount(decoder, count) + static_cast<double>(count);
    DecoderTime start;
    d += DecoderStartTime(decoder, start) + start.year + start.month + start.day + start.second;
    d += DecoderReadSamples(decoder, [&d](const DecoderReading& reading) {
        for (int i = 0; i < reading.valueCount; ++i)
            d += reading.values[i] + reading.units[i];
    });
    AlarmSettings alarms;
    d += DecoderAlarms(decoder, alarms);
    std::uint16_t raw[2] = {};
    const double values[2] = {alarms.alarm[0].value, alarms.alarm[1].value};
    const int limits[2] = {alarms.alarm[0].kind, alarms.alarm[1].kind};
    d += DecoderAlarmsToRaw(decoder, raw, values, limits) + raw[0] + raw[1];
    SensorInformation info;
    d += DecoderSensorInfo(decoder, info);
    for (int i = 0; i < info.channels; ++i)
        d += static_cast<double>(Checksum(info.names[i])) + info.units[i];
    double volts = 0;
    d += DecoderWrapped(decoder, wrapped) + wrapped + DecoderBattery(decoder, volts, state) + volts + state;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::uint8_t> image(kImageSizes[data[0] % std::size(kImageSizes)], 0);
    std::copy_n(data + 1, std::min(size - 1, image.size()), image.begin());

    win::ScriptedHost host;  // a sensor file is asked for and not given
    win::SetHost(&host);
    PortSlot slot;
    slot.showResistance = (data[0] & kShowResistance) != 0;

    double d = 0;
    LoggerDecoder* decoder = nullptr;
    if (DecoderCreate(decoder, image) == DecoderCreated)
        d += Decoded(decoder);
    DecoderDestroy(decoder);
    d += OlderFamilies(image, slot);
    sink = d;
    win::SetHost(nullptr);
    return 0;
}

// Every family the builders know at its own memory size, logging and with wrapped rings, and
// its header alone.
void WriteSeeds(const std::filesystem::path& dir)
{
    for (const devices::LoggerFamily& family : devices::LoggerFamilies()) {
        devices::LoggerImageFields fields = SeedLogger(family);
        fields.currentRaw = {0x30, 0x52, 0x02};
        fields.scaleConstants = {10, 20, 30, 40, 50};
        fields.alarmBlock = {0x11, 0x20, 0x03, 0x05, 0x00, 0x22, 0x40, 0x01, 0x06, 0x00, 0x0C};
        const std::string name = std::string(1, family.typeLetter) + std::to_string(family.firmwareVersion) + "_" +
                                 std::to_string(family.memorySize);
        for (std::size_t samples : {std::size_t{600}, family.memorySize + 100}) {
            fields.samples.clear();
            for (std::size_t i = 0; i < samples; ++i)
                fields.samples.push_back(static_cast<std::uint8_t>(0x80 | (i * 37) % 97));
            const std::vector<std::uint8_t> image = devices::BuildLoggerImage(fields);
            std::vector<std::uint8_t> seed{SizeChoice(family.memorySize)};
            seed.insert(seed.end(), image.begin(), image.end());
            WriteSeed(dir, name + (samples > family.memorySize ? "_wrapped" : ""), seed);
            seed.resize(1 + LoggerHeaderWithAlarmsSize);
            seed[0] = SizeChoice(LoggerHeaderWithAlarmsSize) | kShowResistance;
            WriteSeed(dir, name + "_header", seed);
        }
    }
}
