/*
 * Checks the texts and pictures that tell the user about a port's logger. The first tests feed
 * handmade header bytes to the text functions and compare the strings. The fixtures then serve a
 * simulated logger, build a main window with the controls of a single column, call
 * UpdatePortStatus or ShowInfo and read back the controls, the slot and the message boxes.
 * ShowInfo is modal, so DialogUser must be installed as the backend first: it supplies the input
 * that closes the dialog and saves its texts. CurrentShortLoggerId is a global side effect of
 * describing a logger and is checked along the way.
 */
#include "port_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include "dialog_support.h"
#include "logger_memory.h"
#include "reading_conversions.h"
#include "served_logger_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A header of 68 bytes with the given bytes set.
Bytes Header(char letter, int version, std::initializer_list<std::pair<int, int>> bytes = {})
{
    // Bytes not named by the caller stay 0, which matters to the expected texts: a battery byte of
    // 0, for example, reads as 2.5 V.
    Bytes header(LoggerHeaderWithAlarmsSize, 0);
    header[HeaderOffset::TypeLetter] = static_cast<std::uint8_t>(letter);
    header[HeaderOffset::FirmwareVersion] = static_cast<std::uint8_t>(version);
    header[HeaderOffset::SensorNumber] = 1;
    // Applied last, so a caller can replace the defaults above; {17, 26} turns sensor number 1
    // into 26.
    for (const auto& [offset, value] : bytes)
        header[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value);
    return header;
}

LoggerDescription Describe(const Bytes& header)
{
    // The lines by index are 0 id and state, 1 log count and interval, 2 start date, 3 start time
    // and 4 battery.
    LoggerDescription description;
    DescribeLogger(description, header);
    return description;
}

TEST(BatteryText, ThresholdRowsByVersion)
{
    struct Case {
        int version;
        int raw;
        const char* text;
    };
    // The expected volts agree with 640 / raw: 160 gives 4.0, 200 gives 3.2 and 213 gives 3.0,
    // while raw 0 counts as 256 and gives 2.5. A higher raw value thus means a weaker battery. In
    // the last row 7.1 lies above 6.9 and is doubtful, 4.9 reaches 4.7 and is OK, 4.6 falls
    // between 4.7 and 4.4 and is LOW, and 4.3 is below 4.4.
    const Case cases[] = {
        {45, 160, "Battery: 4.0 V OK"},   {55, 160, "Battery: 4.0 V OK"},  {45, 0, "Battery: 2.5 V REPL"},
        {45, 200, "Battery: 3.2 V LOW"},  {45, 213, "Battery: 3.0 V REPL"}, {45, 156, "Battery: 4.1 V ???"},
        // Any other version takes the last row: 6.9, 4.7, 4.4.
        {10, 130, "Battery: 4.9 V OK"},   {10, 140, "Battery: 4.6 V LOW"}, {10, 150, "Battery: 4.3 V REPL"},
        {10, 90, "Battery: 7.1 V ???"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " raw " << c.raw);
        EXPECT_EQ(Describe(Header('C', c.version, {{HeaderOffset::BatteryRaw, c.raw}}))[4], c.text);
    }
    EXPECT_EQ(BatteryThreshold(45, 3), -1);
    EXPECT_EQ(BatteryText(3.5, 9), "Battery: 3.5 V ???");
}

TEST(DescribeLogger, LinesByStateAndFamily)
{
    struct Case {
        Bytes header;
        const char* line0;
        const char* line1;
        const char* shortId;
    };
    // Bytes 0 and 1 hold the id, low byte first: 0x39, 0x30 is 0x3039, or 12345. The upper half of
    // byte 15 selects the interval, 2 for 2 sec and 9 for 10 min, and its lower half the state.
    // Byte 4 set to 1 means a wrapped memory for C, but for P it adds 65536 to the count, so 65536
    // + 3 gives 65539.
    const Case cases[] = {
        {Header('C', 39, {{0, 42}, {11, 17}, {15, 0x20}}), "C00042-1  is logging", "17 logs / 2 sec", "C00042"},
        // A pending delayed start wins over the stopped bits.
        {Header('C', 39, {{0, 42}, {11, 17}, {15, 0x27}}), "C00042-1  delay start", "17 logs / 2 sec", "C00042"},
        {Header('C', 39, {{0, 42}, {11, 17}, {15, 0x2B}}), "C00042-1  stopped", "17 logs / 2 sec", "C00042"},
        {Header('C', 39, {{0, 42}, {4, 1}, {15, 0x98}}), "C00042-1  is logging", "Wrap around / 10 min", "C00042"},
        {Header('B', 30, {{0, 0x39}, {1, 0x30}, {17, 7}, {15, 0xF0}}), "B12345-7  is logging", "0 logs / 1 day",
         "B12345"},
        // The G family's id comes from its decoder, without the trailing blank.
        {Header('G', 30, {{0, 42}, {11, 5}, {17, 2}, {15, 0x10}}), "G00042-2 is logging", "5 logs / 1 sec", "G00042"},
        // The P family keeps six more count bits beside its wrap bit.
        {Header('P', 55, {{0, 42}, {4, 0x01}, {11, 3}, {17, 2}}), "P00042-2 is logging", "65539 logs / 0 sec",
         "P00042"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line0);
        const LoggerDescription d = Describe(c.header);
        EXPECT_EQ(d[0], c.line0);
        EXPECT_EQ(d[1], c.line1);
        // Describing a logger also sets this global, to the id without the sensor number.
        EXPECT_EQ(CurrentShortLoggerId, c.shortId);
    }
    // Bytes 20 to 25 are year, month, day, hour, minute and second. The year counts from 1900, so
    // 112 is 2012. Day and hour are shown without a leading zero, the month and minutes with one.
    const LoggerDescription d =
        Describe(Header('C', 39, {{20, 112}, {21, 5}, {22, 7}, {23, 9}, {24, 3}, {25, 0}}));
    EXPECT_EQ(d[2], "Start: 7/05/2012");
    EXPECT_EQ(d[3], "at: 9:03:00");
}

// The simulated loggers the demo shows: each battery reads as healthy by its firmware's rule.
TEST(DescribeLogger, EverySimulatedMissionHasAHealthyBattery)
{
    for (const char type : {'A', 'B', 'C', 'G', 'P'}) {
        SCOPED_TRACE(type);
        // The fixed start time keeps the image the same from run to run.
        const LoggerDescription d = Describe(devices::BuildLoggerImage(devices::FinishedMission(type, 1700000000)));
        EXPECT_THAT(d[4], ::testing::EndsWith(" V OK"));
    }
}

TEST(DescribeLogger, DecoderWithoutBatteryReadingShowsTheOlderRule)
{
    // Byte 8 is the raw battery value: left at 0 it counts as 256 and gives 2.5 V, and 161 gives
    // 4.0 V. The last threshold row, whose lowest limit is 4.4, would call 4.0 V REPL, so the OK
    // shows that this header is not judged by that row.
    EXPECT_EQ(Describe(Header('G', 30, {{17, 1}}))[4], "Battery: 2.5 V REPL");
    EXPECT_EQ(Describe(Header('G', 30, {{17, 1}, {8, 161}}))[4], "Battery: 4.0 V OK");
}

TEST(SensorText, BySensorNumberAndFamily)
{
    PortSlot slot;
    // The slot's file is shown only for sensor number 26, without its folder. Number 1 has a fixed
    // name, 5 gives SEN plus three digits, and the G header names its own sensor range whatever
    // the slot holds.
    slot.sensorFile = "c:\\sensors\\probe7.sda";
    EXPECT_EQ(SensorText(Header('C', 39), slot), "Sensor: Sen1.sda");
    EXPECT_EQ(SensorText(Header('C', 39, {{17, 26}}), slot), "Sensor: probe7.sda");
    EXPECT_EQ(SensorText(Header('C', 39, {{17, 5}}), slot), "Sensor: SEN005.sda");
    // The literal is split after \xB0 because C is a hex digit too and would otherwise be read as
    // part of the escape.
    EXPECT_EQ(SensorText(Header('G', 30, {{17, 2}}), slot), "T2 (-100 -- +200\xB0" "C)");
    // The folder is cut at a slash as well as at a backslash, and a bare file name passes
    // unchanged.
    slot.sensorFile = "/home/user/probe8.sda";
    EXPECT_EQ(SensorText(Header('C', 39, {{17, 26}}), slot), "Sensor: probe8.sda");
    slot.sensorFile = "probe9.sda";
    EXPECT_EQ(SensorText(Header('C', 39, {{17, 26}}), slot), "Sensor: probe9.sda");
}

TEST(AlarmText, KindsUnitsAndTrigger)
{
    // The values are kind, level, unit, minutes and trigger. The level is printed with two
    // decimals. Without an alarm kind the text is empty, even with the trigger set.
    EXPECT_EQ(AlarmText({AlarmKindBelow, -20, UnitCelsius, 5, 0}), "Alarm1 Below -20.00 \xB0" "C (5 min)");
    EXPECT_EQ(AlarmText({AlarmKindAbove, 12.5, UnitVolt, 30, 1}), "Alarm1 Above 12.50 V (30 min) TRIGGERED");
    EXPECT_EQ(AlarmText({AlarmKindNone, 12.5, UnitVolt, 30, 1}), "");
}

TEST(PortDisplayName, ByLinkType)
{
    // A new slot counts as a serial cable, so only the adaptor needs its link type set.
    PortSlot cable;
    cable.comNumber = 3;
    PortSlot adaptor;
    adaptor.linkType = UsbAdaptorLink;
    adaptor.comNumber = 5;
    EXPECT_EQ(PortDisplayName(cable), "COM3");
    EXPECT_EQ(PortDisplayName(adaptor), "USB-COM:5");
}

// ---- the column and the dialog against a served logger -------------------------------------

constexpr int P = 2;  // the column under test
// Base ids of the column's texts. The real control id is the base plus the column number P, so the
// window below only has controls for column 2.
const int columnIds[] = {ColumnStartTime, ColumnLoggerId, ColumnStartDate, ColumnLogs, ColumnSensor,
                         ColumnBattery, ColumnTransmission1, ColumnTransmission2, ColumnReading};

// The tests tell the pictures apart by address, not by colour, so these two objects must keep
// their identity.
const win::Bitmap idle{1, 1, {0x00FF00}};
const win::Bitmap busy{1, 1, {0x0000FF}};

const win::ResourceTable& Resources()
{
    // Built once and kept for the whole run, so the pointer stored in ProgramInstance stays valid
    // between tests.
    static const win::ResourceTable table = [] {
        win::DialogTemplate main{.name = "MAIN", .caption = "zkdlw", .cx = 340, .cy = 200};
        int y = 0;
        for (const int id : columnIds)
            main.controls.push_back({win::ControlKind::Static, id + P, "", 175, y += 10, 80, 8});
        main.controls.push_back({win::ControlKind::Picture, ColumnPicture + P, "", 175, 120, 20, 20, 0});
        // The information dialog's template is included because ShowInfo creates its dialog from
        // the same resources.
        return win::ResourceTable{.dialogs = {main, InfoDialogTemplate()}};
    }();
    return table;
}

class PortStatusTest : public ServedLoggerTest {
protected:
    PortStatusTest()
    {
        ProgramInstance = &Resources();
        IdlePicture = &idle;
        BusyPicture = &busy;
        MainWindow = win::CreateDialog(&Resources(), "MAIN", nullptr, nullptr);
    }
    ~PortStatusTest() override
    {
        // Clears the program's globals, so a later test does not start with this fixture's window
        // or pictures.
        MainWindow = nullptr;
        ProgramInstance = nullptr;
        IdlePicture = BusyPicture = nullptr;
    }

    std::string Text(int id) const
    {
        char text[256] = {};
        win::GetDlgItemText(MainWindow, id + P, text, sizeof text);
        return text;
    }
    win::HBITMAP LastPicture() const
    {
        const auto& drawing = win::GetWindowState(MainWindow)->drawing;
        // Goes backwards to find the latest operation that drew a bitmap; null means that no
        // picture was drawn.
        for (auto op = drawing.rbegin(); op != drawing.rend(); ++op)
            if (op->bitmap)
                return op->bitmap;
        return nullptr;
    }
};

TEST_F(PortStatusTest, ColumnTextsByState)
{
    enum Error { NoError, CableMissing, Failed };
    struct Case {
        const char* name;
        std::function<void()> setUp;
        // Bit 0 is the phase that decides where the colon of the reading stands. The forced read
        // sets bit 1 as well and is thereby read without any request in the slot.
        int flags;
        const char* transmission1;
        const char* transmission2;
        const char* loggerId;      // "" where the column is cleared
        const char* reading;       // null: the logger's current reading at the flags' phase
        Error error;
        win::HBITMAP picture;
    };
    const auto present = [this] { Load(LoggingLogger()); };
    // The loop does not itself clear the window's list of drawings, so the case that expects no
    // picture stands first.
    const Case cases[] = {
        {"not declared", [this] { Load(LoggingLogger()); slot.declared = 0; }, 3, "", "", "", "",
         NoError, nullptr},
        {"idle", present, 0, "No transmission now", "OK to (dis)connect", "", "", NoError, &idle},
        {"cable check", [this] { Load(LoggingLogger()); slot.checkCableRequested = 1; }, 0,
         "No transmission now", "OK to (dis)connect", "", "Cable detected", NoError, &idle},
        {"cable check, nothing there", [this] { Unplug(); slot.checkCableRequested = 1; }, 0,
         "No transmission now", "OK to (dis)connect", "", "Cable NOT detected", CableMissing, &idle},
        {"forced read", present, 3, "No transmission now", "OK to (dis)connect", "C00042-1  is logging", nullptr,
         NoError, &idle},
        {"logger check", [this] { Load(LoggingLogger()); slot.checkLoggerRequested = 1; }, 0,
         "No transmission now", "OK to (dis)connect", "C00042-1  is logging", nullptr, NoError, &idle},
        {"direct reading", [this] { Load(LoggingLogger()); slot.directReading = 1; }, 1,
         "Data Transmission !!!", "Do not (dis)connect", "C00042-1  is logging", nullptr, NoError, &busy},
        {"read fails", [this] { Unplug(); slot.directReading = 1; }, 1, "No transmission now",
         "OK to (dis)connect", "", "Reading ERROR", Failed, &idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot is emptied before setUp, which sets the request flags in it. Filling the texts
        // with "old" shows whether the update really wrote or cleared a control.
        slot = PortSlot{};
        for (const int id : columnIds)
            win::SetDlgItemText(MainWindow, id + P, "old");
        c.setUp();
        // Set after setUp so that nothing there can replace it. 99 is none of the expected
        // results, so success must actively put 0 here.
        slot.lastError = 99;
        CurrentShortLoggerId = "stale!";

        UpdatePortStatus(MainWindow, P, slot, c.flags);

        EXPECT_EQ(Text(ColumnTransmission1), c.transmission1);
        EXPECT_EQ(Text(ColumnTransmission2), c.transmission2);
        EXPECT_EQ(Text(ColumnLoggerId), c.loggerId);
        EXPECT_EQ(LastPicture(), c.picture);
        if (c.reading) {
            EXPECT_EQ(Text(ColumnReading), c.reading);
        } else {
            // The reading depends on the phase, so the expected text is built from the same memory
            // with the same bit 0.
            EXPECT_EQ(Text(ColumnReading), FormatCurrentReading(slot, c.flags & 1, logger->Memory()));
            EXPECT_EQ(Text(ColumnLogs), "0 logs / 2 sec");
            EXPECT_EQ(Text(ColumnStartDate), "Start: 17/05/2012");
            EXPECT_EQ(Text(ColumnStartTime), "    at: 9:30:00");
            EXPECT_EQ(Text(ColumnBattery), "Battery: 4.9 V OK");
            EXPECT_EQ(Text(ColumnSensor), "Sensor: Sen1.sda");
        }
        // Only a described logger leaves its id here. In the other cases the stale one must be
        // gone, or it would pass for the current logger.
        EXPECT_EQ(CurrentShortLoggerId, c.reading ? "" : "C00042");
        switch (c.error) {
        case NoError:
            EXPECT_EQ(slot.lastError, 0);
            break;
        case CableMissing:
            // A missing cable gives the positive code 1, while a failed read gives a negative one
            // and also ends direct reading, so it is not repeated at the next update.
            EXPECT_EQ(slot.lastError, 1);
            break;
        case Failed:
            EXPECT_LT(slot.lastError, 0);
            EXPECT_EQ(slot.directReading, 0);
            break;
        }
        // "Last Error" names the device the port is mapped to, and why it did not open.
        EXPECT_EQ(slot.lastErrorText, c.error == NoError ? "" : "/nonexistent/tty: No such file or directory");
        if (!c.reading || std::string(c.reading).empty()) {
            EXPECT_TRUE(host_.messageBoxes.empty());
        }
    }
    // The two readings differ only in where the colon stands.
    EXPECT_NE(FormatCurrentReading(slot, 0, logger->Memory()), FormatCurrentReading(slot, 1, logger->Memory()));
}

TEST_F(PortStatusTest, UnsupportedLoggerClearsTheColumnAndSaysSo)
{
    devices::LoggerImageFields fields = LoggingLogger();
    // Memory size, letter and version together make a logger the program does not support; the
    // message repeats the letter, the version and the sensor number as B/41-1.
    fields.memorySize = 2048;
    fields.typeLetter = 'B';
    fields.firmwareVersion = 41;
    Load(fields);
    UpdatePortStatus(MainWindow, P, slot, 3);
    for (const int id : {ColumnLoggerId, ColumnReading, ColumnTransmission1})
        EXPECT_EQ(Text(id), "");
    EXPECT_EQ(CurrentShortLoggerId, "");
    ASSERT_EQ(host_.messageBoxes.size(), 1u);
    EXPECT_EQ(host_.messageBoxes[0].owner, MainWindow);
    EXPECT_EQ(host_.messageBoxes[0].text,
              "This version of the software is not compatible with this logger. (B/41-1)");
    // The column ends on the busy picture here, unlike after a failed read, which goes back to
    // idle.
    EXPECT_EQ(LastPicture(), &busy);
}

// The user of the information dialog: at every pause of the program it takes the next action
// (or presses Esc), and it keeps the dialog's texts when the dialog goes.
class DialogUser : public win::Backend {
public:
    std::deque<int> clicks;  // buttons to click, one per pause
    std::map<int, std::string> texts;

    // The modal loop calls this when it has nothing to do, and one message is posted per call.
    // Without it the loop would get no input and ShowInfo would not return.
    void Wait(std::optional<std::uint32_t>) override
    {
        const win::HWND dialog = win::GetActiveWindow();
        win::MSG input{.hwnd = dialog, .message = win::WM_KEYDOWN, .wParam = win::VK_ESCAPE};
        // A queued click takes the place of Esc. Once the queue is empty the next pause closes the
        // dialog.
        if (!clicks.empty()) {
            input = {.hwnd = dialog, .message = win::WM_COMMAND, .wParam = static_cast<win::WPARAM>(clicks.front())};
            clicks.pop_front();
        }
        win::PostInput(input);
    }
    void Destroyed(win::HWND dialog) override
    {
        // The texts are copied while the controls still exist. The map is not cleared between
        // dialogs, so a later dialog overwrites the entries of an earlier one.
        for (const win::HWND control : win::GetWindowState(dialog)->children) {
            const win::WindowState* state = win::GetWindowState(control);
            texts[state->id] = state->text;
        }
    }
};

class InfoDialogTest : public PortStatusTest {
protected:
    // The member user is already constructed when this body runs, and the destructor's body
    // detaches it before the member is destroyed, so the backend pointer does not dangle.
    InfoDialogTest() { win::SetBackend(&user); }
    ~InfoDialogTest() override { win::SetBackend(nullptr); }

    DialogUser user;
};

TEST_F(InfoDialogTest, ShowsEverythingANewLayoutLoggerHolds)
{
    devices::LoggerImageFields fields = LoggingLogger();
    fields.memorySize = 16384;
    fields.typeLetter = 'A';
    fields.firmwareVersion = 45;
    fields.batteryRaw = 160;
    // The alarm levels below are stored low byte first: 0x8E, 0x07 is 1934, or 20 mA, and 0x72,
    // 0x00 is 114, or 0 mA. The 5 and 10 are the minutes of the two alarms, and 90 minutes after
    // the start at 9:30 give the reset time 11:00.
    fields.scaleConstants = {0, 0, 0, 20, 0};  // 0 mA at raw 114, 20 mA at raw 1934
    // Alarm 1 above 20 mA for 5 min; alarm 2 below 0 mA for 10 min, triggered; reset at 11:00.
    fields.alarmBlock = {0xF3, 0x8E, 0x07, 0x72, 0x00, 5, 0, 10, 0, 90, 0};
    // The data starts at byte 87, so 8105 samples end at 8192, half of 16384. That gives both the
    // 50% free and the 8105 logs expected below.
    fields.samples.assign(8192 - 87, 0x55);  // the write pointer halfway
    const Bytes image = Load(fields);
    // The sample count above relies on this start offset, so a different layout stops the test
    // here.
    ASSERT_EQ(image[HeaderOffset::DataStart], 87);

    ShowInfo(MainWindow, slot);

    const std::map<int, std::string> expected = {
        {102, "COM7:"},
        {103, "A00042-1  is logging   (50% memory free)"},
        {104, "Alarm1 Above 20.00 mA (5 min)"},
        {105, "8105 logs / 2 sec"},
        {106, "Start: 17/05/2012  at: 9:30:00"},
        {107, "Battery: 4.0 V OK"},
        {108, "Sensor: Sen1.sda"},
        {109, FormatCurrentReading(slot, 1, image)},
        {111, "Cold store 3"},
        {112, "Truck 7"},
        {113, ""},
        {114, "Batch 17/B"},
        {115, "Alarm1 Below 0.00 mA (10 min) TRIGGERED"},
        {116, "Reset Time (24 hours) 11:00"},
    };
    // The dialog is gone by now; these are the texts saved as it was destroyed.
    for (const auto& [id, text] : expected)
        EXPECT_EQ(user.texts[id], text) << id;
    EXPECT_TRUE(host_.messageBoxes.empty());
}

TEST_F(InfoDialogTest, StoppedWithoutStopCommandIsReadAgainAfterAPause)
{
    struct Case {
        int command;
        int state;
        int headerReads;
    };
    // Only 0x50 with both low state bits set, stopped without the stop command, calls for a second
    // look at the header. 0x10 is still logging, and 0x51 explains the stop.
    const Case cases[] = {{0x50, 0x10, 1}, {0x50, 0x13, 2}, {0x51, 0x13, 1}};
    // Filled by the first case, so a case with a single header read must come before the one with
    // two.
    int readsOfOneQuery = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.command << "/" << c.state);
        devices::LoggerImageFields fields = LoggingLogger();
        fields.commandByte = static_cast<std::uint8_t>(c.command);
        fields.stateByte = static_cast<std::uint8_t>(c.state);
        Load(fields);
        const std::uint32_t before = clock_.TickCount();

        ShowInfo(MainWindow, slot);

        // Measured on the test's clock, so the 3.5 seconds of waiting show in the ticks.
        const int pause = static_cast<int>(clock_.TickCount() - before);
        if (c.headerReads == 1) {
            EXPECT_LT(pause, 3500);
            readsOfOneQuery = logger->ReadsSeen();
        } else {
            EXPECT_GE(pause, 3500);
            // Exactly one more read than a plain query: the header is fetched again, not the whole
            // logger.
            EXPECT_EQ(logger->ReadsSeen(), readsOfOneQuery + 1);
        }
        // rfind from position 0 tests for a beginning. The state after the id differs between the
        // cases and is left out.
        EXPECT_EQ(user.texts[103].rfind("C00042-1 ", 0), 0u);
    }
}

TEST_F(InfoDialogTest, FailuresAndRepeat)
{
    Unplug();
    ShowInfo(MainWindow, slot);
    EXPECT_EQ(user.texts[103], "Reading Error!");
    // The port name comes from the slot, so it appears even though nothing could be read.
    EXPECT_EQ(user.texts[102], "COM7:");

    Load(LoggingLogger());
    ShowInfo(MainWindow, slot);
    const int oneQuery = logger->ReadsSeen();
    // 110 repeats the query inside the open dialog. With the single query before it, this dialog's
    // two make three times oneQuery in the logger's count.
    user.clicks = {110};
    ShowInfo(MainWindow, slot);
    EXPECT_EQ(logger->ReadsSeen(), 3 * oneQuery);
    EXPECT_EQ(user.texts[111], "Cold store 3");

    devices::LoggerImageFields unsupported = LoggingLogger();
    unsupported.typeLetter = 'Q';
    Load(unsupported);
    ShowInfo(MainWindow, slot);
    ASSERT_EQ(host_.messageBoxes.size(), 1u);
    // The box belongs to a window other than the main one, since the information dialog is open
    // while the logger is queried.
    EXPECT_NE(host_.messageBoxes[0].owner, MainWindow);
    EXPECT_NE(host_.messageBoxes[0].owner, nullptr);
    // The text shown during the query stays, because an unsupported logger gives no description to
    // replace it.
    EXPECT_EQ(user.texts[103], "Querying Logger");
}

}  // namespace
