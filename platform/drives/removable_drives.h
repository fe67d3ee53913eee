// The drives a user plugs in: file systems mounted from removable block devices.
#ifndef KALV_PLATFORM_REMOVABLE_DRIVES_H
#define KALV_PLATFORM_REMOVABLE_DRIVES_H

#include <string>
#include <vector>

namespace platform {

// The mount points of file systems on removable disks (a partition counts as its disk), each
// ending in "/", in the order of the mount table, one per device. Read afresh on every call.
std::vector<std::string> RemovableDriveRoots(const std::string& mountTable = "/proc/self/mounts",
                                             const std::string& sysBlock = "/sys/block");

}  // namespace platform

#endif
