// The record factory: the byte size of an image names its kind.
#include <cmath>

#include "record_ds1921.h"
#include "record_ds1922.h"
#include "record_ds1923.h"
#include "record_file_ds1921.h"

namespace {

constexpr int kFileImageSize = 2844;         // DS1921 record file
constexpr int kMissionFileImageSize = 8860;  // DS1922 or DS1923 record file
constexpr std::size_t kConfigurationByte = 46;

// DS1922 and DS1923 images share their size; the configuration byte tells them apart.
ZKEL::KalveroRRecord* CreateMissionFileRecord(const unsigned char* data)
{
    switch (data[kConfigurationByte]) {
    case 0x40:  // DS1922L
    case 0x60:  // DS1922T
    case 0x80:  // DS1922E
        return new ZKEL::USB1922(data);
    case 0x20:  // DS1923
        return new ZKEL::USB1923(data);
    default:
        return nullptr;
    }
}

}  // namespace

ZKEL_EXPORT ZKEL::KalveroRRecord* ZKELCreateKalveroRRecord(const unsigned char* data, float length)
{
    // The length is truncated toward zero; anything that is no plausible size (negative, not a
    // number, huge) names no kind and must not reach the integer conversion.
    if (data == nullptr || !(length >= 0.0f && length < 65536.0f))
        return nullptr;
    const int size = static_cast<int>(std::trunc(length));
    switch (size) {
    case ZKEL::KalveroRRecordImp::kShortRawSize:
    case ZKEL::KalveroRRecordImp::kRawSize:
        return new ZKEL::KalveroRRecordImp(data, static_cast<std::size_t>(size));
    case kFileImageSize:
        return new ZKEL::USB1921(data);
    case kMissionFileImageSize:
        return CreateMissionFileRecord(data);
    default:
        return nullptr;
    }
}
