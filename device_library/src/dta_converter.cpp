/*
 * Writes one record as a .dta text file and computes the checksum that the file carries. The
 * checksum line stands ahead of the samples but covers their readings, so Convert formats the
 * sample lines into a second buffer while it sums them, and joins the two buffers at the end. The
 * file is handed to ReplaceFile in one piece. The helpers above Convert keep odd floating-point
 * values from upsetting the count or the sum.
 */
#include "dta_converter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/replacement_file.h"
#include "time_utils.h"

namespace ZKEL {

namespace {

struct Interval {
    const char* unit;
    unsigned value;
};

// The largest unit that divides the interval evenly.
Interval IntervalOf(unsigned seconds)
{
    // 7200 gives 2 hrs, while 5400 is no whole number of hours and gives 90 min. The lower bounds
    // matter for 0, which divides evenly by everything and must fall through to 0 sec.
    if (seconds >= 3600 && seconds % 3600 == 0)
        return {"hrs", seconds / 3600};
    if (seconds >= 60 && seconds % 60 == 0)
        return {"min", seconds / 60};
    return {"sec", seconds};
}

// Truncation toward zero of a value that may not fit an int (or be no number at all).
int TruncatedCount(float value)
{
    // Converting a float outside the int range is undefined behaviour. The test is written as a
    // negation so that NaN, which fails every comparison, lands here too.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return static_cast<int>(value);
}

int SampleCountOf(KalveroRRecord& record, int channels)
{
    // Any channel value other than 1, 2 or 3 leaves the capacity at 0, so the count cannot exceed
    // 0 and Convert writes the header only.
    float capacity = 0;
    if (channels == 1 || channels == 3)
        capacity = record.GetTemperatureCapacity();
    else if (channels == 2)
        capacity = record.GetHumidityCapacity();
    return std::min(static_cast<int>(record.GetSampleCount()), TruncatedCount(capacity));
}

const char* ChannelPrefix(int channels)
{
    return channels == 2 ? "H" : channels == 3 ? "C" : "";
}

// Texts count in the checksum byte by byte as signed 8-bit numbers.
std::uint32_t SignedByteSum(std::string_view text)
{
    std::uint32_t sum = 0;
    // Byte 0xE9 counts as -23. It is added as 2^32 - 23, which in the low 16 bits is the same as
    // subtracting 23.
    for (char c : text)
        sum += static_cast<std::uint32_t>(static_cast<signed char>(c));
    return sum;
}

// A reading that is no finite number (a failed calibration) adds nothing to the checksum.
void AddToSum(float& sum, float reading)
{
    // A single NaN would make the whole sum NaN, and ReadingSumTerm would then drop every reading.
    if (std::isfinite(reading))
        sum += reading;
}

// The readings' sum truncated toward zero, taken modulo 65536 without passing through an int
// it may not fit.
std::uint32_t ReadingSumTerm(float sum)
{
    if (!std::isfinite(sum))
        return 0;
    const double wrapped = std::fmod(std::trunc(static_cast<double>(sum)), 65536.0);
    // A negative double must not be cast straight to unsigned, hence the signed step. A sum of
    // -70000.5 truncates to -70000, leaves -4464 after fmod and ends as 61072 in the low 16 bits.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(wrapped));
}

// Builds the file's text; numbers in the classic "C" form whatever the process locale.
class DtaText {
public:
    void Line(std::string_view text)
    {
        text_.append(text);
        text_.append("\r\n");
    }
    void NumberLine(long long value)
    {
        AppendNumber(value);
        text_.append("\r\n");
    }
    void AppendNumber(long long value)
    {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        // to_chars writes no terminating zero, so the end pointer sets the length.
        text_.append(buffer, result.ptr);
    }
    // As "%g" gives it for the value widened to double.
    void AppendReading(float value)
    {
        char buffer[32];
        // Six significant digits hide the noise of widening: 21.37f is about 21.3700008 as a
        // double and prints as 21.37.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                          std::chars_format::general, 6);
        text_.push_back(' ');
        text_.append(buffer, result.ptr);
    }
    void EndLine() { text_.append("\r\n"); }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

}  // namespace

bool DTAConverter::Convert(KalveroRRecord* record, const char* path)
{
    if (record == nullptr || path == nullptr)
        return false;
    const int channels = record->GetChannels();
    const std::string_view prefix = ChannelPrefix(channels);
    const std::string_view serial = record->GetSerialNumber();
    const Interval interval = IntervalOf(static_cast<unsigned>(record->GetSampleInterval()));
    const int count = SampleCountOf(*record, channels);

    DtaText dta;
    dta.Line("#DL SOFTWARE#");
    dta.Line(std::string(prefix).append(serial));
    dta.Line(interval.unit);
    dta.NumberLine(interval.value);
    dta.NumberLine(count);
    if (count < 1) {
        platform::ReplaceFile(path, dta.Text());
        return false;
    }

    int time[6];
    record->GetSampleTime(&time[0], &time[1], &time[2], &time[3], &time[4], &time[5], 0);
    // Unsigned wrap-around is harmless, since 65536 divides 2^32 and only the low 16 bits are
    // written.
    std::uint32_t checksum = static_cast<std::uint32_t>(count) + interval.value;
    for (int value : time)
        checksum += static_cast<std::uint32_t>(value);
    checksum += SignedByteSum(prefix) + SignedByteSum(serial) + SignedByteSum(interval.unit);

    // These views hold no copy; the record's comment texts must stay valid until they are written
    // after the sample loop.
    std::string_view comments[4];
    for (int line = 0; line < 4; ++line) {
        comments[line] = record->GetCommentLine(line);
        checksum += SignedByteSum(comments[line]);
    }

    DtaText samples;
    // Kept as a float and added in sample order; a wider type or another order could round
    // differently and change the checksum.
    float sum = 0;
    const bool temperature = channels == 1 || channels == 3;
    const bool humidity = channels == 2 || channels == 3;
    // Lines are numbered from 1, the record's samples from 0.
    for (int k = 1; k <= count; ++k) {
        samples.AppendNumber(k);
        if (temperature) {
            const float t = RoundTo2Decimals(record->GetTemperature(k - 1));
            samples.AppendReading(t);
            AddToSum(sum, t);
        }
        if (humidity) {
            const float h = RoundTo2Decimals(record->GetHumidity(k - 1));
            samples.AppendReading(h);
            AddToSum(sum, h);
        }
        samples.EndLine();
    }
    checksum += ReadingSumTerm(sum);

    for (int value : time)
        dta.NumberLine(value);
    dta.NumberLine(checksum & 0xFFFF);
    for (std::string_view comment : comments)
        dta.Line(comment);
    dta.Line("#Endcom");
    return platform::ReplaceFile(path, dta.Text() + samples.Text());
}

}  // namespace ZKEL

ZKEL_EXPORT ZKEL::Converter* ZKELCreateConverter(const char*)
{
    return new ZKEL::DTAConverter;
}
