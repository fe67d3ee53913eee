/*
 * Checks how COM port names and Linux device paths are turned into each other, by the built-in
 * ranges and by the entries of the KALV_COM_MAP environment variable. That variable belongs to the
 * whole process, so a test clears it first or sets it through a guard object that removes it at
 * the end of its scope. The fixture puts a real pseudo-terminal behind a symbolic link, and the
 * last test asks as a user who may not open the terminal.
 */
#include "platform/serial/serial_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/serial/refused_terminal.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Sets KALV_COM_MAP for one test and removes it after.
class ComMapOverride {
public:
    // setenv copies the value, so a caller may pass the c_str() of a temporary string.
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
    // Each range holds 32 ports and counts its devices from 0: COM33 gives 33 - 33 = ttyUSB0 and
    // COM96 gives 96 - 65 = ttyACM31. The names without a device include the neighbours of the
    // ranges (0 and 97), a leading zero and a number too large for 32 bits.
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
    // Entries are split at commas, and a bad one does not stop those after it: COM6 counts
    // although junk stands before it.
    ComMapOverride map("COM5=/dev/pts/7,junk,COM6=/dev/ttyUSB1,COM7=relative/path,=/dev/x,COM8=,COM5=/dev/ttyS1");
    EXPECT_EQ(DevicePathForPort("COM5"), "/dev/pts/7") << "the first entry of a port holds";
    EXPECT_EQ(DevicePathForPort("com6"), "/dev/ttyUSB1");
    EXPECT_EQ(DevicePathForPort("COM7"), "relative/path");
    EXPECT_EQ(DevicePathForPort("COM8"), "/dev/ttyS7");  // its entry names no device
    EXPECT_EQ(PortNameForDevice("/dev/pts/7"), "COM5");
    // By the ranges alone this device would be COM34 (33 + 1); the name from the map wins.
    EXPECT_EQ(PortNameForDevice("/dev/ttyUSB1"), "COM6");
    EXPECT_EQ(PortNameForDevice("/dev/ttyUSB0"), "COM33");
    // COM5 now names another device, so its usual one has no name.
    EXPECT_EQ(PortNameForDevice("/dev/ttyS4"), "");
}

// A folder of its own with a pseudo-terminal, a link to it and a file that is no terminal.
class MappedLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("port_names_test_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        link_ = folder_ / "logger";
        file_ = folder_ / "plain";
        char name[64] = {};
        // A failure here leaves SetUp at once and the test body is skipped, but TearDown still
        // runs; the descriptors are then still -1, which close() turns down with EBADF.
        ASSERT_EQ(openpty(&device_, &terminal_, name, nullptr, nullptr), 0);
        fs::create_symlink(name, link_);
        std::ofstream(file_) << "no terminal";
    }
    void TearDown() override
    {
        unsetenv("KALV_COM_MAP");
        close(device_);
        close(terminal_);
        fs::remove_all(folder_);
    }

    fs::path folder_;
    fs::path link_;
    fs::path file_;
    int device_ = -1;
    int terminal_ = -1;
};

TEST_F(MappedLinks, APortMappedToALinkOpensTheTerminalBehindIt)
{
    ComMapOverride map(("COM5=" + link_.string()).c_str());
    EXPECT_TRUE(ComMapProblems().empty());
    EXPECT_EQ(DevicePathForPort("COM5"), link_.string());
    int error = -1;
    const auto port = OpenSerialPort("COM5", &error);
    ASSERT_NE(port, nullptr) << "errno " << error;
    // The constant gives the read a deadline, so a lost byte ends in a count of 0 instead of a
    // wait without end.
    ASSERT_TRUE(port->Configure(115200, {.readTotalConstantMs = 1000}));
    // The byte must come after both calls above: opening flushes unread input, and until Configure
    // sets raw mode the terminal would hold back a "K" that no newline follows.
    ASSERT_EQ(write(device_, "K", 1), 1);
    char byte = 0;
    EXPECT_EQ(port->Read(&byte, 1), 1);
    EXPECT_EQ(byte, 'K');
}

TEST_F(MappedLinks, EveryEntryThatCannotBeUsedIsNamedWithItsReason)
{
    const std::string missing = (folder_ / "gone").string();
    fs::create_symlink(missing, folder_ / "dangling");
    const std::string dangling = (folder_ / "dangling").string();
    // Of these twelve entries three give no problem: the first COM5, the empty one between the two
    // commas, and COM11, which names the terminal directly instead of through the link.
    const std::string value = "COM5=" + link_.string() + ",junk,LPT1=/dev/ttyS0,COM6=,COM5=/dev/ttyS1,COM7=" +
                              missing + ",COM8=" + dangling + ",COM9=" + file_.string() + ",COM10=" +
                              folder_.string() + ",,COM11=" + fs::read_symlink(link_).string() + ",COM12=/dev/null";
    ComMapOverride map(value.c_str());
    // The order is that of the map. A repeated port or a wrong name is reported as such whether or
    // not its device exists, so /dev/ttyS0 and /dev/ttyS1 need not be present.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"junk", "no '=' between a COM name and a device"},
        {"LPT1=/dev/ttyS0", "\"LPT1\" is not a COM name"},
        {"COM6=", "no device"},
        {"COM5=/dev/ttyS1", "COM5 is mapped by an earlier entry"},
        {"COM7=" + missing, missing + ": No such file or directory"},
        {"COM8=" + dangling, dangling + ": No such file or directory"},
        {"COM9=" + file_.string(), file_.string() + " is not a terminal"},
        {"COM10=" + folder_.string(), folder_.string() + " is not a terminal"},
        {"COM12=/dev/null", "/dev/null is not a terminal"},  // a character device of no tty driver
    };
    std::vector<std::pair<std::string, std::string>> named;
    for (const ComMapProblem& problem : ComMapProblems())
        named.emplace_back(problem.entry, problem.reason);
    EXPECT_EQ(named, expected);
    // A device that is missing now still stands for its port, which never falls back to another.
    EXPECT_EQ(DevicePathForPort("COM7"), missing);
    // A port whose open fails is told why in the same words; a sound one, or no device, has none.
    EXPECT_EQ(PortDeviceProblem("COM7"), missing + ": No such file or directory");
    EXPECT_EQ(PortDeviceProblem("COM12"), "/dev/null is not a terminal");
    // The later COM5 entry is listed as a problem above, but the port itself uses the first, which
    // is sound.
    EXPECT_EQ(PortDeviceProblem("COM5"), "");
    EXPECT_EQ(PortDeviceProblem("COM199"), "");

    unsetenv("KALV_COM_MAP");
    EXPECT_TRUE(ComMapProblems().empty());
}

TEST_F(MappedLinks, ALinkNamesTheDeviceItResolvesTo)
{
    ComMapOverride map(("COM5=" + link_.string()).c_str());
    const std::string terminal = fs::read_symlink(link_).string();
    struct stat status {};
    ASSERT_EQ(stat(terminal.c_str(), &status), 0);
    EXPECT_EQ(PortNameForDevice(terminal), "COM5");
    // A device known by its number, as the adaptor's is, under a name that is not in the map.
    EXPECT_EQ(PortNameForDevice("/dev/ttyUSB1", status.st_rdev), "COM5");
    // No mapped device has this number, so the path decides: ttyUSB1 is 33 + 1 = COM34.
    EXPECT_EQ(PortNameForDevice("/dev/ttyUSB1", status.st_rdev + 1), "COM34");
    EXPECT_EQ(PortNameForDevice(file_.string()), "");
}

// What the user who may not open a mapped terminal is told at start, and what opening it gives.
TEST(RefusedTerminals, AreNamedAtStartWithTheGroupThatMayOpenThem)
{
    for (const bool groupMayOpen : {true, false}) {
        SCOPED_TRACE(groupMayOpen ? "group may open it" : "only its owner");
        const RefusedTerminal terminal(groupMayOpen);
        ComMapOverride map(("COM5=" + terminal.path()).c_str());
        // As root the question runs in a forked child, which inherits the map set above but shares
        // no memory with this test, so all it finds must come back in the one returned string.
        const std::string seen = RefusedTerminal::AsRefusedUser([] {
            std::string said;
            for (const ComMapProblem& problem : ComMapProblems())
                said += problem.entry + ": " + problem.reason + "\n";
            const auto refusal = RefusedPort("COM5");
            said += refusal ? "refused " + refusal->device + " group " + refusal->group : "not refused";
            int error = 0;
            // The condition is evaluated before either branch, so the number printed is the errno
            // that OpenSerialPort has just stored.
            said += OpenSerialPort("COM5", &error) ? ", opened" : ", open gives " + std::to_string(error);
            return said;
        });
        const std::string reason =
            terminal.path() + ": this user may not open it" + (groupMayOpen ? "; group " + terminal.group() + " may" : "");
        EXPECT_EQ(seen, "COM5=" + terminal.path() + ": " + reason + "\nrefused " + terminal.path() + " group " +
                            terminal.group() + ", open gives " + std::to_string(EACCES));
    }
    EXPECT_EQ(RefusedPort("/dev/null"), std::nullopt) << "anyone may open it";
    EXPECT_EQ(RefusedPort("/dev/no-such-terminal"), std::nullopt);
}

}  // namespace
}  // namespace platform
