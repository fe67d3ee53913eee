#include "platform/usb/adaptor_port.h"

#include "platform/serial/serial_port.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr char ftdiVendor[] = "0403";
constexpr char adaptorProduct[] = "6001";

// The first line of a sysfs attribute, or empty when it cannot be read.
std::string Attribute(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Directory entries in name order, so that the answer does not depend on the listing order.
std::vector<fs::path> SortedEntries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool IsAdaptor(const fs::path& device)
{
    return Attribute(device / "idVendor") == ftdiVendor && Attribute(device / "idProduct") == adaptorProduct &&
           Attribute(device / "serial") == AdaptorSerial;
}

// The serial driver puts its ttyUSBn beside each interface it binds ("1-2:1.0/ttyUSB0"); the
// empty path when it bound none.
fs::path TtyOfDevice(const fs::path& device)
{
    const std::string interfacePrefix = device.filename().string() + ":";
    for (const auto& interface : SortedEntries(device)) {
        if (!interface.filename().string().starts_with(interfacePrefix))
            continue;
        for (const auto& entry : SortedEntries(interface)) {
            if (entry.filename().string().starts_with("ttyUSB"))
                return entry;
        }
    }
    return {};
}

// The device number of the tty ("188:0" in ttyUSB0/tty/ttyUSB0/dev), which every path to the
// device resolves to, whatever name or link the user maps.
std::optional<dev_t> DeviceNumber(const fs::path& tty)
{
    unsigned int majorNumber = 0;
    unsigned int minorNumber = 0;
    char end = 0;
    const std::string text = Attribute(tty / "tty" / tty.filename() / "dev");
    if (std::sscanf(text.c_str(), "%u:%u%c", &majorNumber, &minorNumber, &end) != 2)
        return std::nullopt;
    return makedev(majorNumber, minorNumber);
}

}  // namespace

std::string FindAdaptorPort(const std::string& sysfsRoot)
{
    for (const auto& device : SortedEntries(fs::path(sysfsRoot) / "bus" / "usb" / "devices")) {
        if (!IsAdaptor(device))
            continue;
        const fs::path tty = TtyOfDevice(device);
        if (!tty.empty())
            return PortNameForDevice("/dev/" + tty.filename().string(), DeviceNumber(tty));
    }
    return {};
}

}  // namespace platform
