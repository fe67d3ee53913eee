/*
 * Simulates a logger's program over a memory it shares with its caller. CatchUp turns elapsed wall
 * time into whole logger seconds, and for each of them Second measures, then counts down a delayed
 * start or logs a due sample through LogSample and WriteRing. Stored only queues command bytes; a
 * later CatchUp hands them to Act once the bus has rested. Mission state lives in the memory's
 * header bytes, while the queue, the clocks and the part-run intervals live in members.
 */
#include "devices/logger_firmware.h"

#include <algorithm>
#include <chrono>

namespace sim {
namespace {

enum : std::size_t {
    CommandByte = 2,
    WrapFlag = 4,
    CurrentRaw = 5,
    WritePointer = 9,
    LogCount = 11,
    DelayCounter = 13,
    StateByte = 15,
    FirmwareVersion = 16,
    DataStart = 19,
    AlarmFlags = 37,
};

constexpr std::uint8_t Stopped = 0x03, DelayedStart = 0x04, WrapMode = 0x08;
constexpr std::uint8_t AlarmsTriggered = 0x06;  // bit 1 alarm 2, bit 2 alarm 1

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

LoggerFirmware::LoggerFirmware(std::vector<std::uint8_t>& memory, const LoggerTime& time)
    : memory_(memory), time_(time), wallStart_(WallNow()), calendarStart_(time.calendarStart != 0 ? time.calendarStart : std::time(nullptr)), lastBusUse_(wallStart_)
{
    // Carries on the interval an image was logging in: a counter of 40 leaves 20 seconds of a
    // 60-second interval.
    secondsSinceSample_ = static_cast<int>(Word(DelayCounter));
}

double LoggerFirmware::WallNow() const
{
    return time_.wallSeconds ? time_.wallSeconds() : SteadySeconds();
}

void LoggerFirmware::CatchUp()
{
    const double wall = WallNow();
    // The target counts from the firmware's start, not from the last call, so fractions are not
    // lost: 2.7 runs two seconds and leaves 0.7 for later. Running this before the commands makes
    // the seconds already past obey the old state.
    RunSecondsTo((wall - wallStart_) * time_.speedUp);
    if (!commands_.empty() && wall - lastBusUse_ >= QuietSeconds) {
        for (std::uint8_t command : commands_)
            Act(command);
        commands_.clear();
    }
    lastBusUse_ = wall;
}

void LoggerFirmware::Stored(std::size_t address)
{
    if (address == CommandByte)
        commands_.push_back(memory_[CommandByte]);
    lastBusUse_ = WallNow();
}

void LoggerFirmware::RunSecondsTo(double loggerSeconds)
{
    while (secondsDone_ + 1 <= loggerSeconds) {
        ++secondsDone_;
        Second();
    }
}

// One second of the logger's life: it measures, and logs when a sample is due.
void LoggerFirmware::Second()
{
    const devices::FamilyReading reading = Measure();
    std::ranges::copy(reading.currentRaw, memory_.begin() + CurrentRaw);

    const std::uint8_t state = memory_[StateByte];
    // Ten seconds take one off the counter: 2 becomes 1 after 10 seconds and 0 after 20, when the
    // bit clears and the first sample is logged. A counter of 0 still waits ten seconds.
    if ((state & DelayedStart) != 0) {
        if (++delaySeconds_ < 10)
            return;
        delaySeconds_ = 0;
        const unsigned left = Word(DelayCounter);
        PutWord(DelayCounter, left > 0 ? left - 1 : 0);
        if (left <= 1) {
            memory_[StateByte] = static_cast<std::uint8_t>(state & ~DelayedStart);
            LogSample(reading.sample);
        }
        return;
    }
    const int interval = devices::IntervalSeconds(state >> 4);
    if ((state & Stopped) == Stopped || interval == 0)
        return;
    if (++secondsSinceSample_ >= interval)
        LogSample(reading.sample);
    PutWord(DelayCounter, static_cast<unsigned>(secondsSinceSample_));
}

devices::FamilyReading LoggerFirmware::Measure() const
{
    return devices::EncodeReading(memory_, devices::SurroundingsAt(static_cast<double>(calendarStart_ + secondsDone_)));
}

void LoggerFirmware::Act(std::uint8_t command)
{
    // Each command replaces prepared_, so a start value counts only straight after a 1: the
    // sequence 1, 3, 0x10 starts nothing.
    const bool prepared = prepared_;
    prepared_ = command == 1;
    if (command == 3)
        memory_[StateByte] = static_cast<std::uint8_t>((memory_[StateByte] | Stopped) & ~DelayedStart);
    else if ((command & 0xF0) == 0xE0 && memory_[FirmwareVersion] >= 40 && memory_[FirmwareVersion] <= 59)
        memory_[AlarmFlags] &= static_cast<std::uint8_t>(~AlarmsTriggered);
    else if (prepared && command >= 0x10 && (command & 0xF0) != 0xE0)
        Start(command);
}

void LoggerFirmware::Start(std::uint8_t control)
{
    // The order matters: WriteRing takes wrap mode from the state byte and its place from the
    // write pointer, and SetCount can keep bit 7 of the wrap flag, so all three are set before
    // use. The lead-in goes straight to WriteRing and so is not counted as a sample.
    memory_[StateByte] = static_cast<std::uint8_t>(control & ~Stopped);
    memory_[WrapFlag] = 0;
    SetCount(0);
    PutWord(WritePointer, memory_[DataStart]);
    WriteRing(devices::RingLeadIn(memory_));
    secondsSinceSample_ = 0;
    delaySeconds_ = 0;
    if ((control & DelayedStart) == 0) {
        LogSample(Measure().sample);
        PutWord(DelayCounter, 0);
    }
}

void LoggerFirmware::LogSample(const std::vector<std::uint8_t>& sample)
{
    if (!WriteRing(sample))
        return;
    SetCount(Count() + 1);
    secondsSinceSample_ = 0;
}

bool LoggerFirmware::WriteRing(const std::vector<std::uint8_t>& bytes)
{
    const std::size_t end = memory_.size();
    std::size_t pointer = Word(WritePointer);
    const bool wrapMode = (memory_[StateByte] & WrapMode) != 0;
    // Outside wrap mode a sample is stored whole or not at all: two bytes due at 2047 of 2048 are
    // both dropped.
    if (!wrapMode && pointer + bytes.size() > end) {
        memory_[StateByte] |= Stopped;  // the ring is full
        return false;
    }
    for (std::uint8_t byte : bytes) {
        memory_[pointer] = byte;
        if (++pointer == end && wrapMode) {
            pointer = memory_[DataStart];
            MarkWrapped();
        }
    }
    PutWord(WritePointer, static_cast<unsigned>(pointer));
    return true;
}

void LoggerFirmware::MarkWrapped()
{
    // The P family keeps high bits of the count in this byte, so only bit 7 may change there.
    memory_[WrapFlag] = devices::IsPFamily(memory_) ? static_cast<std::uint8_t>(memory_[WrapFlag] | 0x80) : 1;
}

unsigned long LoggerFirmware::Count() const
{
    const unsigned long high = devices::IsPFamily(memory_) ? (memory_[WrapFlag] & 0x3Fu) : 0;
    return high << 16 | Word(LogCount);
}

void LoggerFirmware::SetCount(unsigned long count)
{
    // A P count of 70000 is 0x11170: 0x1170 goes into the word and 1 into the flag byte. Other
    // families keep the low 16 bits only.
    PutWord(LogCount, static_cast<unsigned>(count & 0xFFFF));
    if (devices::IsPFamily(memory_))
        memory_[WrapFlag] = static_cast<std::uint8_t>((memory_[WrapFlag] & 0x80) | (count >> 16 & 0x3F));
}

unsigned LoggerFirmware::Word(std::size_t offset) const
{
    return memory_[offset] | memory_[offset + 1] << 8;
}

void LoggerFirmware::PutWord(std::size_t offset, unsigned value)
{
    memory_[offset] = static_cast<std::uint8_t>(value);
    memory_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace sim
