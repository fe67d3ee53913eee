// What every record kind shares: its own copy of the image, the serial-number text, the four
// comment lines and the alarm cache.
#ifndef KALV_RECORD_BASE_H
#define KALV_RECORD_BASE_H

#include <cstddef>
#include <vector>

#include "dll_impl.h"
#include "record_alarm.h"
#include "record_comments.h"

namespace ZKEL {

// Value markers for what a record does not hold.
constexpr float kNoTemperature = -273.0f;
constexpr float kNoHumidity = -100.0f;
constexpr float kNoHumidityChannel = -1.0f;  // GetHumidity on kinds that log no humidity

class RecordBase : public DLLImpl<KalveroRRecord> {
public:
    int GetRawDataSize() override;
    bool GetRawData(unsigned char* destination) override;
    float GetFamilyCode() override;
    const char* GetSerialNumber() override;
    bool IsAlarm(KalveroR* reader) override;
    const char* GetComment() override;
    const char* GetCommentLine(int line) override;  // outside 0..3: the empty text

protected:
    // Copies the given bytes into an image of imageSize bytes; bytes not given are 0. Reads the
    // serial number (image bytes 6 down to 1) and the comment lines of the user memory at
    // userMemoryOffset.
    RecordBase(const unsigned char* data, std::size_t given, std::size_t imageSize,
               std::size_t userMemoryOffset);
    RecordBase(const RecordBase&) = default;

    // The alarm test behind IsAlarm, not cached.
    virtual bool ComputeAlarm(KalveroR* reader) = 0;

    const unsigned char* Image() const { return image_.data(); }
    unsigned char ImageByte(std::size_t at) const { return image_[at]; }

private:
    std::vector<unsigned char> image_;
    char serial_[13];
    CommentLines comments_;
    bool alarmAnswer_ = false;
    bool alarmComputed_ = false;
};

}  // namespace ZKEL

#endif
