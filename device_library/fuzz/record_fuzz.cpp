// Feeds arbitrary images to the record factory, asks every query of the record it makes and
// writes it as a .dta file. Any crash or sanitizer report is a finding.
#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "device_library/tests/fake_reader.h"
#include "fuzz_target.h"
#include "libkalv.h"
#include "record_seeds.h"

namespace {

// A folder of its own for the .dta files, removed when the run ends.
class OutputFolder {
public:
    OutputFolder() : dir_(ScratchFolder("record_fuzz"))
    {
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "record.dta").string();
    }
    ~OutputFolder() { std::filesystem::remove_all(dir_); }
    const char* File() const { return file_.c_str(); }

private:
    std::filesystem::path dir_;
    std::string file_;
};

volatile float sink;  // keeps the answers from being optimised away

void AskEverything(ZKEL::KalveroRRecord& r, const uint8_t* data, size_t size)
{
    std::vector<unsigned char> raw(static_cast<size_t>(r.GetRawDataSize()));
    r.GetRawData(raw.data());
    float f = r.GetFamilyCode() + r.GetDeviceVariant() + r.GetSerialNumber()[0] +
              static_cast<float>(r.GetSampleInterval()) + static_cast<float>(r.GetSampleCount()) +
              r.IsRollover() + static_cast<float>(r.GetStartDelay()) + static_cast<float>(r.GetChannels()) +
              r.GetTemperatureCapacity() + r.GetHumidityCapacity();
    float value = 0;
    int minutes = 0;
    f += r.GetHighTemperatureAlarm(&value) + value;
    f += r.GetLowTemperatureAlarm(&value) + value;
    f += r.GetLowHumidityAlarm(&value) + value;
    f += r.GetHighHumidityAlarm(&value) + value;
    for (auto grace : {&ZKEL::KalveroRRecord::GetColdGracePeriod, &ZKEL::KalveroRRecord::GetHotGracePeriod,
                       &ZKEL::KalveroRRecord::GetDryGracePeriod, &ZKEL::KalveroRRecord::GetWetGracePeriod,
                       &ZKEL::KalveroRRecord::GetRangeLow, &ZKEL::KalveroRRecord::GetRangeHigh})
        f += (r.*grace)(&minutes) + static_cast<float>(minutes);

    const int n = static_cast<int>(r.GetSampleCount());
    const int picked = size >= 4 ? static_cast<int>(data[0] | data[1] << 8 | data[2] << 16 | unsigned(data[3]) << 24) : 0;
    for (int index : {0, 1, n - 1, n, n + 1, 2047, 2048, 2049, 8191, 8192, -1, INT_MIN, INT_MAX, picked}) {
        f += r.GetTemperature(index) + r.GetHumidity(index);
        int t[6];
        r.GetSampleTime(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], static_cast<unsigned>(index));
    }
    int t[6];
    r.GetReadingTime(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    r.GetLoggerTime(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    for (int line : {-1, 0, 1, 2, 3, 4, INT_MAX})
        f += r.GetCommentLine(line)[0];
    f += r.GetComment()[0];

    // Grace periods from the input; dry and wet answer the same two, as a drive reader does.
    // IsAlarm walks the samples through GetAlarmFlags once and keeps its answer; asking
    // GetAlarmFlags with the reader as well would only walk the same samples again.
    const int cold = size > 4 ? data[4] : 0;
    const int hot = size > 5 ? data[5] : 0;
    GraceReader reader(cold, hot, cold, hot);
    f += r.IsAlarm(&reader) + r.IsAlarm(nullptr) + static_cast<float>(r.GetAlarmFlags(nullptr));
    sink = f;
}

// The clone must stand on its own once the original is gone: the same image, and its texts and
// samples readable. Its alarm walks are the original's code over the same image, so they are
// not asked again; the converter below reads every sample of the clone.
void AskTheClone(ZKEL::KalveroRRecord& clone, const std::vector<unsigned char>& originalImage)
{
    std::vector<unsigned char> raw(static_cast<size_t>(clone.GetRawDataSize()));
    clone.GetRawData(raw.data());
    if (raw != originalImage)
        __builtin_trap();
    const int n = static_cast<int>(clone.GetSampleCount());
    int t[6];
    clone.GetSampleTime(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], static_cast<unsigned>(n - 1));
    clone.GetReadingTime(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    sink = clone.GetSerialNumber()[0] + clone.GetComment()[0] + clone.GetCommentLine(3)[0] +
           clone.GetTemperature(n - 1) + clone.GetHumidity(n - 1) + static_cast<float>(t[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZKEL::KalveroRRecord* record = ZKELCreateKalveroRRecord(data, static_cast<float>(size) + 0.5f);
    if (record == nullptr)
        return 0;
    AskEverything(*record, data, size);
    std::vector<unsigned char> image(static_cast<size_t>(record->GetRawDataSize()));
    record->GetRawData(image.data());
    ZKEL::KalveroRRecord* clone = record->Clone();
    record->Destroy();
    AskTheClone(*clone, image);

    ZKEL::Converter* converter = ZKELCreateConverter("dta");
    static const OutputFolder output;
    converter->Convert(clone, output.File());
    converter->Destroy();
    delete clone;  // deleting through the interface is the other way to end an object
    return 0;
}

void WriteSeeds(const std::filesystem::path& dir)
{
    WriteRecordSeeds(dir);
}
