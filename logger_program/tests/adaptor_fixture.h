// A logger behind the simulated adaptor, served on a pseudo-terminal and reached by a port
// slot on COM7, the way the program reaches a real adaptor.
#ifndef ZKDLW_TESTS_ADAPTOR_FIXTURE_H
#define ZKDLW_TESTS_ADAPTOR_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "adaptor_link.h"
#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/logger_image.h"
#include "devices/logger_sim.h"
#include "platform/clock/clock.h"
#include "port_slots.h"

class AdaptorLoggerTest : public ::testing::Test {
protected:
    // memorySize 2048 gives the one-byte part; bytes are filled with a pattern that differs in
    // every position of a page and from page to page.
    void Serve(std::size_t memorySize, const sim::AdaptorSettings& settings = {})
    {
        host.reset();  // the host serves the old adaptor until it is gone
        adaptor = std::make_unique<sim::AdaptorSimulator>(settings);
        logger = std::make_unique<sim::LoggerSim>(memorySize);
        logger->AttachTo(adaptor->Bus());
        for (std::size_t i = 0; i < memorySize; ++i)
            logger->Memory()[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) * 13);
        host = std::make_unique<sim::AdaptorPtyHost>(*adaptor);
        setenv("KALV_COM_MAP", ("COM7=" + host->DevicePath()).c_str(), 1);
        slot.linkType = UsbAdaptorLink;
        slot.comNumber = 7;
        UsbCounts() = {};
    }

    void TearDown() override
    {
        host.reset();
        unsetenv("KALV_COM_MAP");
    }

    std::vector<std::uint8_t> Memory(std::size_t address, std::size_t length) const
    {
        const auto begin = logger->Memory().begin() + static_cast<long>(address);
        return {begin, begin + static_cast<long>(length)};
    }

    static std::vector<std::uint8_t> Reply(std::size_t length)
    {
        const auto reply = UsbReplyBuffer().first(length);
        return {reply.begin(), reply.end()};
    }

    std::unique_ptr<sim::AdaptorSimulator> adaptor;
    std::unique_ptr<sim::LoggerSim> logger;
    std::unique_ptr<sim::AdaptorPtyHost> host;
    PortSlot slot;
};

// The fixture's pty and its port slot for a test that has a fixture of its own, serving a new
// layout logger with a built header.
struct ServedAdaptorLogger : AdaptorLoggerTest {
    using AdaptorLoggerTest::logger;
    using AdaptorLoggerTest::Serve;
    using AdaptorLoggerTest::slot;
    ServedAdaptorLogger()
    {
        devices::LoggerImageFields fields;
        fields.memorySize = 32768;
        fields.firmwareVersion = 45;
        Serve(fields.memorySize);
        logger->Memory() = devices::BuildLoggerImage(fields);
    }
    void TestBody() override {}
    ~ServedAdaptorLogger() override { TearDown(); }
};

// Time that runs on by a step at every look, so that waiting out the idle limit on a silent
// adaptor costs a fraction of a second.
class SteppingClock : public platform::Clock {
public:
    std::uint32_t TickCount() override { return now_ += 100; }
    void Sleep(int milliseconds) override { now_ += static_cast<std::uint32_t>(milliseconds); }

private:
    std::uint32_t now_ = 0;
};

#endif
