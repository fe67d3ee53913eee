// What a logger's own program does with its memory: it measures every second, logs at its
// interval, and acts on the command the PC leaves in the header's mailbox (byte 2).
//
// The logger reads its mailbox once the PC has left the bus alone for a moment, so that the PC
// has finished writing the header around a command (a start writes the control byte before the
// start time and state bytes that follow it). Commands, in the order written:
// - 1 prepares a start; a start value written after it (interval index in bits 4-7, wrap mode
//   bit 3, delayed start bit 2) starts a mission: the ring empties, and logging begins at once
//   or after the delay counter (bytes 13-14, tens of seconds) has run down;
// - 3 stops logging;
// - 0xE0 to 0xEF clears the alarms the logger marked (new layout);
// - any other value, such as the previous command written back after an alarm stop, changes
//   nothing.
// While logging, the delay counter holds the seconds since the last sample. A full ring wraps
// in wrap mode and stops the logger otherwise.
#ifndef KALV_DEVICES_LOGGER_FIRMWARE_H
#define KALV_DEVICES_LOGGER_FIRMWARE_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "devices/logger_readings.h"

namespace sim {

// Time as the logger lives it.
struct LoggerTime {
    std::function<double()> wallSeconds;  // empty: the steady clock
    double speedUp = 1;                   // logger seconds in one wall second
    std::time_t calendarStart = 0;        // the calendar second its life begins at; 0: now
};

class LoggerFirmware {
public:
    // Wall seconds the bus must rest before the logger reads its mailbox.
    static constexpr double QuietSeconds = 0.3;

    // The memory must outlive the firmware.
    LoggerFirmware(std::vector<std::uint8_t>& memory, const LoggerTime& time);

    // Brings the logger up to now; the bus calls it before every access.
    void CatchUp();
    // The PC has stored a byte at the address.
    void Stored(std::size_t address);

private:
    double WallNow() const;
    void RunSecondsTo(double loggerSeconds);
    void Second();
    devices::FamilyReading Measure() const;
    void Act(std::uint8_t command);
    void Start(std::uint8_t control);
    void LogSample(const std::vector<std::uint8_t>& sample);
    bool WriteRing(const std::vector<std::uint8_t>& bytes);  // false when the ring is full
    void MarkWrapped();
    unsigned long Count() const;
    void SetCount(unsigned long count);
    unsigned Word(std::size_t offset) const;
    void PutWord(std::size_t offset, unsigned value);

    std::vector<std::uint8_t>& memory_;
    LoggerTime time_;
    double wallStart_;
    std::time_t calendarStart_;  // the surroundings follow the calendar
    long secondsDone_ = 0;       // logger seconds lived so far
    double lastBusUse_;
    std::vector<std::uint8_t> commands_;  // written since the mailbox was last read
    bool prepared_ = false;               // the last command was 1
    int secondsSinceSample_ = 0;
    int delaySeconds_ = 0;  // seconds of a pending delayed start, within its ten
};

}  // namespace sim

#endif
