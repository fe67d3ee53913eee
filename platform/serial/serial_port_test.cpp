/*
 * Runs a SerialPort against a pseudo-terminal, so that opening, time-outs, purging and failures
 * can be tested without hardware. PtyPort makes the pair and maps COM9 to its terminal side; a
 * test opens that port and plays the device through DeviceSends and DeviceReceives. Where bytes
 * must arrive while Read is already blocked, a second thread sends them. The last test needs no
 * pair and tries names that give no port.
 */
#include "platform/serial/serial_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace platform {
namespace {

// A pseudo-terminal pair standing in for a device: the port opens the terminal side by a COM
// name mapped through KALV_COM_MAP, the test plays the device on the other side.
class PtyPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[64] = {};
        ASSERT_EQ(openpty(&device_, &terminal_, name, nullptr, nullptr), 0);
        path_ = name;
        // Without this entry COM9 would mean the fixed device /dev/ttyS8, so the map must be set
        // before a test opens the port.
        setenv("KALV_COM_MAP", ("COM9=" + path_).c_str(), 1);
    }

    void TearDown() override
    {
        unsetenv("KALV_COM_MAP");
        // A test that closes the device side itself sets device_ to -1, which keeps the descriptor
        // from being closed twice.
        if (device_ >= 0)
            close(device_);
        close(terminal_);
    }

    std::unique_ptr<SerialPort> OpenConfigured(const SerialTimeouts& timeouts)
    {
        // Starts at -1 so that the check for 0 shows that a successful open writes *error. The
        // checks here are EXPECTs because an ASSERT cannot leave a function that returns a value;
        // callers test the pointer themselves.
        int error = -1;
        auto port = OpenSerialPort("COM9", &error);
        EXPECT_NE(port, nullptr) << "errno " << error;
        EXPECT_EQ(error, 0);
        if (port) {
            EXPECT_TRUE(port->Configure(115200, timeouts));
        }
        return port;
    }

    void DeviceSends(const std::string& bytes)
    {
        ASSERT_EQ(write(device_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    std::string DeviceReceives(size_t count)
    {
        std::string bytes;
        while (bytes.size() < count) {
            pollfd entry{device_, POLLIN, 0};
            // Two seconds without a byte end the loop with what has come so far, so lost bytes
            // fail the caller's comparison instead of hanging the test.
            if (poll(&entry, 1, 2000) <= 0)
                break;
            char buffer[256];
            const ssize_t n = read(device_, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }

    int device_ = -1;
    int terminal_ = -1;
    std::string path_;
};

TEST_F(PtyPort, BytesTravelBothWaysUntouched)
{
    auto port = OpenConfigured({.readTotalMultiplierMs = 100});
    ASSERT_NE(port, nullptr);
    // Bytes a cooked terminal would change or act on: CR, LF, ^C, ^S, DEL, 0xFF, NUL.
    const std::string binary("\x00\r\n\x03\x13\x7f\xff\x11", 8);

    EXPECT_EQ(port->Write(binary.data(), static_cast<int>(binary.size())), 8);
    EXPECT_EQ(DeviceReceives(8), binary);

    DeviceSends(binary);
    char received[8] = {};
    EXPECT_EQ(port->Read(received, 8), 8);
    EXPECT_EQ(std::string(received, 8), binary);
}

TEST_F(PtyPort, ReadGivesWhatCameWhenTheIntervalPasses)
{
    auto port = OpenConfigured({.readIntervalMs = 50});
    ASSERT_NE(port, nullptr);
    std::thread device([this] {
        DeviceSends("abc");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        DeviceSends("def");
    });
    char received[6] = {};
    // Six bytes are asked for, but the 500 ms pause is ten times the interval, so the read ends
    // with the first three.
    EXPECT_EQ(port->Read(received, 6), 3);
    device.join();
    EXPECT_EQ(std::string(received, 3), "abc");
}

TEST_F(PtyPort, ReadWithoutTimeOutsWaitsForEveryByte)
{
    auto port = OpenConfigured({});
    ASSERT_NE(port, nullptr);
    std::thread device([this] {
        DeviceSends("abc");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        DeviceSends("def");
    });
    char received[6] = {};
    EXPECT_EQ(port->Read(received, 6), 6);
    device.join();
    EXPECT_EQ(std::string(received, 6), "abcdef");
}

TEST_F(PtyPort, TotalTimeOutEndsASilentRead)
{
    // The interval alone never ends a read before its first byte; the total does.
    auto port = OpenConfigured({.readIntervalMs = 200, .readTotalMultiplierMs = 20, .readTotalConstantMs = 10});
    ASSERT_NE(port, nullptr);
    char received[4];
    // The limit is 20 * 4 + 10 = 90 ms. It is shorter than the 200 ms interval, so it also ends
    // the second read, which gets two of its four bytes.
    EXPECT_EQ(port->Read(received, 4), 0);
    DeviceSends("xy");
    EXPECT_EQ(port->Read(received, 4), 2);
}

TEST_F(PtyPort, WriteTimeOutGivesWhatWasWritten)
{
    auto port = OpenConfigured({.writeTotalConstantMs = 100});
    ASSERT_NE(port, nullptr);
    // Nobody reads the device side, so the terminal's buffers fill up.
    const std::vector<char> lots(1 << 20, 'x');
    const int written = port->Write(lots.data(), static_cast<int>(lots.size()));
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(lots.size()));
}

TEST_F(PtyPort, PurgeDropsPendingInput)
{
    auto port = OpenConfigured({.readTotalConstantMs = 50});
    ASSERT_NE(port, nullptr);
    DeviceSends("stale");
    // Waits until the bytes have reached the terminal side. A purge before that would drop
    // nothing, and the read would then get them.
    pollfd entry{terminal_, POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 2000), 1);
    EXPECT_TRUE(port->Purge());
    char received[5];
    EXPECT_EQ(port->Read(received, 5), 0);
}

TEST_F(PtyPort, SecondOpenFailsUntilTheFirstCloses)
{
    int error = 0;
    // The fixture already holds the terminal side open in terminal_; that does not make this first
    // open fail.
    auto first = OpenSerialPort("COM9", &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OpenSerialPort("COM9", &error), nullptr);
    EXPECT_EQ(error, EBUSY);
    EXPECT_EQ(OpenSerialPort(path_, &error), nullptr);  // the same device by its path
    first.reset();
    EXPECT_NE(OpenSerialPort("COM9", &error), nullptr);
    EXPECT_EQ(error, 0);
}

TEST_F(PtyPort, NoModemLinesIsNoFailureOfThePort)
{
    auto port = OpenConfigured({.readTotalConstantMs = 1000});
    ASSERT_NE(port, nullptr);
    ModemStatus status;
    EXPECT_FALSE(port->GetModemStatus(&status));
    EXPECT_FALSE(port->SetDtr(true));
    EXPECT_FALSE(port->SetRts(false));
    DeviceSends("ok");
    char received[2];
    EXPECT_EQ(port->Read(received, 2), 2);
}

TEST_F(PtyPort, DeviceThatGoesAwayFailsReadsAndWrites)
{
    auto port = OpenConfigured({});
    ASSERT_NE(port, nullptr);
    close(device_);
    device_ = -1;
    char buffer[4] = {};
    // No time-out is set, so only the loss of the device side can end this read, and -1 tells that
    // from the 0 of a time-out.
    EXPECT_EQ(port->Read(buffer, 4), -1);
    EXPECT_EQ(port->Write(buffer, 4), -1);
}

TEST_F(PtyPort, UnsupportedRateIsRefused)
{
    int error = 0;
    auto port = OpenSerialPort("COM9", &error);
    ASSERT_NE(port, nullptr);
    // A refused rate leaves the port usable: the same object takes 9600 next.
    EXPECT_FALSE(port->Configure(12345, {}));
    EXPECT_TRUE(port->Configure(9600, {.readTotalConstantMs = 1000}));
}

TEST(SerialPortOpen, PortsThatAreNoTerminalsGiveNullAndAnError)
{
    // A map entry could give one of these names a device. COM97 is one past the last fixed name,
    // and /dev/null exists but is no terminal, hence the different error.
    unsetenv("KALV_COM_MAP");
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"COM97", ENOENT}, {"NONE", ENOENT}, {"/dev/kalv-no-such-port", ENOENT}, {"/dev/null", ENOTTY},
    };
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_EQ(OpenSerialPort(c.name, &error), nullptr) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

}  // namespace
}  // namespace platform
