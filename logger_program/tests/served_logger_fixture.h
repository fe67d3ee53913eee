// A logger built from field values, served behind the simulated adaptor on a pty, with the
// window layer headless: a virtual clock, a scripted host and a clean window model.
#ifndef ZKDLW_TESTS_SERVED_LOGGER_FIXTURE_H
#define ZKDLW_TESTS_SERVED_LOGGER_FIXTURE_H

#include <cstdlib>
#include <vector>

#include "adaptor_fixture.h"
#include "devices/logger_image.h"
#include "platform/clock/clock.h"
#include "platform/win/backend.h"
#include "platform/win/scripted_host.h"
#include "run_settings.h"

class ServedLoggerTest : public AdaptorLoggerTest {
protected:
    ServedLoggerTest() : scoped_(clock_)
    {
        ForgetRunSettings();
        win::ResetWindowing();
        win::SetHost(&host_);
    }
    ~ServedLoggerTest() override
    {
        win::ResetWindowing();
        win::SetHost(nullptr);
    }

    // A 'C' logger of the old layout, logging every 2 s, serial 42, sensor 1.
    static devices::LoggerImageFields LoggingLogger()
    {
        devices::LoggerImageFields fields;
        fields.serialNumber = 42;
        fields.stateByte = 0x20;
        fields.batteryRaw = 130;
        fields.currentRaw = {0x30, 0x52, 0x02};
        fields.comments = {"Cold store 3", "Truck 7", "", "Batch 17/B"};
        return fields;
    }

    std::vector<std::uint8_t> Load(const devices::LoggerImageFields& fields)
    {
        host.reset();  // the pty of a logger served before goes first
        Serve(fields.memorySize);
        logger->Memory() = devices::BuildLoggerImage(fields);
        slot.declared = 1;
        return logger->Memory();
    }

    // The slot's port leads nowhere: every exchange fails at the open.
    void Unplug()
    {
        setenv("KALV_COM_MAP", "COM7=/nonexistent/tty", 1);
        slot.linkType = UsbAdaptorLink;
        slot.comNumber = 7;
        slot.declared = 1;
    }

    platform::VirtualClock clock_{10000};
    platform::ScopedClock scoped_;
    win::ScriptedHost host_;
};

#endif
