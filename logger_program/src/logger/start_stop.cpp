/*
 * Starts a data logger, stops it, silences its alarm and tests whether it is logging, over a
 * serial cable or a USB adaptor. StartLogger picks a table of link functions by the slot's
 * linkType and calls its start function; WriteStepsFor gives callers the same table for the stops.
 * Both starts read the header, let PlanStart work out the comment text, its place and the alarm
 * block, and refuse an unusable alarm before they write anything. They then write a set-up
 * command, wait, and send the start command with a delay count. The cable sends the comments last,
 * the adaptor before its start command.
 */
#include "start_stop.h"

#include <algorithm>
#include <array>
#include <optional>

#include "adaptor_link.h"
#include "alarm_settings.h"
#include "cable_link.h"
#include "cable_timing.h"
#include "language_catalogue.h"
#include "logger_memory.h"
#include "memory_writes.h"
#include "platform/clock/clock.h"
#include "text_format.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

// Work image of an adaptor start: the header, the alarm block and the longest comment text.
constexpr int StartImageSize = 223;
// Written with the start command over the cable.
constexpr std::uint8_t CableStartArgument = 7;
// The start marks the last-time field as not yet stopped.
constexpr std::uint8_t StartMark[4] = {0, 'V', '3', '.'};
constexpr int CommentBlock = 16;      // the cable writes the comments in blocks of this size
constexpr int ExtraHandshakeAfter = 30;

const char* const SpecMemoryError = "Writing specmemory error";
const char* const CommentsError = "Writing comments error";

std::tm LocalTime(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

void PutWord(std::span<std::uint8_t> bytes, int at, int value)
{
    // Low byte first, the order Word below expects; higher bits are dropped. 300 is stored as
    // 0x2C, 0x01.
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

int Word(Bytes bytes, int at)
{
    return bytes[at] | bytes[at + 1] << 8;
}

// Each line as the start dialog's "%s" would give it: up to its first NUL, at most 40 characters.
std::string CommentTextOf(const std::string (&lines)[4])
{
    std::string cut[4];
    // Going through c_str() drops what follows a NUL inside the string, which substr alone would
    // keep.
    for (int i = 0; i < 4; ++i)
        cut[i] = std::string(lines[i].c_str()).substr(0, CommentLineLength);
    return BuildCommentText(cut);
}

// The start delay in units of 10 seconds: 0 unless the wanted start lies more than a second ahead.
int DelayCount(std::time_t wanted, std::time_t now)
{
    // The division rounds down: a start 65 s ahead gives 64 / 10 = 6 units, one 5 s ahead gives 4
    // / 10 = 0. Callers therefore test the count, not the wanted time, to learn whether the start
    // is delayed.
    return now < wanted - 1 ? static_cast<int>((wanted - now - 1) / 10) : 0;
}

// Year - 1900, month, day, hour, minute, second; the month counted from 0 or from 1.
void PutLocalTime(std::span<std::uint8_t> bytes, std::time_t t, int firstMonth)
{
    const std::tm local = LocalTime(t);
    // tm_year already counts from 1900 and tm_mon from 0. March 2024 begins with 124, 3 when
    // firstMonth is 1, as the starts pass it, and with 124, 2 when it is 0, as the stops do.
    const int fields[6] = {local.tm_year, local.tm_mon + firstMonth, local.tm_mday,
                           local.tm_hour, local.tm_min, local.tm_sec};
    for (int i = 0; i < 6; ++i)
        bytes[i] = static_cast<std::uint8_t>(fields[i]);
}

// What a start writes, apart from the comments, computed from the header the start read.
struct StartPlan {
    bool newLayout = false;
    int base = 0;
    int end = 0;  // one past the comments: the ring's start
    std::string text;
    AlarmBlock alarms{};
};

int AlarmRefusalCode(AlarmField refused)
{
    // None gives 0, so PlanStart can return the code as it is: 0 lets the start go on, a negative
    // code ends it.
    switch (refused) {
    case AlarmField::Value1:
        return StartErrorAlarm1Value;
    case AlarmField::Minutes1:
        return StartErrorAlarm1Minutes;
    case AlarmField::Value2:
        return StartErrorAlarm2Value;
    case AlarmField::Minutes2:
        return StartErrorAlarm2Minutes;
    case AlarmField::None:
        break;
    }
    return 0;
}

// What the user is told of a refused alarm: its field, and the limit of this logger it passes.
std::string AlarmRefusalText(AlarmField refused, Bytes header)
{
    const int alarm = refused == AlarmField::Value1 || refused == AlarmField::Minutes1 ? 1 : 2;
    if (refused == AlarmField::Minutes1 || refused == AlarmField::Minutes2)
        return FormatText(Translate("A%d time %u min is above the longest time this logger holds, %u min."), alarm,
                          Settings.alarmMinutes[alarm - 1], 0xFFFFu);
    const double value = Settings.alarmValue[alarm - 1];
    // Refused minutes have returned above, so this is a refused value. Equal scale ends leave no
    // limit to name; otherwise a value not above the highest is taken to lie below the lowest.
    const std::optional<AlarmValueRange> held = AlarmValuesHeld(header);
    if (!held)
        return FormatText(
            Translate("A%d value %g: the ends of this logger's scale are equal, so it holds no alarm value."), alarm,
            value);
    if (value > held->highest)
        return FormatText(Translate("A%d value %g is above the highest value this logger holds, %s."), alarm, value,
                          HeldLimitText(header, alarm - 1, held->highest, held->lowest).c_str());
    return FormatText(Translate("A%d value %g is below the lowest value this logger holds, %s."), alarm, value,
                      HeldLimitText(header, alarm - 1, held->lowest, held->highest).c_str());
}

// Fails, before anything is written, when the alarm block cannot be built; the slot then tells
// which alarm setting this logger cannot hold.
int PlanStart(PortSlot& slot, std::time_t start, Bytes header, const std::string (&lines)[4], StartPlan& plan)
{
    // The version byte settles the layout, and the layout settles where the comments begin, so the
    // header must have been read before this call.
    plan.newLayout = IsNewLayoutVersion(header[HeaderOffset::FirmwareVersion]);
    plan.base = CommentsBase(plan.newLayout);
    plan.text = CommentTextOf(lines);
    plan.end = plan.base + static_cast<int>(plan.text.size());
    // An old-layout logger gets no alarm block, so its start goes on without a look at the alarm
    // settings.
    if (!plan.newLayout)
        return 0;
    const AlarmField refused = BuildAlarmBlock(start, header, plan.alarms);
    if (refused != AlarmField::None)
        slot.lastErrorText = AlarmRefusalText(refused, header);
    return AlarmRefusalCode(refused);
}

// ---- the serial cable --------------------------------------------------------------------

int CableWriteComments(PortSlot& slot, const StartPlan& plan)
{
    // p is the address in the logger, k the index in the text. An address is sent at the base and
    // at multiples of 16, so a base of 36 would give a first block of 12 bytes, 36 to 47, and full
    // blocks from 48.
    int sinceExtra = 0;
    for (int p = plan.base, k = 0; p < plan.end; ++p, ++k) {
        if (p == plan.base || p % CommentBlock == 0) {
            // The open block has to be ended before the next handshake; at the base none is open
            // yet.
            if (p != plan.base)
                EndWrite(slot);
            // Tested only between blocks, so the extra handshake never splits one. With a first
            // block of 12 bytes the count is 28 at the third block and 44 at the fourth, which
            // gets it. Its result is dropped because the handshake after it decides.
            if (sinceExtra > ExtraHandshakeAfter) {
                StartCommunication(slot);
                sinceExtra = 0;
            }
            if (const int rc = StartCommunication(slot))
                return rc;
            if (!AddressWrite(slot, p))
                return Fail(slot, StartErrorCommentDevice, CommentsError);
            if (!WriteOk(slot, static_cast<std::uint8_t>(p)))
                return Fail(slot, StartErrorCommentAddress, CommentsError);
        }
        if (!WriteOk(slot, static_cast<std::uint8_t>(plan.text[k])))
            return Fail(slot, StartErrorCommentData, CommentsError);
        ++sinceExtra;
    }
    // The loop leaves the last block open.
    EndWrite(slot);
    return 0;
}

int CableStartLogger(PortSlot& slot, std::time_t start, const std::string (&lines)[4], bool wrapMode,
                     int intervalChoice)
{
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    if (const int rc = ReadHeader(slot, header))
        return rc;
    StartPlan plan;
    if (const int rc = PlanStart(slot, start, header, lines, plan))
        return rc;
    header[HeaderOffset::DataStart] = header[HeaderOffset::CommandArgument] = static_cast<std::uint8_t>(plan.end);

    if (plan.newLayout) {
        if (const int rc = StartCommunication(slot))
            return rc;
        std::array<std::uint8_t, AlarmBlockSize + 2> block{};  // the block and two reserved zeros
        std::ranges::copy(plan.alarms, block.begin());
        if (const int rc = HeaderWrite(slot, HeaderOffset::AlarmBlock, block, StartErrorAlarmBlock, SpecMemoryError))
            return rc;
    }

    if (const int rc = StartCommunication(slot))
        return rc;
    // The argument is the end of the comments but at least 36: an end of 30 is sent as 36, one of
    // 120 as 120.
    const std::uint8_t setup[2] = {CommandSetup, static_cast<std::uint8_t>(std::max(plan.end, 36))};
    if (const int rc = HeaderWrite(slot, HeaderOffset::CommandByte, setup, StartErrorSetup, SpecMemoryError))
        return rc;
    DelayMs(500);

    // Read after the earlier transfers and the pause, so that the time they took does not push the
    // start back.
    const std::time_t now = std::time(nullptr);
    const int delay = DelayCount(start, now);
    PutWord(header, HeaderOffset::DelayCounter, delay);
    header[HeaderOffset::CommandByte] = StartCommand(intervalChoice + 1, wrapMode, delay >= 1);
    header[HeaderOffset::CommandArgument] = CableStartArgument;
    if (const int rc = StartCommunication(slot))
        return rc;
    // The bytes of this stretch that the start did not set go back with the values just read.
    if (const int rc = HeaderWrite(slot, HeaderOffset::CommandByte, std::span(header).subspan(2, 13),
                                   StartErrorStartCommand, SpecMemoryError))
        return rc;

    // The time stamps go with the comments end, in one write from byte 19 to 29.
    std::array<std::uint8_t, 11> stamps{};
    stamps[0] = static_cast<std::uint8_t>(plan.end);
    // A delayed start is stamped with the wanted time, an immediate one with the present time.
    PutLocalTime(std::span(stamps).subspan(1, 6), delay >= 1 ? start : now, 1);
    std::ranges::copy(StartMark, stamps.begin() + 7);
    if (const int rc = StartCommunication(slot))
        return rc;
    if (const int rc = HeaderWrite(slot, HeaderOffset::DataStart, stamps, StartErrorTimeStamps, CommentsError))
        return rc;

    // The start command has been acknowledged by now, so an error code from here does not mean
    // that the logger was left unstarted.
    return CableWriteComments(slot, plan);
}

// The handshake with the width probe that opens the stop commands.
int OpenStopTransfer(PortSlot& slot)
{
    // The handshake's result is dropped: the probe after it decides whether the transfer can go
    // on.
    StartCommunication(slot);
    return ProbeAddressWidth(slot, true);
}

int CableStopLogger(PortSlot& slot)
{
    if (const int rc = OpenStopTransfer(slot))
        return rc;
    const std::uint8_t stop[1] = {CommandStop};
    if (const int rc = HeaderWrite(slot, HeaderOffset::CommandByte, stop, StopErrorCommand, SpecMemoryError))
        return rc;
    std::uint8_t time[6];
    PutLocalTime(time, std::time(nullptr), 0);
    return HeaderWrite(slot, HeaderOffset::LastTime, time, StopErrorTime, SpecMemoryError);
}

int CableReadStopAlarmHeader(PortSlot& slot, HeaderBytes header)
{
    if (const int rc = OpenStopTransfer(slot))
        return rc;
    const LinkReadSteps* steps = StepsFor(slot);
    return steps != nullptr ? steps->readHeader(slot, header) : ReadErrorNoLink;
}

int CableStopAlarm(PortSlot& slot, std::uint8_t old)
{
    // The alarm is stopped by a command derived from the old command byte, after which the old
    // byte is put back. The caller must therefore pass the byte the header held before this call.
    const std::uint8_t stop[1] = {StopAlarmCommand(old)};
    if (const int rc = HeaderWrite(slot, HeaderOffset::CommandByte, stop, StopAlarmErrorFirst, SpecMemoryError))
        return rc;
    if (const int rc = StartCommunication(slot))
        return rc;
    if (const int rc = ProbeAddressWidth(slot, true))
        return rc;
    // StopAlarmErrorSecond tells that the stop command was acknowledged but the return of the old
    // byte was not.
    const std::uint8_t previous[1] = {old};
    if (const int rc = HeaderWrite(slot, HeaderOffset::CommandByte, previous, StopAlarmErrorSecond, SpecMemoryError))
        return rc;
    DelayMs(500);
    return 0;
}

// ---- the USB adaptor ---------------------------------------------------------------------

int UsbWriteBytes(PortSlot& slot, std::span<const std::uint8_t> image, int from, int to)
{
    // from and to are offsets in the image and in the logger alike, and to is excluded: 20 to 30
    // sends ten bytes.
    return UsbWrite(slot, from, image.subspan(from, to - from));
}

int UsbStartLogger(PortSlot& slot, std::time_t start, const std::string (&lines)[4], bool wrapMode,
                   int intervalChoice)
{
    std::array<std::uint8_t, StartImageSize> image{};
    // The image starts from the logger's own header, so that fields a start does not change are
    // written back as they were.
    if (const int rc = UsbReadBlock(slot, 0, LoggerHeaderSize, nullptr))
        return rc;
    std::ranges::copy(UsbReplyBuffer().first(LoggerHeaderSize), image.begin());
    StartPlan plan;
    if (const int rc = PlanStart(slot, start, std::span(image).first(LoggerHeaderSize), lines, plan))
        return rc;

    // A fresh mission: no wrap, no samples.
    image[HeaderOffset::WrapFlag] = 0;
    PutWord(image, HeaderOffset::LogCount, 0);
    std::ranges::copy(plan.text, image.begin() + plan.base);
    image[HeaderOffset::DataStart] = image[HeaderOffset::CommandArgument] = static_cast<std::uint8_t>(plan.end);
    if (plan.newLayout)
        std::ranges::copy(plan.alarms, image.begin() + HeaderOffset::AlarmBlock);

    // First of three writes: the set-up command with all that lies before the comments. The second
    // sends the last-time field up to the end of the comments, and the third puts the start
    // command in place of the set-up command, once the comments are in the logger.
    image[HeaderOffset::CommandByte] = CommandSetup;
    if (const int rc = UsbWriteBytes(slot, image, HeaderOffset::CommandByte, plan.base))
        return rc;
    platform::CurrentClock().Sleep(1000);

    // The mark covers the first four bytes of the last-time field; a stop later overwrites them
    // with its time.
    std::ranges::copy(StartMark, image.begin() + HeaderOffset::LastTime);
    if (const int rc = UsbWriteBytes(slot, image, HeaderOffset::LastTime, plan.end))
        return rc;

    const std::time_t now = std::time(nullptr);
    const int delay = DelayCount(start, now);
    PutWord(image, HeaderOffset::DelayCounter, delay);
    // Built from the delay count, not from the wanted time: 65 s ahead gives 6 units and a stamp
    // of now + 61 s. An immediate start is stamped one second ahead.
    PutLocalTime(std::span(image).subspan(HeaderOffset::StartTime, 6), now + 1 + 10 * delay, 1);
    image[HeaderOffset::CommandByte] = StartCommand(intervalChoice + 1, wrapMode, delay >= 1);
    return UsbWriteBytes(slot, image, HeaderOffset::CommandByte, HeaderOffset::LastTime);
}

int UsbStopLogger(PortSlot& slot)
{
    const std::uint8_t stop[1] = {CommandStop};
    if (const int rc = UsbWrite(slot, HeaderOffset::CommandByte, stop))
        return rc;
    std::uint8_t time[6];
    PutLocalTime(time, std::time(nullptr), 0);
    return UsbWrite(slot, HeaderOffset::LastTime, time);
}

int UsbReadStopAlarmHeader(PortSlot& slot, HeaderBytes header)
{
    if (const int rc = UsbReadBlock(slot, 0, LoggerHeaderSize, nullptr))
        return rc;
    std::ranges::copy(UsbReplyBuffer().first(LoggerHeaderSize), header.begin());
    return 0;
}

int UsbStopAlarm(PortSlot& slot, std::uint8_t old)
{
    const std::uint8_t stop[1] = {StopAlarmCommand(old)};
    if (const int rc = UsbWrite(slot, HeaderOffset::CommandByte, stop))
        return rc;
    // Both writes go to the same byte, so without the pause the old value would replace the stop
    // command at once.
    platform::CurrentClock().Sleep(1000);
    const std::uint8_t previous[1] = {old};
    return UsbWrite(slot, HeaderOffset::CommandByte, previous);
}

// ---- the choice of link ------------------------------------------------------------------

const LinkWriteSteps CableWriteSteps = {
    .startLogger = CableStartLogger,
    .stopLogger = CableStopLogger,
    .readStopAlarmHeader = CableReadStopAlarmHeader,
    .stopAlarm = CableStopAlarm,
};

const LinkWriteSteps AdaptorWriteSteps = {
    .startLogger = UsbStartLogger,
    .stopLogger = UsbStopLogger,
    .readStopAlarmHeader = UsbReadStopAlarmHeader,
    .stopAlarm = UsbStopAlarm,
};

}  // namespace

const LinkWriteSteps* WriteStepsFor(const PortSlot& slot)
{
    return StepsOfLink(slot.linkType, CableWriteSteps, AdaptorWriteSteps);
}

int StartLogger(PortSlot& slot, std::time_t start, const std::string (&lines)[4], bool wrapMode, int intervalChoice)
{
    // Both refusals come before the link is used. The choice is passed on unchanged; the start
    // functions add 1 to get the interval index.
    const LinkWriteSteps* steps = WriteStepsFor(slot);
    if (steps == nullptr)
        return ReadErrorNoLink;
    // A choice outside the table would put a wrong interval, or none, into the control byte.
    if (intervalChoice < 0 || intervalChoice >= IntervalChoiceCount)
        return StartErrorInterval;
    return steps->startLogger(slot, start, lines, wrapMode, intervalChoice);
}

int CheckLogging(int& result, PortSlot& slot, bool skip)
{
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    if (const int rc = ReadHeader(slot, header))
        return rc;
    if (header[HeaderOffset::TypeLetter] != 'P') {
        result = NotPLogger;
        return 0;
    }
    if (skip) {
        result = LoggingNotChecked;
        return 0;
    }
    // Kept apart because the second read overwrites the same header array.
    const int count = Word(header, HeaderOffset::LogCount);
    const int delay = Word(header, HeaderOffset::DelayCounter);
    platform::CurrentClock().Sleep(1500);
    if (const int rc = ReadHeader(slot, header))
        return rc;
    // One moving counter is enough: a count that stays at 0 while the delay goes from 12 to 11
    // gives Logging.
    const bool unchanged = count == Word(header, HeaderOffset::LogCount) && delay == Word(header, HeaderOffset::DelayCounter);
    result = unchanged ? NotLogging : Logging;
    return 0;
}
