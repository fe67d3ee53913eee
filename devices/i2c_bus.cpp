/*
 * Routes the master's bytes by phase: Start makes the next written byte an address, whose bit 0
 * then opens either Write or Read to the device that acknowledged it, until Stop.
 */
#include "devices/i2c_bus.h"

namespace sim {

void I2CBus::Attach(SimI2CDevice& device)
{
    devices_.push_back(&device);
}

void I2CBus::Start()
{
    phase_ = Phase::Address;
}

bool I2CBus::Write(std::uint8_t byte)
{
    switch (phase_) {
    case Phase::Address: {
        // Each device hears the address, so that the ones not meant go idle.
        selected_ = nullptr;
        for (SimI2CDevice* device : devices_) {
            // Select stands first because && would otherwise skip it once a device is chosen; if
            // several acknowledge, the one attached first is used.
            if (device->Select(byte) && selected_ == nullptr)
                selected_ = device;
        }
        if (selected_ == nullptr) {
            phase_ = Phase::Unaddressed;
            return false;
        }
        phase_ = (byte & 1) != 0 ? Phase::Reading : Phase::Writing;
        return true;
    }
    case Phase::Writing:
        return selected_->Write(byte);
    default:
        return false;
    }
}

std::uint8_t I2CBus::Read(bool masterAcks)
{
    return phase_ == Phase::Reading ? selected_->Read(masterAcks) : 0xFF;
}

void I2CBus::Stop()
{
    if (selected_ != nullptr)
        selected_->Stop();
    selected_ = nullptr;
    phase_ = Phase::Idle;
}

void I2CBus::Refuse()
{
    if (phase_ == Phase::Address) {
        selected_ = nullptr;
        phase_ = Phase::Unaddressed;
    }
}

}  // namespace sim
