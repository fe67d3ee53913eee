#include "platform/serial/serial_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

// Sets KALV_COM_MAP for one test and removes it after.
class ComMapOverride {
public:
    explicit ComMapOverride(const char* value) { setenv("KALV_COM_MAP", value, 1); }
    ~ComMapOverride() { unsetenv("KALV_COM_MAP"); }
};

struct NameCase {
    const char* name;
    const char* device;
};

TEST(PortNames, ComNamesMapOntoTheThreeDeviceRanges)
{
    unsetenv("KALV_COM_MAP");
    const NameCase cases[] = {
        {"COM1", "/dev/ttyS0"},     {"COM32", "/dev/ttyS31"},  {"COM33", "/dev/ttyUSB0"},
        {"COM64", "/dev/ttyUSB31"}, {"COM65", "/dev/ttyACM0"}, {"COM96", "/dev/ttyACM31"},
        {"com5", "/dev/ttyS4"},     {"/dev/pts/3", "/dev/pts/3"},
        {"COM0", ""},  {"COM97", ""}, {"COM05", ""}, {"COM", ""},  {"COM-1", ""}, {"COM5x", ""},
        {"COM99999999999", ""},     {"LPT1", ""},    {"", ""},     {"ttyS0", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevicePathForPort(c.name), c.device) << c.name;
}

TEST(PortNames, DevicesMapBackToTheirComNames)
{
    unsetenv("KALV_COM_MAP");
    const NameCase cases[] = {
        {"COM1", "/dev/ttyS0"},      {"COM64", "/dev/ttyUSB31"}, {"COM65", "/dev/ttyACM0"},
        {"", "/dev/ttyS32"},         {"", "/dev/ttyUSB01"},      {"", "/dev/ttyS-1"},
        {"", "/dev/pts/3"},          {"", "/dev/ttyUSB"},        {"", "ttyUSB0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortNameForDevice(c.device), c.name) << c.device;
    for (int number = 1; number <= 96; ++number) {
        const std::string name = "COM" + std::to_string(number);
        EXPECT_EQ(PortNameForDevice(DevicePathForPort(name)), name);
    }
}

TEST(PortNames, OverrideMapComesFirstBothWays)
{
    ComMapOverride map("COM5=/dev/pts/7,junk,COM6=/dev/ttyUSB1,COM7=relative/path,=/dev/x");
    EXPECT_EQ(DevicePathForPort("COM5"), "/dev/pts/7");
    EXPECT_EQ(DevicePathForPort("com6"), "/dev/ttyUSB1");
    EXPECT_EQ(DevicePathForPort("COM7"), "/dev/ttyS6");  // its entry is no device path
    EXPECT_EQ(PortNameForDevice("/dev/pts/7"), "COM5");
    EXPECT_EQ(PortNameForDevice("/dev/ttyUSB1"), "COM6");
    EXPECT_EQ(PortNameForDevice("/dev/ttyUSB0"), "COM33");
    // COM5 now names another device, so its usual one has no name.
    EXPECT_EQ(PortNameForDevice("/dev/ttyS4"), "");
}

}  // namespace
}  // namespace platform
