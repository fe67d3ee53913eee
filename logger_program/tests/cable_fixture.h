// A logger on a simulated serial cable, on a simulated PC whose busy loops take time.
#ifndef ZKDLW_TESTS_CABLE_FIXTURE_H
#define ZKDLW_TESTS_CABLE_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "cable_link.h"
#include "cable_timing.h"
#include "devices/cable_sim.h"
#include "devices/logger_sim.h"
#include "platform/win/backend.h"
#include "platform/win/scripted_host.h"

class CableTest : public ::testing::Test {
public:
    static constexpr int Com = 3;

    CableTest() : scoped_(clock_)
    {
        CableState = {};
        CableTimes = {};
        win::ResetWindowing();
        win::SetHost(&host_);
        SetCablePortOpener([this](const std::string& name) {
            return name == "COM3" && cable_ ? cable_->Open() : nullptr;
        });
        slot_.comNumber = Com;
    }
    ~CableTest() override
    {
        CloseCablePort(slot_);
        SetCablePortOpener(nullptr);
        win::SetHost(nullptr);
    }

    // A cable on COM3 with a logger of memorySize bytes at its end (when settings say so).
    sim::CableSimulator& Plug(const sim::CableSettings& settings = {}, std::size_t memorySize = 32768)
    {
        CloseCablePort(slot_);
        cable_ = std::make_unique<sim::CableSimulator>(clock_, settings);
        logger_ = std::make_unique<sim::LoggerSim>(memorySize);
        logger_->AttachTo(cable_->Bus());
        return *cable_;
    }

    // One microsecond a loop step: a PC of about 1.2 million calibrated loops a second.
    sim::CableClock clock_{CableLoopCount, 1.0, 10000};
    platform::ScopedClock scoped_;
    win::ScriptedHost host_;
    std::unique_ptr<sim::LoggerSim> logger_;  // outlives the cable's bus
    std::unique_ptr<sim::CableSimulator> cable_;
    PortSlot slot_;
};

#endif
