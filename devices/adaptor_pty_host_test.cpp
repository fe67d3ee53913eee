#include "devices/adaptor_pty_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "devices/memory_device.h"
#include "platform/serial/serial_port.h"

namespace {

using namespace std::chrono_literals;
using sim::AdaptorPtyHost;
using sim::AdaptorSimulator;
using sim::MemoryDevice;
using Bytes = std::vector<std::uint8_t>;

const Bytes kRevisionRequest{0x33, 0x00, 0x03, 0x54, 0xFF};
const Bytes kRevisionAnswer{0x33, 0x00, 0x03, 0x54, 0xFF, 20, 0x03};

// The adaptor's port as the programs open it, reached by a COM name.
std::unique_ptr<platform::SerialPort> OpenAdaptorPort(const AdaptorPtyHost& host)
{
    setenv("KALV_COM_MAP", ("COM5=" + host.DevicePath()).c_str(), 1);
    int error = 0;
    auto port = platform::OpenSerialPort("COM5", &error);
    if (port && !port->Configure(115200, {.readIntervalMs = 200, .readTotalMultiplierMs = 100}))
        port.reset();
    return port;
}

Bytes Exchange(platform::SerialPort& port, const Bytes& out, int wanted)
{
    EXPECT_EQ(port.Write(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
    Bytes in(static_cast<std::size_t>(wanted));
    const int got = port.Read(in.data(), wanted);
    in.resize(static_cast<std::size_t>(std::max(got, 0)));
    return in;
}

TEST(AdaptorPtyHost, ServesTheAdaptorThroughTheSerialLayer)
{
    AdaptorSimulator adaptor;
    AdaptorPtyHost host(adaptor);
    EXPECT_FALSE(host.PortOpen());
    {
        auto port = OpenAdaptorPort(host);
        ASSERT_TRUE(port);
        EXPECT_TRUE(host.WaitForPort(true, 5s));
        EXPECT_EQ(Exchange(*port, {0x00}, 1), Bytes{0x00});
        EXPECT_EQ(Exchange(*port, kRevisionRequest, 7), kRevisionAnswer);

        // The port stays the PC side's alone while the host serves it.
        int error = 0;
        EXPECT_FALSE(platform::OpenSerialPort(host.DevicePath(), &error));
        EXPECT_EQ(error, EBUSY);
    }
    EXPECT_TRUE(host.WaitForPort(false, 5s));
    auto again = OpenAdaptorPort(host);
    ASSERT_TRUE(again);
    EXPECT_EQ(Exchange(*again, kRevisionRequest, 7), kRevisionAnswer);
    EXPECT_EQ(adaptor.SyncBytesSeen(), 1u);
    EXPECT_EQ(adaptor.TransactionsSeen(), 2u);
}

TEST(AdaptorPtyHost, AnotherOpenersCloseLeavesTheSessionAlone)
{
    AdaptorSimulator adaptor;
    AdaptorPtyHost host(adaptor);
    // Any user can open the terminal before a port holds it exclusively (root even after).
    const int other = open(host.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    auto port = OpenAdaptorPort(host);
    ASSERT_TRUE(port);
    close(other);
    EXPECT_EQ(Exchange(*port, kRevisionRequest, 7), kRevisionAnswer);
    EXPECT_TRUE(host.PortOpen());
}

TEST(AdaptorPtyHost, DropsWhatThePortLeftUnreadWhenItCloses)
{
    AdaptorSimulator adaptor;
    AdaptorPtyHost host(adaptor);
    {
        auto port = OpenAdaptorPort(host);
        ASSERT_TRUE(port);
        EXPECT_EQ(Exchange(*port, kRevisionRequest, 2), (Bytes{0x33, 0x00}));
    }
    ASSERT_TRUE(host.WaitForPort(false, 5s));
    auto port = OpenAdaptorPort(host);
    ASSERT_TRUE(port);
    // Only the sync answer comes; the read of two bytes runs into its time-out.
    EXPECT_EQ(Exchange(*port, {0x00}, 2), Bytes{0x00});
}

TEST(AdaptorPtyHost, PacedAnswersTakeTheirTimeOnTheLine)
{
    AdaptorSimulator adaptor;
    MemoryDevice memory({.address = 0xA0, .size = 32768});
    for (std::size_t i = 0; i < memory.Bytes().size(); ++i)
        memory.Bytes()[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    adaptor.Bus().Attach(memory);
    AdaptorPtyHost host(adaptor, true);
    auto port = OpenAdaptorPort(host);
    ASSERT_TRUE(port);

    // Fifteen pages from 0x1000: 20 command bytes in two frames.
    const Bytes out{0xEE, 0x03, 0x54, 0x04, 0x00, 0x10, 0x09, 0x0A, 0xA0, 0x0A, 0x10, 0x0A, 0x00, 0x09, 0x0A,
                    0x66, 0xA1, 0x0F, 0x0F, 0x08, 0x03, 0x00, 0xFF};
    const int replies = 2 + 4 + 2 + 3840 + 2;
    const auto start = std::chrono::steady_clock::now();
    const Bytes in = Exchange(*port, out, static_cast<int>(out.size()) + replies);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    ASSERT_EQ(in.size(), out.size() + replies);
    EXPECT_EQ(Bytes(in.begin(), in.begin() + static_cast<long>(out.size())), out);
    const auto data = in.begin() + static_cast<long>(out.size()) + 8;
    EXPECT_TRUE(std::equal(data, data + 3840, memory.Bytes().begin() + 0x1000));
    // Never faster than the line: every byte written, then every byte answered.
    const auto wire = std::chrono::microseconds((out.size() + in.size()) * 1'000'000 / AdaptorPtyHost::kLineRate);
    EXPECT_GE(elapsed, wire);
}

TEST(AdaptorPtyHost, UnplugInTheMiddle)
{
    AdaptorSimulator adaptor;
    AdaptorPtyHost host(adaptor);
    auto port = OpenAdaptorPort(host);
    ASSERT_TRUE(port);
    adaptor.SetFaults({.unplugAfter = 3});
    // What was sent before the unplug arrives; the rest never does.
    EXPECT_EQ(Exchange(*port, kRevisionRequest, 7), (Bytes{0x33, 0x00, 0x03}));
    // Writing to the dead adaptor hangs the line up: the next read fails without waiting.
    ASSERT_EQ(port->Write(kRevisionRequest.data(), 5), 5);
    Bytes in(7);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port->Read(in.data(), 7), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    port.reset();
    EXPECT_FALSE(OpenAdaptorPort(host));
}

TEST(AdaptorPtyHost, UnpluggedDeviceGoesAwayWhenThePortCloses)
{
    AdaptorSimulator adaptor;
    AdaptorPtyHost host(adaptor);
    auto port = OpenAdaptorPort(host);
    ASSERT_TRUE(port);
    adaptor.SetFaults({.unplugAfter = 0});
    EXPECT_EQ(Exchange(*port, kRevisionRequest, 7), Bytes{});
    port.reset();
    // Gone from the unplug on: a reopen before the host has seen the close fails as well.
    EXPECT_FALSE(OpenAdaptorPort(host));
    ASSERT_TRUE(host.WaitForPort(false, 5s));
    for (int i = 0; i < 100 && access(host.DevicePath().c_str(), F_OK) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(OpenAdaptorPort(host));

    // Its number is not handed out again while the host lives, so the port name still mapped
    // to it cannot reach another pseudo-terminal.
    AdaptorSimulator other;
    AdaptorPtyHost next(other);
    EXPECT_NE(next.DevicePath(), host.DevicePath());
    EXPECT_FALSE(OpenAdaptorPort(host));
}

}  // namespace
