/*
 * Runs the drive scan against a made-up block folder and mount table in a temporary folder, so the
 * machine's own drives play no part. SetUp builds the disks, each test writes its table with
 * Mount, and Scan reads both back through the real function.
 */
#include "platform/drives/removable_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;
using Roots = std::vector<std::string>;

// A /sys/block with fixed and removable disks, and a mount table the test writes.
class FakeDrives : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folders.
        root_ = fs::temp_directory_path() / ("kalv-drives-" + std::to_string(getpid()));
        fs::remove_all(root_);
        AddDisk("sda", false, {"sda1", "sda2"});
        AddDisk("sdb", true, {"sdb1"});
        AddDisk("sdc", true, {});
        AddDisk("mmcblk0", true, {"mmcblk0p1"});
    }

    void TearDown() override { fs::remove_all(root_); }

    // Partitions are folders inside the disk's own, without a removable flag, so a scan must go
    // through the disk.
    void AddDisk(const std::string& name, bool removable, const std::vector<std::string>& partitions)
    {
        const fs::path disk = root_ / "block" / name;
        fs::create_directories(disk);
        std::ofstream(disk / "removable") << (removable ? "1\n" : "0\n");
        for (const auto& partition : partitions)
            fs::create_directories(disk / partition);
    }

    // Opening the stream empties the file, so each call replaces the whole table.
    void Mount(const std::string& lines) { std::ofstream(root_ / "mounts") << lines; }

    Roots Scan() { return RemovableDriveRoots((root_ / "mounts").string(), (root_ / "block").string()); }

    fs::path root_;
};

TEST_F(FakeDrives, ListsMountsOfRemovableDisksOnly)
{
    // The root and home mounts fail on sda's flag of 0, proc and tmpfs because their devices do
    // not begin with /dev/, and the last line for want of a second field.
    Mount("/dev/sda1 / ext4 rw 0 0\n"
          "proc /proc proc rw 0 0\n"
          "tmpfs /media tmpfs rw 0 0\n"
          "/dev/sdb1 /media/user/READER\\040ONE vfat rw 0 0\n"
          "/dev/sda2 /home ext4 rw 0 0\n"
          "/dev/sdc /mnt/stick/ vfat rw 0 0\n"
          "/dev/mmcblk0p1 /mnt/card vfat rw 0 0\n"
          "/dev/sdb1 /mnt/again vfat rw 0 0\n"   // the same volume twice: listed once
          "/dev/loop9 /snap/x squashfs ro 0 0\n"  // a device /sys/block does not know
          "garbage\n");
    EXPECT_EQ(Scan(), (Roots{"/media/user/READER ONE/", "/mnt/stick/", "/mnt/card/"}));
}

TEST_F(FakeDrives, RescanFollowsRemoval)
{
    Mount("/dev/sdb1 /media/a vfat rw 0 0\n/dev/sdc /media/b vfat rw 0 0\n");
    EXPECT_EQ(Scan(), (Roots{"/media/a/", "/media/b/"}));
    Mount("/dev/sdc /media/b vfat rw 0 0\n");
    EXPECT_EQ(Scan(), (Roots{"/media/b/"}));
    // Without a mount table the scan returns an empty list.
    fs::remove(root_ / "mounts");
    EXPECT_EQ(Scan(), Roots{});
}

}  // namespace
}  // namespace platform
