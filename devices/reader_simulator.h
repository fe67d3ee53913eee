// The reader behind the adaptor: its controller with the DataFlash it keeps everything in, and
// its PCF8593 clock, both on the adaptor's bus.
#ifndef KALV_DEVICES_READER_SIMULATOR_H
#define KALV_DEVICES_READER_SIMULATOR_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <optional>
#include <vector>

#include "devices/adaptor_simulator.h"
#include "devices/i2c_bus.h"

namespace sim {

// Where the reader keeps things in its flash, as linear addresses over 264-byte pages.
struct ReaderFlashMap {
    static constexpr std::size_t PageBytes = 264;
    static constexpr std::size_t Pages = 4096;
    static constexpr std::size_t RecordCount = 5;  // two bytes, big-endian
    static constexpr std::size_t HotGrace = 10;    // minutes, two bytes, big-endian
    static constexpr std::size_t ColdGrace = 12;
    static constexpr std::size_t BaseYear = 15;    // years after 2000
    static constexpr std::size_t FirstRecord = 16;
    static constexpr std::size_t RecordBytes = 2829;
    static constexpr std::size_t SerialNumber = 0x107EF6;  // two bytes, big-endian
};

// The controller at 0xB0. It takes one-byte commands with operands written to it, shows a few
// registers to one-byte reads, and answers framed (0x03) and flash (0x02) commands on the
// adaptor's pin 0x21 line once the write has ended.
class ReaderController : public SimI2CDevice {
public:
    static constexpr std::uint8_t Address = 0xB0;

    ReaderController();

    std::vector<std::uint8_t>& Flash() { return flash_; }
    void SetStatus(std::uint8_t status) { registers_[0] = status; }
    void SetBatteryMeasurement(std::uint16_t value) { battery_ = value; }

    std::optional<std::uint8_t> ZoneCode() const { return zoneCode_; }
    int Erasures() const { return erasures_; }
    int EndErasures() const { return endErasures_; }
    int FlashReads() const { return flashReads_; }
    std::vector<std::uint8_t> LastCommand() const { return lastCommand_; }

    // Once it has served this many flash reads the controller answers nothing more: a reader
    // switched off or pulled away in the middle of a download.
    void StopAtFlashRead(int index) { stopAtFlashRead_ = index; }

    bool Select(std::uint8_t addressByte) override;
    bool Write(std::uint8_t byte) override;
    std::uint8_t Read(bool masterAcks) override;
    void Stop() override;

private:
    void Execute(const std::vector<std::uint8_t>& command);
    void StartFlashRead(const std::vector<std::uint8_t>& bytes);
    bool Stopped() const { return stopAtFlashRead_ && flashReads_ >= *stopAtFlashRead_; }

    std::vector<std::uint8_t> flash_;
    std::array<std::uint8_t, 256> registers_{};
    std::uint8_t selectedRegister_ = 0;
    std::uint16_t battery_ = 0;
    std::optional<std::uint8_t> zoneCode_;
    int erasures_ = 0;
    int endErasures_ = 0;
    int flashReads_ = 0;
    std::optional<int> stopAtFlashRead_;

    bool writing_ = false;  // selected for a write whose bytes gather in command_
    bool registerRead_ = false;  // selected for a read of the selected register
    std::vector<std::uint8_t> command_;
    std::vector<std::uint8_t> lastCommand_;

    // What the pin 0x21 line gives: a framed command's answer, or a continuous flash read.
    std::deque<std::uint8_t> answer_;
    bool streaming_ = false;
    int streamLead_ = 0;  // bytes clocked out before the flash data begins
    std::size_t streamAddress_ = 0;
};

// The PCF8593 clock at 0xA2: sixteen registers behind an auto-incrementing pointer. The time is
// kept as an offset from the host's clock; the clock shows local wall time in BCD, in 24- or
// 12-hour form, and stands still while the stop flag (bit 7 of register 0) is set.
class ClockPCF8593 : public SimI2CDevice {
public:
    static constexpr std::uint8_t Address = 0xA2;

    ClockPCF8593();

    // The clock's wall time now, as fields (tm_year from 1900, tm_mon from 0).
    std::tm WallTime() const;
    void SetWallTime(const std::tm& time);
    bool Running() const { return !stopped_; }
    std::uint8_t Register(int index) const { return registers_[index & 0x0F]; }

    // The next n write selections are not acknowledged, as by a reader that sleeps.
    void RefuseSelections(int n) { refusals_ = n; }
    int WriteSelections() const { return writeSelections_; }

    bool Select(std::uint8_t addressByte) override;
    bool Write(std::uint8_t byte) override;
    std::uint8_t Read(bool masterAcks) override;

private:
    std::time_t Now() const;
    std::uint8_t ReadRegister(int index) const;
    void WriteRegister(int index, std::uint8_t value);

    std::array<std::uint8_t, 16> registers_{};
    int pointer_ = 0;
    bool pointerNext_ = false;  // the next written byte sets the pointer
    bool twelveHour_ = false;
    bool pmFlag_ = false;

    bool stopped_ = false;
    std::tm setTime_{};       // wall time when last set or stopped
    std::time_t setAt_ = 0;   // host time of that moment
    int refusals_ = 0;
    int writeSelections_ = 0;
};

// The whole reader, ready to be attached to an adaptor.
class ReaderSimulator {
public:
    ReaderController controller;
    ClockPCF8593 clock;

    void AttachTo(AdaptorSimulator& adaptor);

    // Fills the flash map: the records (2829 bytes each), grace periods, base year, serial.
    void Load(const std::vector<std::vector<std::uint8_t>>& records, int coldGrace, int hotGrace,
              std::uint8_t baseYear, std::uint16_t serial);
    int RecordCount();
    std::vector<std::uint8_t> StoredRecord(int index);
};

// n distinct DS1921 records as the reader stores them (without the base-year byte).
std::vector<std::vector<std::uint8_t>> ReaderRecords(int n);

}  // namespace sim

#endif
