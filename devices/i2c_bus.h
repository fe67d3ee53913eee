// The simulated I2C bus behind the adaptor, and the interface its devices implement.
#ifndef KALV_DEVICES_I2C_BUS_H
#define KALV_DEVICES_I2C_BUS_H

#include <cstdint>
#include <vector>

namespace sim {

// A device on the simulated bus. Addresses are 8-bit bytes: the 7-bit address in bits 1-7,
// bit 0 set for a read.
class SimI2CDevice {
public:
    virtual ~SimI2CDevice() = default;
    // Every device sees the address byte that follows each start, repeated starts included.
    // True acknowledges it; a device that answers false goes idle until the next start.
    virtual bool Select(std::uint8_t addressByte) = 0;
    // A byte written to the selected device; true acknowledges it.
    virtual bool Write(std::uint8_t byte) = 0;
    // The next byte of a read; masterAcks is false on the last byte of the read.
    virtual std::uint8_t Read(bool masterAcks) = 0;
    virtual void Stop() {}
};

// The bus as the adaptor's master sees it. Devices are not owned and must outlive the bus.
class I2CBus {
public:
    void Attach(SimI2CDevice& device);

    void Start();  // also a repeated start: the next written byte is an address
    bool Write(std::uint8_t byte);       // true when acknowledged
    std::uint8_t Read(bool masterAcks);  // 0xFF when no device is sending: the line floats high
    void Stop();
    // The byte now being written is refused whatever the devices would say: an address selects
    // nobody, a data byte never reaches the device.
    void Refuse();

private:
    enum class Phase { Idle, Address, Writing, Reading, Unaddressed };

    std::vector<SimI2CDevice*> devices_;
    SimI2CDevice* selected_ = nullptr;
    Phase phase_ = Phase::Idle;
};

}  // namespace sim

#endif
