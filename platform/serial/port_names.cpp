// COM names as the programs speak them, and the Linux devices they stand for.
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view devPrefix = "/dev/";

struct ComRange {
    int firstNumber;
    std::string_view devicePrefix;
};

// Each range holds 32 ports, numbered from 0 on the device side.
constexpr ComRange comRanges[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
constexpr int portsPerRange = 32;

// Strict decimal without sign or leading zero, so "COM5" is one name and not "COM05" too.
std::optional<int> ParseNumber(std::string_view text)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The number of a COM name; Windows takes these names in any case.
std::optional<int> ComNumber(std::string_view name)
{
    if (name.size() < 4)
        return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return std::nullopt;
    }
    const auto number = ParseNumber(name.substr(3));
    if (!number || *number < 1)
        return std::nullopt;
    return number;
}

struct ComMap {
    std::vector<std::pair<int, std::string>> ports;
    std::vector<ComMapProblem> problems;
};

// Whether a character device belongs to a tty driver: the kernel lists each driver with its
// major number and its minors ("4 64-111", "5 1"). Without the list a character device is taken
// at its word, as it always was.
bool IsTerminal(dev_t device)
{
    std::ifstream drivers("/proc/tty/drivers");
    if (!drivers)
        return true;
    std::string line;
    while (std::getline(drivers, line)) {
        std::istringstream fields(line);
        std::string name, node, minors;
        unsigned int number = 0;
        if (!(fields >> name >> node >> number >> minors) || number != major(device))
            continue;
        const auto dash = minors.find('-');
        const auto first = ParseNumber(std::string_view(minors).substr(0, dash));
        const auto last = dash == std::string::npos ? first : ParseNumber(std::string_view(minors).substr(dash + 1));
        if (first && last && minor(device) >= static_cast<unsigned int>(*first) &&
            minor(device) <= static_cast<unsigned int>(*last))
            return true;
    }
    return false;
}

// Why a mapped device cannot carry a port, or empty: it must be a terminal, reached by any path
// (a link to one too, as the simulated loggers make), that this user may open. Its kind and its
// permissions are looked at, never the device itself: opening a serial port would move its
// modem lines.
std::string DeviceProblem(const std::string& device)
{
    struct stat status {};
    if (stat(device.c_str(), &status) != 0)
        return device + ": " + std::strerror(errno);
    if (!S_ISCHR(status.st_mode) || !IsTerminal(status.st_rdev))
        return device + " is not a terminal";
    if (const auto refusal = RefusedDevice(device)) {
        std::string reason = device + ": this user may not open it";
        if (!refusal->group.empty())
            reason += "; group " + refusal->group + " may";
        return reason;
    }
    return {};
}

// Whether a map entry's device is the character device with this number, by any path to it.
bool IsCharDevice(const std::string& device, dev_t number)
{
    struct stat status {};
    return stat(device.c_str(), &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == number;
}

// KALV_COM_MAP: "COM5=/dev/pts/7,COM6=/dev/ttyUSB1". An entry with a COM name and a device maps
// the port even when the device is missing now, so that the port never falls back to a device
// the user did not name; that and every entry that maps nothing is a problem.
ComMap ReadComMap()
{
    ComMap map;
    const char* value = std::getenv("KALV_COM_MAP");
    std::string_view rest(value == nullptr ? "" : value);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string entry(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (entry.empty())
            continue;
        const auto problem = [&](std::string reason) { map.problems.push_back({entry, std::move(reason)}); };
        const auto equals = entry.find('=');
        if (equals == std::string::npos) {
            problem("no '=' between a COM name and a device");
            continue;
        }
        const std::string name = entry.substr(0, equals);
        const std::string device = entry.substr(equals + 1);
        const auto number = ComNumber(name);
        if (!number) {
            problem("\"" + name + "\" is not a COM name");
            continue;
        }
        if (device.empty()) {
            problem("no device");
            continue;
        }
        const bool taken = std::ranges::any_of(map.ports, [&](const auto& port) { return port.first == *number; });
        if (taken) {
            problem("COM" + std::to_string(*number) + " is mapped by an earlier entry");
            continue;
        }
        map.ports.emplace_back(*number, device);
        if (std::string why = DeviceProblem(device); !why.empty())
            problem(std::move(why));
    }
    return map;
}

std::string FixedDevicePath(int number)
{
    for (const auto& range : comRanges) {
        const int index = number - range.firstNumber;
        if (index >= 0 && index < portsPerRange)
            return std::string(range.devicePrefix) + std::to_string(index);
    }
    return {};
}

std::string FixedPortName(std::string_view devicePath)
{
    for (const auto& range : comRanges) {
        if (!devicePath.starts_with(range.devicePrefix))
            continue;
        const auto index = ParseNumber(devicePath.substr(range.devicePrefix.size()));
        if (index && *index < portsPerRange)
            return "COM" + std::to_string(range.firstNumber + *index);
    }
    return {};
}

}  // namespace

std::string DevicePathForPort(const std::string& name)
{
    if (name.starts_with(devPrefix))
        return name;
    const auto number = ComNumber(name);
    if (!number)
        return {};
    for (const auto& [overridden, device] : ReadComMap().ports) {
        if (overridden == *number)
            return device;
    }
    return FixedDevicePath(*number);
}

std::vector<ComMapProblem> ComMapProblems()
{
    return ReadComMap().problems;
}

std::string PortDeviceProblem(const std::string& name)
{
    const std::string device = DevicePathForPort(name);
    return device.empty() ? std::string() : DeviceProblem(device);
}

std::optional<OpenRefusal> RefusedDevice(const std::string& device)
{
    struct stat status {};
    if (stat(device.c_str(), &status) != 0)
        return std::nullopt;
    // The kernel's own test for an open to read and write, with the ids an open goes by.
    if (faccessat(AT_FDCWD, device.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM))
        return std::nullopt;
    OpenRefusal refusal{device, {}, status.st_rdev};
    if ((status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
        const struct group* owners = getgrgid(status.st_gid);
        refusal.group = owners != nullptr ? owners->gr_name : std::to_string(status.st_gid);
    }
    return refusal;
}

std::optional<OpenRefusal> RefusedPort(const std::string& name)
{
    const std::string device = DevicePathForPort(name);
    if (device.empty())
        return std::nullopt;
    return RefusedDevice(device);
}

std::string PortNameForDevice(const std::string& devicePath, std::optional<dev_t> deviceNumber)
{
    if (!deviceNumber) {
        struct stat status {};
        if (stat(devicePath.c_str(), &status) == 0 && S_ISCHR(status.st_mode))
            deviceNumber = status.st_rdev;
    }
    for (const auto& [number, device] : ReadComMap().ports) {
        if (device == devicePath || (deviceNumber && IsCharDevice(device, *deviceNumber)))
            return "COM" + std::to_string(number);
    }
    // A fixed name whose number the override sends elsewhere no longer names this device.
    std::string name = FixedPortName(devicePath);
    if (!name.empty() && DevicePathForPort(name) != devicePath)
        return {};
    return name;
}

}  // namespace platform
