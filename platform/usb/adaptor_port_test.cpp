#include "platform/usb/adaptor_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A small sysfs: USB devices live under devices/ and are linked from bus/usb/devices/.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("KALV_COM_MAP");
        root_ = fs::temp_directory_path() / ("kalv-sysfs-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "bus/usb/devices");
        AddDevice("usb1", "1d6b", "0002", "0000:00:14.0", "");  // a root hub
    }

    void TearDown() override { fs::remove_all(root_); }

    // A USB device; tty names the ttyUSB its first interface carries, if any, and number is the
    // device number sysfs gives that tty ("188:1"), if any.
    void AddDevice(const std::string& name, const std::string& vendor, const std::string& product,
                   const std::string& serial, const std::string& tty, const std::string& number = "")
    {
        const fs::path device = root_ / "devices/pci0000:00" / name;
        fs::create_directories(device / (name + ":1.0"));
        Write(device / "idVendor", vendor);
        Write(device / "idProduct", product);
        Write(device / "serial", serial);
        if (!tty.empty())
            fs::create_directories(device / (name + ":1.0") / tty / "tty" / tty);
        if (!number.empty())
            Write(device / (name + ":1.0") / tty / "tty" / tty / "dev", number);
        fs::create_directory_symlink(device, root_ / "bus/usb/devices" / name);
    }

    static void Write(const fs::path& file, const std::string& value) { std::ofstream(file) << value << "\n"; }

    fs::path root_;
};

TEST_F(FakeSysfs, FindsTheAdaptorBySerialAmongOtherDevices)
{
    AddDevice("1-1", "0403", "6001", "FT0OTHER1", "ttyUSB0");   // another FTDI cable
    AddDevice("1-3", "0403", "6015", AdaptorSerial, "ttyUSB2");  // another chip, same serial
    AddDevice("1-2", "0403", "6001", AdaptorSerial, "ttyUSB1");
    EXPECT_EQ(FindAdaptorPort(root_.string()), "COM34");

    setenv("KALV_COM_MAP", "COM5=/dev/ttyUSB1", 1);
    EXPECT_EQ(FindAdaptorPort(root_.string()), "COM5");
    unsetenv("KALV_COM_MAP");
}

// The port is known by the device the adaptor's tty is, so a map entry naming a link to that
// device (as /dev/serial/by-id/... names one) names the adaptor's port. A pseudo-terminal stands
// for the adaptor's tty here.
TEST_F(FakeSysfs, AMapEntryNamingALinkToTheAdaptorsDeviceNamesItsPort)
{
    int device = -1;
    int terminal = -1;
    char name[64] = {};
    ASSERT_EQ(openpty(&device, &terminal, name, nullptr, nullptr), 0);
    struct stat status {};
    ASSERT_EQ(stat(name, &status), 0);
    AddDevice("1-2", "0403", "6001", AdaptorSerial, "ttyUSB1",
              std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev)));
    const fs::path link = root_ / "by-id-adaptor";
    fs::create_symlink(name, link);

    setenv("KALV_COM_MAP", ("COM5=" + link.string()).c_str(), 1);
    EXPECT_EQ(FindAdaptorPort(root_.string()), "COM5");
    setenv("KALV_COM_MAP", (std::string("COM6=") + name).c_str(), 1);
    EXPECT_EQ(FindAdaptorPort(root_.string()), "COM6");
    setenv("KALV_COM_MAP", "COM6=/dev/null", 1);  // another device: the fixed name holds
    EXPECT_EQ(FindAdaptorPort(root_.string()), "COM34");
    unsetenv("KALV_COM_MAP");
    close(terminal);
    close(device);
}

TEST_F(FakeSysfs, NoPortWithoutAUsableAdaptor)
{
    EXPECT_EQ(FindAdaptorPort(root_.string()), "");  // nothing attached
    AddDevice("1-1", "0403", "6001", "FT0OTHER1", "ttyUSB0");
    AddDevice("1-2", "0403", "6001", AdaptorSerial, "");  // no driver bound: no tty
    EXPECT_EQ(FindAdaptorPort(root_.string()), "");
    AddDevice("1-4", "0403", "6001", AdaptorSerial, "ttyUSB40");  // beyond the COM names
    EXPECT_EQ(FindAdaptorPort(root_.string()), "");
    EXPECT_EQ(FindAdaptorPort((root_ / "missing").string()), "");
}

}  // namespace
}  // namespace platform
