#include "platform/files/file_name.h"

namespace platform {

std::string CutFileName(std::string_view name, std::size_t room)
{
    if (name.size() <= room)
        return std::string(name);
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;  // a continuation byte: the character began before the cut
    return std::string(name.substr(0, end));
}

}  // namespace platform
