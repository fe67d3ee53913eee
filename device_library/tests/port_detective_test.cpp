#include "port_detective.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "platform/usb/adaptor_port.h"
#include "usb_adaptor.h"

namespace ZKEL {
namespace {

namespace fs = std::filesystem;

// A sysfs with or without the adaptor, a /sys/block with one fixed and three removable disks,
// and a mount table whose mount points are folders of the test.
class FakeSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("KALV_COM_MAP");
        root_ = fs::temp_directory_path() / ("kalv-detective-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "sys/bus/usb/devices");
        AddDisk("sda", false);
        AddDisk("sdb", true);
        AddDisk("sdc", true);
        AddDisk("sdd", true);
    }

    void TearDown() override { fs::remove_all(root_); }

    // An adaptor whose ttyUSB0 is the device with the number given ("188:0"), if any.
    void AddAdaptor(const std::string& serial, const std::string& number = "")
    {
        const fs::path device = root_ / "sys/devices/1-2";
        fs::create_directories(device / "1-2:1.0/ttyUSB0/tty/ttyUSB0");
        if (!number.empty())
            std::ofstream(device / "1-2:1.0/ttyUSB0/tty/ttyUSB0/dev") << number << "\n";
        std::ofstream(device / "idVendor") << "0403\n";
        std::ofstream(device / "idProduct") << "6001\n";
        std::ofstream(device / "serial") << serial << "\n";
        fs::create_directory_symlink(device, root_ / "sys/bus/usb/devices/1-2");
    }

    void AddDisk(const std::string& name, bool removable)
    {
        fs::create_directories(root_ / "block" / name / (name + "1"));
        std::ofstream(root_ / "block" / name / "removable") << (removable ? "1\n" : "0\n");
    }

    // Mounts partition 1 of the disk at a folder named after it, with or without a device file.
    std::string Mount(const std::string& disk, bool withDeviceFile)
    {
        const fs::path mountPoint = root_ / "media" / disk;
        fs::create_directories(mountPoint);
        if (withDeviceFile)
            std::ofstream(mountPoint / "ZKEL") << "reader";
        std::ofstream(root_ / "mounts", std::ios::app) << "/dev/" << disk << "1 " << mountPoint.string() << " vfat rw 0 0\n";
        return mountPoint.string() + "/";
    }

    std::unique_ptr<USBPortDetectiveW32> Detective()
    {
        return std::make_unique<USBPortDetectiveW32>((root_ / "sys").string(), (root_ / "mounts").string(),
                                                     (root_ / "block").string());
    }

    static std::string Drive(USBPortDetective& detective, int index)
    {
        char* copy = detective.ReaderDrive(index);
        std::string root = copy ? copy : "(null)";
        std::free(copy);
        return root;
    }

    fs::path root_;
};

TEST_F(FakeSystem, AdaptorPortIsHandedOutOnce)
{
    AddAdaptor(platform::AdaptorSerial);
    auto detective = Detective();
    const char* first = detective->AdaptorPortName();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "COM33");  // ttyUSB0
    EXPECT_EQ(detective->AdaptorPortName(), nullptr);
}

// The simulated adaptor's terminal stands for the adaptor's ttyUSB0, and the map names it by a
// link, as /dev/serial/by-id/... names a real one: the detective names the link's port, where the
// library's adaptor answers.
TEST_F(FakeSystem, AnAdaptorMappedByALinkToItsDeviceIsNamedByThatPort)
{
    sim::AdaptorSimulator simulated;
    sim::AdaptorPtyHost host(simulated);
    struct stat status {};
    ASSERT_EQ(stat(host.DevicePath().c_str(), &status), 0);
    AddAdaptor(platform::AdaptorSerial,
               std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev)));
    const fs::path link = root_ / "usb-adaptor-if00";
    fs::create_symlink(host.DevicePath(), link);
    setenv("KALV_COM_MAP", ("COM5=" + link.string()).c_str(), 1);

    auto detective = Detective();
    const char* port = detective->AdaptorPortName();
    ASSERT_NE(port, nullptr);
    EXPECT_STREQ(port, "COM5");
    USBAdaptorImp adaptor(port);
    char revision = 0;
    EXPECT_TRUE(adaptor.GetRevision(&revision));
    unsetenv("KALV_COM_MAP");
}

TEST_F(FakeSystem, NoAdaptorGivesNoPortName)
{
    AddAdaptor("OTHER0001");
    auto detective = Detective();
    EXPECT_EQ(detective->AdaptorPortName(), nullptr);
    EXPECT_EQ(detective->AdaptorPortName(), nullptr);
}

TEST_F(FakeSystem, ReaderDrivesAreRemovableDrivesWithTheDeviceFile)
{
    Mount("sda", true);                     // fixed disk with the file: not a reader
    const std::string first = Mount("sdb", true);
    Mount("sdc", false);                    // removable without the file
    const std::string second = Mount("sdd", true);
    auto detective = Detective();

    EXPECT_EQ(Drive(*detective, 0), "(null)") << "nothing before the first scan";
    ASSERT_EQ(detective->ScanReaderDrives(), 2);
    EXPECT_EQ(Drive(*detective, 0), first);
    EXPECT_EQ(Drive(*detective, 1), second);
    EXPECT_EQ(Drive(*detective, 2), "(null)");
    EXPECT_EQ(Drive(*detective, -1), "(null)");
}

TEST_F(FakeSystem, RescanForgetsARemovedDrive)
{
    Mount("sdb", true);
    const std::string kept = Mount("sdd", true);
    auto detective = Detective();
    ASSERT_EQ(detective->ScanReaderDrives(), 2);
    char* heldCopy = detective->ReaderDrive(0);

    fs::remove(root_ / "media/sdb/ZKEL");
    EXPECT_EQ(detective->ScanReaderDrives(), 1);
    EXPECT_EQ(Drive(*detective, 0), kept);
    EXPECT_EQ(Drive(*detective, 1), "(null)");
    EXPECT_EQ(std::string(heldCopy), (root_ / "media/sdb/").string()) << "a copy outlives the table";
    std::free(heldCopy);
}

TEST_F(FakeSystem, NoMountTableGivesNoDrives)
{
    EXPECT_EQ(Detective()->ScanReaderDrives(), 0);
}

}  // namespace
}  // namespace ZKEL
