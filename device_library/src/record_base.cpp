/*
 * Copies the image once, derives the serial and comment texts from it, and answers later calls
 * from these members. The text pointers handed out belong to the record and end with it.
 */
#include "record_base.h"

#include <algorithm>
#include <cstdio>

namespace ZKEL {

RecordBase::RecordBase(const unsigned char* data, std::size_t given, std::size_t imageSize,
                       std::size_t userMemoryOffset)
    : image_(imageSize, 0)
{
    std::copy_n(data, std::min(given, imageSize), image_.begin());
    // Six bytes give twelve hex digits, which with the terminator fill serial_ exactly. The image
    // must reach at least byte 6.
    std::snprintf(serial_, sizeof serial_, "%02X%02X%02X%02X%02X%02X", image_[6], image_[5],
                  image_[4], image_[3], image_[2], image_[1]);
    comments_ = ReadCommentLines(image_.data() + userMemoryOffset);
}

int RecordBase::GetRawDataSize()
{
    return static_cast<int>(image_.size());
}

bool RecordBase::GetRawData(unsigned char* destination)
{
    // The destination must have room for GetRawDataSize() bytes.
    std::copy(image_.begin(), image_.end(), destination);
    return true;
}

float RecordBase::GetFamilyCode()
{
    return image_[0];
}

const char* RecordBase::GetSerialNumber()
{
    return serial_;
}

bool RecordBase::IsAlarm(KalveroR* reader)
{
    // The first answer stays for the record's life, even if a later call passes another reader.
    if (!alarmComputed_) {
        alarmAnswer_ = ComputeAlarm(reader);
        alarmComputed_ = true;
    }
    return alarmAnswer_;
}

const char* RecordBase::GetComment()
{
    return GetCommentLine(0);
}

const char* RecordBase::GetCommentLine(int line)
{
    if (line < 0 || line >= kCommentLineCount)
        return "";
    return comments_[line].c_str();
}

}  // namespace ZKEL
