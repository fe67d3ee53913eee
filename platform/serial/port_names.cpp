// COM names as the programs speak them, and the Linux devices they stand for.
#include "platform/serial/serial_port.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>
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

// KALV_COM_MAP: "COM5=/dev/pts/7,COM6=/dev/ttyUSB1". Entries that do not parse are ignored.
std::vector<std::pair<int, std::string>> OverrideMap()
{
    std::vector<std::pair<int, std::string>> map;
    const char* value = std::getenv("KALV_COM_MAP");
    if (value == nullptr)
        return map;
    std::string_view rest(value);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        const auto number = ComNumber(entry.substr(0, equals));
        const std::string_view device = entry.substr(equals + 1);
        if (number && device.starts_with(devPrefix))
            map.emplace_back(*number, std::string(device));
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
    for (const auto& [overridden, device] : OverrideMap()) {
        if (overridden == *number)
            return device;
    }
    return FixedDevicePath(*number);
}

std::string PortNameForDevice(const std::string& devicePath)
{
    for (const auto& [number, device] : OverrideMap()) {
        if (device == devicePath)
            return "COM" + std::to_string(number);
    }
    // A fixed name whose number the override sends elsewhere no longer names this device.
    std::string name = FixedPortName(devicePath);
    if (!name.empty() && DevicePathForPort(name) != devicePath)
        return {};
    return name;
}

}  // namespace platform
