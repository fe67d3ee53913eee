/*
 * Simulates a reader as two bus devices: a controller that owns the flash image and a clock that
 * runs on the host's time. The controller gathers a written command and acts on it only at Stop;
 * what a framed or flash command produces is then fetched through Read, outside a register read.
 * The clock works byte by byte through a register pointer. Load fills the flash directly, without
 * going through the commands.
 */
#include "devices/reader_simulator.h"

#include "devices/ds1921_image.h"
#include "time_utils.h"

namespace sim {
namespace {

constexpr std::uint8_t CmdEndErase = 0x01;
constexpr std::uint8_t CmdFlash = 0x02;
constexpr std::uint8_t CmdFramed = 0x03;
constexpr std::uint8_t CmdReadRegister = 0x04;
constexpr std::uint8_t CmdMeasureBattery = 0x05;
constexpr std::uint8_t CmdSetGracePeriods = 0x06;
constexpr std::uint8_t CmdSetZoneYear = 0x07;
// This value and the next are not commands of their own: they are looked for in the first body
// byte of a framed and of a flash command.
constexpr std::uint8_t FramedErase = 0x50;
constexpr std::uint8_t ContinuousArrayRead = 0xE8;

// The adaptor clocks eight bytes out of the flash path before the data comes.
constexpr int FlashLeadBytes = 8;

std::uint8_t Bcd(int value)
{
    return ZKEL::Int2Bcd(static_cast<unsigned char>(value));
}

}  // namespace

// The flash starts out as 0xFF throughout, so RecordCount() gives 65535 until Load or an erase
// sets the count.
ReaderController::ReaderController() : flash_(ReaderFlashMap::PageBytes * ReaderFlashMap::Pages, 0xFF) {}

bool ReaderController::Select(std::uint8_t addressByte)
{
    // Only selection checks for the stop. A flash read that has just reached the limit can still
    // be fetched to its end, since Read does not look at it.
    if ((addressByte & 0xFE) != Address || Stopped())
        return false;
    writing_ = (addressByte & 1) == 0;
    registerRead_ = !writing_;
    // A new write discards any answer or flash stream still waiting. A read selection leaves them
    // alone, so a register can be read in between; but if it comes before Stop, the bytes gathered
    // so far are not executed.
    if (writing_) {
        command_.clear();
        answer_.clear();
        streaming_ = false;
    }
    return true;
}

bool ReaderController::Write(std::uint8_t byte)
{
    command_.push_back(byte);
    return true;
}

std::uint8_t ReaderController::Read(bool)
{
    // The register number does not advance: reading on gives the same register again.
    if (registerRead_)
        return registers_[selectedRegister_];
    // Otherwise the pin 0x21 line: a framed command's answer, or the flash from the read address.
    if (!answer_.empty()) {
        const std::uint8_t byte = answer_.front();
        answer_.pop_front();
        return byte;
    }
    // With nothing to send the line reads 0xFF. A flash stream has no end of its own: it wraps at
    // the end of the flash and lasts until the next write selection.
    if (!streaming_)
        return 0xFF;
    if (streamLead_ > 0) {
        --streamLead_;
        return 0x00;
    }
    const std::uint8_t byte = flash_[streamAddress_];
    streamAddress_ = (streamAddress_ + 1) % flash_.size();
    return byte;
}

void ReaderController::Stop()
{
    if (writing_)
        Execute(command_);
    // With both flags down, the reads that follow get the answer or the flash stream instead of a
    // register.
    writing_ = false;
    registerRead_ = false;
}

void ReaderController::Execute(const std::vector<std::uint8_t>& command)
{
    if (command.empty())
        return;
    // Kept before any check, so LastCommand() also shows commands that are unknown or too short to
    // have an effect.
    lastCommand_ = command;
    const std::size_t operands = command.size() - 1;
    switch (command[0]) {
    case CmdEndErase:
        ++endErasures_;
        break;
    case CmdReadRegister:
        if (operands >= 1)
            selectedRegister_ = command[1];
        break;
    case CmdMeasureBattery:
        // A new battery value shows in the registers only after this command. The value 256 puts 1
        // in register 30 and 0 in register 158.
        registers_[30] = static_cast<std::uint8_t>(battery_ >> 8);
        registers_[158] = static_cast<std::uint8_t>(battery_);
        break;
    case CmdSetGracePeriods:
        // The operands are hot grace, then cold grace, high byte first, just as they lie in flash
        // bytes 10 to 13: 60 and 30 minutes arrive as 00 3C 00 1E.
        if (operands >= 4)
            std::copy(command.begin() + 1, command.begin() + 5, flash_.begin() + ReaderFlashMap::HotGrace);
        break;
    case CmdSetZoneYear:
        if (operands >= 2) {
            zoneCode_ = command[1];
            flash_[ReaderFlashMap::BaseYear] = command[2];
        }
        break;
    case CmdFramed:
        // The length byte counts what follows it, while operands includes the length byte itself.
        // For 03 01 50 operands is 2 and the body is the single byte 0x50. A wrong length leaves
        // the command without effect or answer.
        if (operands >= 1 && command[1] == operands - 1) {
            const std::vector<std::uint8_t> body(command.begin() + 2, command.end());
            if (!body.empty() && body[0] == FramedErase) {
                ++erasures_;
                flash_[ReaderFlashMap::RecordCount] = 0;
                flash_[ReaderFlashMap::RecordCount + 1] = 0;
                // The fill begins after the settings and ends just before the serial number, so an
                // erase keeps the grace periods, the base year and the serial.
                std::fill(flash_.begin() + ReaderFlashMap::FirstRecord, flash_.begin() + ReaderFlashMap::SerialNumber,
                          0xFF);
            }
            answer_.assign(body.begin(), body.end());  // the controller repeats what it took
        }
        break;
    case CmdFlash:
        if (operands >= 1 && command[1] == operands - 1)
            StartFlashRead({command.begin() + 2, command.end()});
        break;
    default:
        break;
    }
}

void ReaderController::StartFlashRead(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() != 4 || bytes[0] != ContinuousArrayRead)
        return;
    // Page in bits 9 and up, byte within the page in bits 0 to 8.
    const std::size_t v = std::size_t{bytes[1]} << 16 | std::size_t{bytes[2]} << 8 | bytes[3];
    // The second record starts at 16 + 2829 = 2845, which is page 10, byte 205. It is asked for as
    // 10 << 9 | 205 = 0x14CD, and 10 * 264 + 205 leads back to 2845. The remainder keeps addresses
    // past the last page inside the flash.
    streamAddress_ = ((v >> 9) * ReaderFlashMap::PageBytes + (v & 0x1FF)) % flash_.size();
    streamLead_ = FlashLeadBytes;
    streaming_ = true;
    ++flashReads_;
}

ClockPCF8593::ClockPCF8593()
{
    setAt_ = Now();
    localtime_r(&setAt_, &setTime_);
}

std::time_t ClockPCF8593::Now() const
{
    return std::time(nullptr);
}

std::tm ClockPCF8593::WallTime() const
{
    if (stopped_)
        return setTime_;
    // The fields are local time but are converted as if they were UTC, both ways, so that no time
    // zone or daylight saving shift gets in. Adding 20 seconds to 23:59:50 gives 00:00:10 on the
    // next day. The copy is needed because timegm may alter its argument.
    std::tm fields = setTime_;
    const std::time_t t = timegm(&fields) + (Now() - setAt_);
    std::tm now{};
    gmtime_r(&t, &now);
    return now;
}

void ClockPCF8593::SetWallTime(const std::tm& time)
{
    // The two members form a pair: setTime_ is what the clock showed at host time setAt_.
    setTime_ = time;
    setAt_ = Now();
}

bool ClockPCF8593::Select(std::uint8_t addressByte)
{
    if ((addressByte & 0xFE) != Address)
        return false;
    pointerNext_ = (addressByte & 1) == 0;
    if (pointerNext_) {
        // Refused selections are counted too, and read selections use up no refusals. After
        // RefuseSelections(2) the third write selection is the first to be acknowledged.
        ++writeSelections_;
        if (refusals_ > 0) {
            --refusals_;
            return false;
        }
    }
    return true;
}

bool ClockPCF8593::Write(std::uint8_t byte)
{
    // The first byte after a write selection is the register number. The later ones are data, and
    // the pointer runs from 15 back to 0.
    if (pointerNext_) {
        pointer_ = byte & 0x0F;
        pointerNext_ = false;
        return true;
    }
    WriteRegister(pointer_, byte);
    pointer_ = (pointer_ + 1) & 0x0F;
    return true;
}

std::uint8_t ClockPCF8593::Read(bool)
{
    const std::uint8_t value = ReadRegister(pointer_);
    pointer_ = (pointer_ + 1) & 0x0F;
    return value;
}

std::uint8_t ClockPCF8593::ReadRegister(int index) const
{
    // Registers 2 to 6 are worked out from the running time and are not kept in registers_.
    const std::tm t = WallTime();
    switch (index) {
    case 1:
        return 0x00;  // hundredths
    case 2:
        return Bcd(t.tm_sec);
    case 3:
        return Bcd(t.tm_min);
    case 4:
        if (twelveHour_) {
            // Bit 7 marks the 12-hour form and bit 6 the afternoon: 15:00 reads 0xC3, and midnight
            // is 12 in the morning, 0x92.
            const int h12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
            return static_cast<std::uint8_t>(0x80 | (t.tm_hour >= 12 ? 0x40 : 0) | Bcd(h12));
        }
        return Bcd(t.tm_hour);
    case 5:
        // The year modulo 4 sits above the day: the 15th in 2013 gives 1 << 6 | 0x15 = 0x55.
        return static_cast<std::uint8_t>((t.tm_year + 1900) % 4 << 6 | Bcd(t.tm_mday));
    case 6:
        return static_cast<std::uint8_t>(t.tm_wday << 5 | Bcd(t.tm_mon + 1));
    default:
        return registers_[index];
    }
}

void ClockPCF8593::WriteRegister(int index, std::uint8_t value)
{
    if (index == 0) {
        registers_[0] = value;
        // The time must be taken before stopped_ is set, because WallTime() then returns setTime_
        // as it is. On a restart setAt_ moves to the present, so the time spent standing still is
        // not added. Writing the same flag again changes nothing.
        const bool stop = (value & 0x80) != 0;
        if (stop && !stopped_)
            setTime_ = WallTime();
        else if (!stop && stopped_)
            setAt_ = Now();
        stopped_ = stop;
        return;
    }
    if (index < 2 || index > 6) {
        registers_[index] = value;
        return;
    }
    // One field is replaced in the current time and the whole is set anew. While the clock is
    // stopped the fields stay as written; while it runs, WallTime() carries over impossible dates,
    // so day 31 written in April reads as 1 May.
    std::tm t = WallTime();
    switch (index) {
    case 2:
        t.tm_sec = ZKEL::Bcd2Int(value & 0x7F);
        break;
    case 3:
        t.tm_min = ZKEL::Bcd2Int(value & 0x7F);
        break;
    case 4:
        twelveHour_ = (value & 0x80) != 0;
        // Writing the hour also chooses the form in which it is read back. In 12-hour form the
        // remainder turns 12 into 0 before the afternoon adds 12: 0xC3 gives 15 and 0x92 gives 0.
        t.tm_hour = twelveHour_ ? ZKEL::Bcd2Int(value & 0x1F) % 12 + ((value & 0x40) != 0 ? 12 : 0)
                                : ZKEL::Bcd2Int(value & 0x3F);
        break;
    case 5: {
        // The chip keeps the year modulo 4: the year is the latest such one up to the host's.
        const std::time_t now = Now();
        std::tm host{};
        localtime_r(&now, &host);
        const int hostYear = host.tm_year + 1900;
        // If the host is in 2014 and the chip holds 3, then (2014 - 3) % 4 = 3 years are taken
        // off, giving 2011.
        t.tm_year = hostYear - ((hostYear - (value >> 6)) % 4 + 4) % 4 - 1900;
        t.tm_mday = ZKEL::Bcd2Int(value & 0x3F);
        break;
    }
    case 6:
        t.tm_mon = ZKEL::Bcd2Int(value & 0x1F) - 1;
        t.tm_wday = value >> 5;
        break;
    }
    SetWallTime(t);
}

void ReaderSimulator::AttachTo(AdaptorSimulator& adaptor)
{
    adaptor.Bus().Attach(controller);
    adaptor.Bus().Attach(clock);
    adaptor.ConnectPin21(controller);
}

// Each record must have exactly RecordBytes bytes, and at most 382 fit: 16 + 382 * 2829 = 1080694
// still lies below the serial number at 1081078. Flash behind the last record keeps its old
// contents.
void ReaderSimulator::Load(const std::vector<std::vector<std::uint8_t>>& records, int coldGrace, int hotGrace,
                           std::uint8_t baseYear, std::uint16_t serial)
{
    std::vector<std::uint8_t>& flash = controller.Flash();
    const auto put16 = [&flash](std::size_t at, int value) {
        flash[at] = static_cast<std::uint8_t>(value >> 8);
        flash[at + 1] = static_cast<std::uint8_t>(value);
    };
    put16(ReaderFlashMap::RecordCount, static_cast<int>(records.size()));
    put16(ReaderFlashMap::HotGrace, hotGrace);
    put16(ReaderFlashMap::ColdGrace, coldGrace);
    flash[ReaderFlashMap::BaseYear] = baseYear;
    for (std::size_t i = 0; i < records.size(); ++i)
        std::copy(records[i].begin(), records[i].end(),
                  flash.begin() + ReaderFlashMap::FirstRecord + ReaderFlashMap::RecordBytes * i);
    put16(ReaderFlashMap::SerialNumber, serial);
}

int ReaderSimulator::RecordCount()
{
    const std::vector<std::uint8_t>& flash = controller.Flash();
    return flash[ReaderFlashMap::RecordCount] << 8 | flash[ReaderFlashMap::RecordCount + 1];
}

std::vector<std::uint8_t> ReaderSimulator::StoredRecord(int index)
{
    // The index counts from 0 and is independent of the record count, so after an erase the slot
    // reads as 0xFF.
    const auto start = controller.Flash().begin() + ReaderFlashMap::FirstRecord +
                       static_cast<long>(ReaderFlashMap::RecordBytes) * index;
    return {start, start + ReaderFlashMap::RecordBytes};
}

std::vector<std::vector<std::uint8_t>> ReaderRecords(int n)
{
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < n; ++i) {
        devices::DS1921Fields fields;
        // The serial number alone makes the records distinct. The rest follows from i, so every
        // run gives the same records: days stay within 1 to 28, valid in any month, and there are
        // 20 to 119 samples with values from 40 to 159.
        fields.serial = 0x064000000001 + static_cast<std::uint64_t>(i);
        fields.readingTime = {2013, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0};
        for (int k = 0; k < 20 + i % 100; ++k)
            fields.samples.push_back(static_cast<std::uint8_t>(40 + (i * 7 + k) % 120));
        records.push_back(devices::BuildDS1921ReaderImage(fields, ReaderFlashMap::RecordBytes));
    }
    return records;
}

}  // namespace sim
