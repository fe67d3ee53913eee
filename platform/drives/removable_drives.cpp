/*
 * Turns the mount table into a list of drive roots. Each line's device and mount point are
 * decoded, the device is traced to its disk under the sysBlock folder, and that disk's removable
 * flag decides. Nothing is kept between calls, and a mount table that cannot be opened gives an
 * empty list.
 */
#include "platform/drives/removable_drives.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The mount table writes blanks, tabs, newlines and backslashes in names as \ooo.
std::string Unescape(const std::string& field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // All three digits must lie within the field; a backslash without them is copied as it
        // stands. "READER\040ONE" gives octal 040, which is 32, a blank.
        const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                           std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                                       [](char c) { return c >= '0' && c <= '7'; });
        if (octal) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// The disk a block device belongs to: itself, or the disk whose folder holds the partition.
std::string DiskOf(const fs::path& sysBlock, const std::string& blockName)
{
    std::error_code error;
    // A whole disk has its own folder here, while a partition lies inside its disk's: sdb1 is
    // found as sdb/sdb1 and gives sdb.
    if (fs::exists(sysBlock / blockName / "removable", error))
        return blockName;
    for (const auto& disk : fs::directory_iterator(sysBlock, error)) {
        if (fs::is_directory(disk.path() / blockName, error))
            return disk.path().filename().string();
    }
    return {};
}

bool IsRemovable(const fs::path& sysBlock, const std::string& devicePath)
{
    if (!devicePath.starts_with("/dev/"))
        return false;
    const std::string disk = DiskOf(sysBlock, fs::path(devicePath).filename().string());
    if (disk.empty())
        return false;
    std::ifstream flag(sysBlock / disk / "removable");
    std::string value;
    return std::getline(flag, value) && value == "1";
}

}  // namespace

std::vector<std::string> RemovableDriveRoots(const std::string& mountTable, const std::string& sysBlock)
{
    std::vector<std::string> roots;
    std::vector<std::string> devices;
    std::ifstream table(mountTable);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string mountPoint;
        if (!(fields >> device >> mountPoint))
            continue;
        // Decoded only after the line is split, or a blank in a name would end the field early.
        device = Unescape(device);
        std::string root = Unescape(mountPoint);
        if (!root.ends_with('/'))
            root += '/';
        // A device mounted twice keeps its first mount point.
        const bool seen = std::find(devices.begin(), devices.end(), device) != devices.end() ||
                          std::find(roots.begin(), roots.end(), root) != roots.end();
        if (!seen && IsRemovable(sysBlock, device)) {
            devices.push_back(device);
            roots.push_back(root);
        }
    }
    return roots;
}

}  // namespace platform
