// File names as the file systems take them.
#ifndef KALV_PLATFORM_FILE_NAME_H
#define KALV_PLATFORM_FILE_NAME_H

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The longest beginning of name (UTF-8) that takes at most room bytes, cut between characters:
// a file system that takes only valid UTF-8 names (FAT and exFAT mounted with utf8) refuses a
// name that ends in half a character.
std::string CutFileName(std::string_view name, std::size_t room = NAME_MAX);

}  // namespace platform

#endif
