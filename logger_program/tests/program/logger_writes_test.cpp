/*
 * Checks the operations that write to a logger (start, stop, stop alarm, memory and calibration
 * writes) by running them against simulated hardware and comparing the logger's memory afterwards,
 * byte by byte. One fixture reaches the logger over the USB adaptor, the other over the serial
 * cable; the same requests leave different bytes on the two links, so many cases appear twice with
 * different expectations. A test loads a memory image, copies it if it needs the old contents,
 * scripts the message box answers, calls the operation and inspects the result. The alarm
 * settings, the program instance and, for the adaptor, the clock and the windowing host are
 * global, so the fixtures set them up for each test.
 */
#include "logger_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "adaptor_fixture.h"
#include "alarm_settings.h"
#include "cable_fixture.h"
#include "devices/logger_image.h"
#include "dialog_support.h"
#include "logger_memory.h"
#include "logger_reads.h"
#include "platform/win/backend.h"
#include "platform/win/scripted_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t Fill = 0xEE;  // what the memory holds where nothing is written

// Real time for the adaptor's idle limits, but a sleep costs nothing: it is noted, and whoever
// watches it may look at the logger meanwhile.
class SkippingClock : public platform::Clock {
public:
    // Skipped sleeps are added to the real time, so code that measures a wait by ticks sees the
    // full delay pass. The sum is cut to 32 bits and may wrap, which leaves differences between
    // two ticks correct.
    std::uint32_t TickCount() override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) + skipped;
    }
    void Sleep(int milliseconds) override
    {
        sleeps.push_back(milliseconds);
        skipped += static_cast<std::uint32_t>(milliseconds);
        // Called after the sleep is noted and before the operation goes on, so a test sees the
        // logger exactly as it stands between two writes.
        if (onSleep)
            onSleep();
    }

    std::uint32_t skipped = 0;
    std::vector<int> sleeps;
    std::function<void()> onSleep;
};

const win::ResourceTable& Boxes()
{
    // Static because ProgramInstance keeps only a pointer to the table, which must outlive each
    // fixture that uses it. The wait box is the one dialog it offers.
    static const win::ResourceTable table{.dialogs = {WaitBoxTemplate()}};
    return table;
}

// Bytes 20-25 of a start (month 1-12) or 26-31 of a stop (month 0-11): the local time of some
// second from `from` to `to`.
bool StampOfSomeSecond(const Bytes& memory, int at, std::time_t from, std::time_t to, int firstMonth)
{
    // The code under test reads the clock itself, at a moment the test cannot know, so each second
    // of the range is tried. With from == to, exactly one second is accepted; with from later than
    // to, nothing matches.
    for (std::time_t t = from; t <= to; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        // The year is stored as tm_year, counted from 1900, so 2025 is byte 125. Only the month's
        // base differs between the two stamps, hence firstMonth.
        const int fields[6] = {local.tm_year, local.tm_mon + firstMonth, local.tm_mday,
                               local.tm_hour, local.tm_min, local.tm_sec};
        if (std::equal(fields, fields + 6, memory.begin() + at))
            return true;
    }
    return false;
}

int Word(const Bytes& memory, int at)
{
    // Low byte first: 0x34 followed by 0x12 gives 0x1234.
    return memory[at] | memory[at + 1] << 8;
}

// A header of the given logger over memory filled with Fill.
Bytes LoggerMemory(char letter, std::uint8_t version, std::size_t size, std::uint8_t commandByte = 0x23)
{
    devices::LoggerImageFields fields;
    fields.memorySize = size;
    fields.typeLetter = letter;
    fields.firmwareVersion = version;
    fields.commandByte = commandByte;
    fields.comments = {"old comment", "", "", ""};
    Bytes memory = devices::BuildLoggerImage(fields);
    // The start must clear the wrap flag and log count (adaptor) and write every field it owns.
    memory[HeaderOffset::WrapFlag] = 0x80;
    memory[HeaderOffset::LogCount] = 0x34;
    memory[HeaderOffset::LogCount + 1] = 0x12;
    // Wipes everything from the alarm block through the comment area, old comments included. A
    // byte that still reads Fill after an operation was not written, which is how the tests notice
    // writes that run too far.
    std::fill(memory.begin() + 37, memory.begin() + 220, Fill);
    return memory;
}

void ExpectComments(const Bytes& memory, int base, const std::string& text)
{
    EXPECT_EQ(std::string(memory.begin() + base, memory.begin() + base + static_cast<long>(text.size())), text);
    // The data begins right after the last comment's carriage return: five bytes of text from 54
    // give 59.
    EXPECT_EQ(memory[HeaderOffset::DataStart], base + text.size());
    EXPECT_EQ(memory[base + text.size()], Fill) << "nothing is written past the comments";
}

// Alarm 1 above 25 degrees for 10 minutes, alarm 2 off.
void SetAlarms()
{
    // Settings is global, so whatever an earlier test left there is cleared first.
    Settings = {};
    Settings.alarmLimitType[0] = AlarmMax;
    Settings.alarmValue[0] = 25;
    Settings.alarmMinutes[0] = 10;
}

AlarmBlock ExpectedAlarms(const Bytes& memory, std::time_t start)
{
    AlarmBlock block{};
    // The expected block comes from the same builder the start uses, so comparing with it shows
    // that the block reached the logger, not that its encoding is right. Pass the memory as it was
    // before the start, because the start rewrites the header.
    EXPECT_EQ(BuildAlarmBlock(start, std::span(memory).first(LoggerHeaderSize), block), AlarmField::None);
    return block;
}

const std::string OneLine[4] = {"A", "", "", ""};

// ---- over the adaptor --------------------------------------------------------------------

class AdaptorWritesTest : public AdaptorLoggerTest {
protected:
    AdaptorWritesTest() : scoped_(clock_)
    {
        // Windowing is reset before the new host goes in, so no window or message of an earlier
        // test reaches this one. The base class's host is a different object: it serves the
        // adaptor's pty, while host_ answers message boxes.
        win::ResetWindowing();
        win::SetHost(&host_);
        ProgramInstance = &Boxes();
        SetAlarms();
    }
    ~AdaptorWritesTest() override
    {
        // The globals point at the table and at host_, a member about to be destroyed, so they are
        // cleared here.
        ProgramInstance = nullptr;
        win::ResetWindowing();
        win::SetHost(nullptr);
    }

    // Serve builds a simulated logger of the image's size, and the image then replaces its
    // contents. Calling Load again within a test starts over with a new logger, so take a fresh
    // Mem() afterwards instead of keeping the old reference.
    void Load(const Bytes& memory)
    {
        host.reset();  // the pty's server stops before its adaptor is replaced
        Serve(memory.size());
        logger->Memory() = memory;
    }
    const Bytes& Mem() const { return logger->Memory(); }

    // Must stay declared before scoped_, which is constructed from it: members are built in this
    // order and destroyed in reverse.
    SkippingClock clock_;
    platform::ScopedClock scoped_;
    win::ScriptedHost host_;
};

TEST_F(AdaptorWritesTest, DelayedStartOfANewLayoutLogger)
{
    Load(LoggerMemory('C', 45, 32768));
    const Bytes before = Mem();
    const std::time_t now = std::time(nullptr);
    const std::string lines[4] = {"Cold store", "", "Batch 17", std::string(45, 'x')};

    ASSERT_EQ(StartLogger(slot, now + 125, lines, true, 4), 0);

    // Each line ends in a carriage return even when empty, and the 45 characters of the last one
    // are cut to 40. That makes 11 + 1 + 9 + 41 = 62 bytes, so the data starts at 54 + 62 = 116.
    const std::string text = "Cold store\r\rBatch 17\r" + std::string(40, 'x') + "\r";
    ExpectComments(Mem(), 54, text);
    EXPECT_EQ(Mem()[HeaderOffset::CommandByte], 0x5C);  // "30 sec", wrap, delayed
    EXPECT_EQ(Mem()[HeaderOffset::CommandArgument], 54 + text.size());
    EXPECT_EQ(Mem()[HeaderOffset::WrapFlag], 0);
    EXPECT_EQ(Word(Mem(), HeaderOffset::LogCount), 0);
    // The delay counts in steps of ten seconds and drops the rest: 125 seconds give 12 steps. The
    // start stamp therefore lies 1 + 120 = 121 seconds after the PC's time, not the 125 that were
    // asked for.
    EXPECT_EQ(Word(Mem(), HeaderOffset::DelayCounter), 12);
    // The adaptor stamps the PC's time + 1 s + the delay.
    EXPECT_TRUE(StampOfSomeSecond(Mem(), HeaderOffset::StartTime, now + 121, std::time(nullptr) + 121, 1));
    EXPECT_EQ(Bytes(Mem().begin() + 26, Mem().begin() + 30), (Bytes{0, 'V', '3', '.'}));
    const AlarmBlock alarms = ExpectedAlarms(before, now + 125);
    EXPECT_TRUE(std::equal(alarms.begin(), alarms.begin() + 9, Mem().begin() + 37)) << "flags, thresholds, times";
    EXPECT_EQ(Mem()[37], 0x51);
    EXPECT_EQ(Bytes(Mem().begin() + 48, Mem().begin() + 54), Bytes(6, 0));
    // The set-up goes in first; the start command a second later.
    EXPECT_EQ(clock_.sleeps, std::vector<int>{1000});
    // Untouched: the serial number, the state and the constants.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 2, Mem().begin()));
    EXPECT_EQ(Mem()[HeaderOffset::StateByte], before[HeaderOffset::StateByte]);
}

TEST_F(AdaptorWritesTest, SetUpIsWrittenBeforeTheStartCommand)
{
    Load(LoggerMemory('C', 45, 32768));
    Bytes atSleep;
    // Copies the memory during the one-second pause between the set-up and the start command.
    clock_.onSleep = [&] { atSleep = Mem(); };
    ASSERT_EQ(StartLogger(slot, std::time(nullptr), OneLine, false, 0), 0);
    EXPECT_EQ(atSleep[HeaderOffset::CommandByte], CommandSetup);
    // The set-up already carries the coming start of data, 54 + 5 = 59, although the comments
    // themselves are not written yet.
    EXPECT_EQ(atSleep[HeaderOffset::CommandArgument], 59);
    EXPECT_EQ(atSleep[54], Fill) << "the comments follow the set-up";
    // Interval 0 without wrap or delay gives 0x10; interval 4 gives 0x50 in the next test, so the
    // interval sits in the upper half of the byte.
    EXPECT_EQ(Mem()[HeaderOffset::CommandByte], 0x10);
}

TEST_F(AdaptorWritesTest, StartSoonIsNotDelayed)
{
    Load(LoggerMemory('C', 39, 8192));  // old layout: comments from 36, no alarm block
    const std::time_t now = std::time(nullptr);
    // Five seconds are less than one ten-second step, so the counter stays 0, the command has no
    // delay bit and the stamp is just one second ahead.
    ASSERT_EQ(StartLogger(slot, now + 5, OneLine, false, 4), 0);
    EXPECT_EQ(Mem()[HeaderOffset::CommandByte], 0x50);
    EXPECT_EQ(Word(Mem(), HeaderOffset::DelayCounter), 0);
    EXPECT_TRUE(StampOfSomeSecond(Mem(), HeaderOffset::StartTime, now + 1, std::time(nullptr) + 1, 1));
    ExpectComments(Mem(), 36, "A\r\r\r\r");
    // The comments take bytes 36 to 40. An alarm block would have covered byte 41 too, so Fill
    // here shows that none was written.
    EXPECT_EQ(Mem()[41], Fill);
}

TEST_F(AdaptorWritesTest, RefusedStartsWriteNothing)
{
    Load(LoggerMemory('C', 45, 32768));
    const Bytes before = Mem();
    EXPECT_EQ(StartLogger(slot, 0, OneLine, false, 13), StartErrorInterval);
    EXPECT_EQ(StartLogger(slot, 0, OneLine, false, -1), StartErrorInterval);
    // The interval is checked before the link is used: no exchange at all has taken place.
    EXPECT_EQ(UsbCounts().exchanges, 0);
    slot.linkType = 7;
    EXPECT_EQ(StartLogger(slot, 0, OneLine, false, 0), ReadErrorNoLink);
    EXPECT_EQ(Mem(), before);
}

TEST_F(AdaptorWritesTest, AFailedWriteEndsTheStart)
{
    Load(LoggerMemory('C', 45, 32768));
    // The last byte of the set-up's first piece (device, two address bytes, 13 data bytes).
    adaptor->SetFaults({.nakWrite = 15});
    EXPECT_EQ(StartLogger(slot, std::time(nullptr), OneLine, false, 0), UsbErrorWriteAck);
    EXPECT_TRUE(clock_.sleeps.empty()) << "nothing follows a failed set-up";
    EXPECT_NE(Mem()[HeaderOffset::CommandByte], 0x10);
}

TEST_F(AdaptorWritesTest, CheckLoggingWatchesCountAndDelay)
{
    struct Case {
        const char* name;
        char letter;
        bool skip;
        bool moving;
        int state;
        bool waits;
    };
    // The first two cases have a moving count on purpose: their state must come from the logger's
    // type or the skip flag, without a wait. The other two need a pause of 1500 ms between two
    // readings, and differ only in whether the count moved in between.
    const Case cases[] = {
        {"not a P logger", 'C', false, true, NotPLogger, false},
        {"skipped", 'P', true, true, LoggingNotChecked, false},
        {"standing still", 'P', false, false, NotLogging, true},
        {"counting", 'P', false, true, Logging, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(LoggerMemory(c.letter, 45, c.letter == 'P' ? 16384 : 32768));
        if (c.moving)
            logger->ChangeBetweenReads(HeaderOffset::LogCount, 100);
        // The clock lives through the whole loop, so the sleeps of the previous case are dropped.
        clock_.sleeps.clear();
        int state = -1;
        EXPECT_EQ(CheckLogging(state, slot, c.skip), 0);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(clock_.sleeps, c.waits ? std::vector<int>{1500} : std::vector<int>{});
    }
}

TEST_F(AdaptorWritesTest, CheckLoggingPassesReadFailuresOn)
{
    Load(LoggerMemory('Q', 45, 8192));  // no such family
    int state = -1;
    EXPECT_EQ(CheckLogging(state, slot, false), ReadErrorUnsupported);
    // On failure the caller's state is left as it was; it is not set to NotLogging or any other
    // result.
    EXPECT_EQ(state, -1);
}

TEST_F(AdaptorWritesTest, StopAsksFirstAndStampsTheStop)
{
    Load(LoggerMemory('C', 45, 32768));
    const Bytes before = Mem();
    slot.comNumber = 7;

    host_.messageBoxAnswers = {win::IDNO};
    EXPECT_EQ(StopLogger(slot), UserDeclined);
    // The question comes before any traffic, so a No leaves the logger untouched.
    EXPECT_EQ(UsbCounts().exchanges, 0);
    ASSERT_EQ(host_.messageBoxes.size(), 1u);
    EXPECT_EQ(host_.messageBoxes[0].text, "Do you really want to stop logger 7?");
    EXPECT_EQ(host_.messageBoxes[0].caption, "Stop Logger");

    host_.messageBoxAnswers = {win::IDYES};
    const std::time_t from = std::time(nullptr);
    ASSERT_EQ(StopLogger(slot), 0);
    EXPECT_EQ(Mem()[HeaderOffset::CommandByte], CommandStop);
    EXPECT_TRUE(StampOfSomeSecond(Mem(), HeaderOffset::LastTime, from, std::time(nullptr), 0));
    // Apart from the command byte, the header before the stop stamp keeps its contents; bytes 3 to
    // 25 include the start stamp.
    EXPECT_TRUE(std::equal(before.begin() + 3, before.begin() + 26, Mem().begin() + 3));
    EXPECT_EQ(win::FindWindow(nullptr, nullptr), nullptr) << "the wait box is closed";
}

TEST_F(AdaptorWritesTest, StopAlarmMailsTheStopThenTheOldCommand)
{
    Load(LoggerMemory('C', 45, 32768, 0x4B));
    std::uint8_t mailbox = 0;
    // The stop-alarm command stands in the command byte only until the old command is written
    // back, so it has to be caught during the sleep.
    clock_.onSleep = [&] { mailbox = Mem()[HeaderOffset::CommandByte]; };

    host_.messageBoxAnswers = {win::IDNO};
    EXPECT_EQ(StopAlarm(slot), UserDeclined);
    EXPECT_EQ(UsbCounts().exchanges, 0);

    host_.messageBoxAnswers = {win::IDYES};
    ASSERT_EQ(StopAlarm(slot), 0);
    EXPECT_EQ(mailbox, 0xEB);
    EXPECT_EQ(Mem()[HeaderOffset::CommandByte], 0x4B);
    // Boxes add up over both calls: the question answered No, the question answered Yes, and the
    // closing notice.
    ASSERT_EQ(host_.messageBoxes.size(), 3u);
    EXPECT_EQ(host_.messageBoxes[2].text, "Alarm on a logger switched off");
}

TEST_F(AdaptorWritesTest, StopAlarmOfAnOldLoggerWritesNothing)
{
    Load(LoggerMemory('C', 39, 8192, 0x4B));
    const Bytes before = Mem();
    host_.messageBoxAnswers = {win::IDYES};
    // A logger without an alarm block is reported in a box, yet the call itself returns 0.
    EXPECT_EQ(StopAlarm(slot), 0);
    EXPECT_EQ(Mem(), before);
    ASSERT_EQ(host_.messageBoxes.size(), 2u);
    EXPECT_EQ(host_.messageBoxes[1].text, "Wrong logger type");
    EXPECT_EQ(host_.messageBoxes[1].caption, "Error");
}

TEST_F(AdaptorWritesTest, MemoryWrites)
{
    Load(LoggerMemory('C', 45, 32768));
    // Every byte differs from its neighbours, so a piece written to the wrong place or in the
    // wrong order shows up.
    Bytes data(40);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(0x30 + i);

    int written = -1;
    ASSERT_EQ(WriteMemory(slot, 1000, written, data), 0);
    EXPECT_EQ(written, 40);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), Mem().begin() + 1000));

    // Writes the data and also leaves the given command in the command byte, which tells the
    // logger that its calibration changed.
    ASSERT_EQ(WriteMemoryControl(slot, 32, written, std::span(data).first(4), CommandCalibrationChanged), 0);
    EXPECT_EQ(written, 4);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4, Mem().begin() + 32));
    EXPECT_EQ(Mem()[HeaderOffset::CommandByte], CommandCalibrationChanged);

    ASSERT_EQ(WriteProtected(slot, 4, std::span(data).first(4)), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4, logger->ProtectedMemory().begin() + 4));

    // Only the low byte is compared, and both limits belong to the range: 0x1FF counts as 255,
    // 0x105 as 5 and -1 as 255.
    EXPECT_TRUE(ByteInRange(0x1FF, 250, 255));
    EXPECT_FALSE(ByteInRange(0x105, 6, 255));
    EXPECT_TRUE(ByteInRange(-1, 255, 255));
}

TEST_F(AdaptorWritesTest, WritesOutsideTheirRangeAreRefused)
{
    Load(LoggerMemory('C', 45, 32768));
    const Bytes before = Mem();
    const Bytes data(90, 0x55);
    int written = -1;
    // 32760 + 9 = 32769, one byte more than the memory holds. A request that does not fit is
    // refused whole, not shortened.
    EXPECT_EQ(WriteMemory(slot, 32760, written, std::span(data).first(9)), WriteErrorRange);
    EXPECT_EQ(WriteMemory(slot, -1, written, std::span(data).first(1)), WriteErrorRange);
    EXPECT_EQ(WriteMemoryControl(slot, 250, written, std::span(data).first(7), -1), WriteErrorRange);
    // The count starts at -1 so that this proves a refusal sets it to 0.
    EXPECT_EQ(written, 0);
    EXPECT_EQ(WriteProtected(slot, 0, std::span(data).first(82)), WriteErrorRange);
    EXPECT_EQ(UsbCounts().exchanges, 0);
    EXPECT_EQ(Mem(), before);
}

TEST_F(AdaptorWritesTest, AFailedWriteCountsNothingWritten)
{
    Load(LoggerMemory('C', 45, 32768));
    // Index 0 is the device, 1 and 2 are the address, and 3 to 6 the four data bytes. Although
    // three of them were acknowledged, the count stays 0.
    adaptor->SetFaults({.nakWrite = 6});  // the last data byte
    int written = -1;
    EXPECT_EQ(WriteMemory(slot, 100, written, Bytes(4, 1)), UsbErrorWriteAck);
    EXPECT_EQ(written, 0);
}

// ---- over the serial cable ---------------------------------------------------------------

class CableWritesTest : public CableTest {
protected:
    CableWritesTest()
    {
        ProgramInstance = &Boxes();
        SetAlarms();
        slot_.linkType = SerialCableLink;
    }
    ~CableWritesTest() override { ProgramInstance = nullptr; }

    // Plug connects a new simulated logger, so the image can only be put in afterwards. The cable
    // is returned for tests that count handshakes.
    sim::CableSimulator& Load(const Bytes& memory)
    {
        sim::CableSimulator& cable = Plug({}, memory.size());
        logger_->Memory() = memory;
        return cable;
    }
    const Bytes& Mem() { return logger_->Memory(); }
};

TEST_F(CableWritesTest, DelayedStartOfANewLayoutLogger)
{
    Load(LoggerMemory('C', 45, 32768));
    const Bytes before = Mem();
    const std::time_t now = std::time(nullptr);
    const std::string lines[4] = {"Cold store", std::string(40, 'y'), "", "Batch 17"};

    ASSERT_EQ(StartLogger(slot_, now + 125, lines, true, 4), 0) << slot_.lastErrorText;

    const std::string text = "Cold store\r" + std::string(40, 'y') + "\r\rBatch 17\r";
    ExpectComments(Mem(), 54, text);
    EXPECT_EQ(Mem()[HeaderOffset::CommandByte], 0x5C);
    // Here the adaptor has the start of data, 116; over the cable this byte is 7.
    EXPECT_EQ(Mem()[HeaderOffset::CommandArgument], 7);
    EXPECT_EQ(Word(Mem(), HeaderOffset::DelayCounter), 12);
    // The cable keeps the wrap flag and the count, and stamps the wanted start.
    EXPECT_EQ(Mem()[HeaderOffset::WrapFlag], before[HeaderOffset::WrapFlag]);
    EXPECT_EQ(Word(Mem(), HeaderOffset::LogCount), 0x1234);
    EXPECT_TRUE(StampOfSomeSecond(Mem(), HeaderOffset::StartTime, now + 125, now + 125, 1));
    EXPECT_EQ(Bytes(Mem().begin() + 26, Mem().begin() + 30), (Bytes{0, 'V', '3', '.'}));
    const AlarmBlock alarms = ExpectedAlarms(before, now + 125);
    // Bytes 37 to 47 are the block, and 48 and 49 the zeros. The last four stay Fill, whereas the
    // adaptor clears 48 to 53 completely.
    EXPECT_TRUE(std::equal(alarms.begin(), alarms.begin() + 9, Mem().begin() + 37));
    // 13 bytes from 37: the block and two zeros.
    EXPECT_EQ(Bytes(Mem().begin() + 48, Mem().begin() + 54), (Bytes{0, 0, Fill, Fill, Fill, Fill}));
}

TEST_F(CableWritesTest, TheAlarmBlockOfAOneByteAddressedLoggerIsWrittenPageByPage)
{
    // 16-byte write pages: bytes 48 and 49 lie in the page after the block's.
    Bytes memory = LoggerMemory('B', 40, 2048);
    // The constants at 32 to 36 share a 16-byte page with the alarm block at 37 to 47. EEPROMs of
    // this kind wrap to the start of the page when a transfer runs past its end, so sending all 13
    // bytes at once would put the last two on 32 and 33.
    const Bytes constants{0x11, 0x22, 0x33, 0x44, 0x55};
    std::ranges::copy(constants, memory.begin() + HeaderOffset::ScaleConstants);
    Load(memory);
    const std::time_t now = std::time(nullptr);
    ASSERT_EQ(StartLogger(slot_, now, OneLine, false, 0), 0) << slot_.lastErrorText;
    EXPECT_EQ(slot_.twoByteAddressing, 0);
    EXPECT_EQ(Bytes(Mem().begin() + 32, Mem().begin() + 37), constants);
    const AlarmBlock alarms = ExpectedAlarms(memory, now);
    EXPECT_TRUE(std::equal(alarms.begin(), alarms.begin() + 9, Mem().begin() + 37));
    EXPECT_EQ(Bytes(Mem().begin() + 48, Mem().begin() + 50), Bytes(2, 0));
    ExpectComments(Mem(), 54, "A\r\r\r\r");
}

TEST_F(CableWritesTest, StartSoonStampsThePcTime)
{
    Load(LoggerMemory('C', 39, 8192));
    const std::time_t now = std::time(nullptr);
    ASSERT_EQ(StartLogger(slot_, now + 5, OneLine, false, 4), 0) << slot_.lastErrorText;
    EXPECT_EQ(Mem()[HeaderOffset::CommandByte], 0x50);
    EXPECT_EQ(Word(Mem(), HeaderOffset::DelayCounter), 0);
    // Without a delay the cable stamps the PC's time as it is; the adaptor adds a second.
    EXPECT_TRUE(StampOfSomeSecond(Mem(), HeaderOffset::StartTime, now, std::time(nullptr), 1));
    ExpectComments(Mem(), 36, "A\r\r\r\r");
}

TEST_F(CableWritesTest, StartWithoutALoggerFailsAtTheHandshake)
{
    Plug({.loggerAttached = false});
    const int rc = StartLogger(slot_, std::time(nullptr), OneLine, false, 0);
    EXPECT_GT(rc, 0);
    EXPECT_EQ(slot_.lastErrorText, "Start communication error");
}

TEST_F(CableWritesTest, StopStampsTheStop)
{
    Load(LoggerMemory('C', 45, 32768, 0x4B));
    // The answers are used up in order: the first stop gets the No, the second the Yes.
    host_.messageBoxAnswers = {win::IDNO, win::IDYES};
    const std::size_t handshakes = cable_->Handshakes();
    EXPECT_EQ(StopLogger(slot_), UserDeclined);
    EXPECT_EQ(cable_->Handshakes(), handshakes) << "nothing is sent before the Yes";
    const std::time_t from = std::time(nullptr);
    ASSERT_EQ(StopLogger(slot_), 0) << slot_.lastErrorText;
    EXPECT_EQ(Mem()[HeaderOffset::CommandByte], CommandStop);
    EXPECT_TRUE(StampOfSomeSecond(Mem(), HeaderOffset::LastTime, from, std::time(nullptr), 0));
}

TEST_F(CableWritesTest, StopAlarm)
{
    Load(LoggerMemory('C', 45, 32768, 0x4B));
    host_.messageBoxAnswers = {win::IDYES};
    ASSERT_EQ(StopAlarm(slot_), 0) << slot_.lastErrorText;
    EXPECT_EQ(Mem()[HeaderOffset::CommandByte], 0x4B);
    EXPECT_EQ(host_.messageBoxes.back().text, "Alarm on a logger switched off");
}

TEST_F(CableWritesTest, ServiceWriteStopsAtEachWritePage)
{
    sim::CableSimulator& cable = Load(LoggerMemory('C', 45, 32768));
    const Bytes data{1, 2, 3, 4, 5, 6, 7, 8};
    int written = -1;
    // Handshakes are counted from the moment the cable is plugged in, so only the difference
    // belongs to this write.
    const std::size_t handshakes = cable.Handshakes();
    ASSERT_EQ(WriteMemory(slot_, 60, written, data), 0) << slot_.lastErrorText;
    EXPECT_EQ(written, 8);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), Mem().begin() + 60));
    // 4 bytes at 60, 4 at 64: two transfers.
    EXPECT_EQ(cable.Handshakes() - handshakes, 2u);
}

TEST_F(CableWritesTest, CalibrationAndProtectedWrites)
{
    Load(LoggerMemory('C', 45, 32768));
    const Bytes data{0x11, 0x22, 0x33, 0x44};
    int written = -1;
    ASSERT_EQ(WriteMemoryControl(slot_, 32, written, data, CommandCalibrationChanged), 0) << slot_.lastErrorText;
    EXPECT_EQ(written, 4);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), Mem().begin() + 32));
    EXPECT_EQ(Mem()[HeaderOffset::CommandByte], CommandCalibrationChanged);

    // Offset 0 here, 4 in the adaptor's test, so between them both the start of the protected
    // memory and a place within it are covered.
    ASSERT_EQ(WriteProtected(slot_, 0, data), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), logger_->ProtectedMemory().begin()));
}

}  // namespace
