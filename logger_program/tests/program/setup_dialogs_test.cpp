/*
 * Tests the setup and start dialogs, the rules behind their fields and the settings file. The
 * fixtures build on each other: SettingsFileTest gives a private data folder, DialogsTest adds
 * headless windows, a virtual clock and a scripted host, and StartDialogTest adds a simulated
 * logger behind an adaptor. A dialog test fills the global steps and opens the dialog; RunStep
 * then takes one step per timer tick, with the dialog's window as argument. Afterwards the test
 * looks at the settings file, the message boxes or the logger's memory. The plain functions at the
 * top are tested without any window.
 */
#include "setup_dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "adaptor_fixture.h"
#include "devices/logger_image.h"
#include "dialog_support.h"
#include "logger_memory.h"
#include "logger_writes.h"
#include "platform/win/backend.h"
#include "platform/win/scripted_host.h"
#include "side_files.h"
#include "text_format.h"

namespace {

namespace fs = std::filesystem;
using namespace win;

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

TEST(FormatDuration, MovesToTheUnitWhereTheNumberIsAboveOneAndAHalf)
{
    // A unit is left only when the number in the next one is above 1.5. 5400 s is exactly 1.5
    // hours and so stays 90 minutes, while 10599 s is 2.94 hours. 10599 steps of 21600 s are about
    // 2650 days, or 7.3 years. A whole number gets two spaces where others have their decimal.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {1, "1   sec  "},             // the singular
        {0.5, "0.5 sec  "},
        {90, "90   sec  "},           // 90 / 60 is not above 1.5
        {91, "1.5 min  "},
        {5400, "90   min  "},
        {10599, "2.9 hours"},         // 10600 points at "1 sec"
        {10599.0 * 21600, "7.3 years"},  // at "6 hour"
        {3 * 86400, "3   days "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(StartTimeRules, AStartIsKeptBetweenNowAndAWeekAhead)
{
    std::tm noon{};
    // 15 June 2025 at noon: tm_year counts from 1900 and tm_mon from 0. The -1 leaves it to mktime
    // to find out whether daylight saving time applies.
    noon.tm_year = 125, noon.tm_mon = 5, noon.tm_mday = 15, noon.tm_hour = 12, noon.tm_isdst = -1;
    const std::time_t now = std::mktime(&noon);
    std::tm week = noon;
    week.tm_mday += 7;
    const std::time_t weekAhead = std::mktime(&week);

    EXPECT_EQ(KeepStartInRange(now - 3600, now), now);
    EXPECT_EQ(KeepStartInRange(now + 3600, now), now + 3600);
    // Both ends belong to the range: a week ahead exactly is kept, and a minute more is cut back
    // to it.
    EXPECT_EQ(KeepStartInRange(weekAhead, now), weekAhead);
    EXPECT_EQ(KeepStartInRange(weekAhead + 60, now), weekAhead);
}

TEST(StartTimeRules, ATypedDayBeforeTodayMeansNextMonth)
{
    std::tm noon{};
    noon.tm_year = 125, noon.tm_mon = 5, noon.tm_mday = 15, noon.tm_hour = 12, noon.tm_isdst = -1;  // 15 June
    const std::time_t now = std::mktime(&noon);
    std::tm chosen = noon;
    chosen.tm_hour = 8, chosen.tm_min = 30;
    const std::time_t start = std::mktime(&chosen);

    const auto day = [&](int typed) {
        const std::time_t t = StartOnDay(start, now, typed);
        std::tm local{};
        localtime_r(&t, &local);
        return std::vector<int>{local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
    };
    EXPECT_EQ(day(20), (std::vector<int>{6, 20, 8, 30}));
    // Today counts as this month although 8:30 has already passed at noon; a start in the past is
    // moved by KeepStartInRange, not here.
    EXPECT_EQ(day(15), (std::vector<int>{6, 15, 8, 30}));
    EXPECT_EQ(day(3), (std::vector<int>{7, 3, 8, 30}));
    EXPECT_EQ(day(31), (std::vector<int>{7, 1, 8, 30}));  // June has 30 days
}

// Each test with its own data folder, where logset.dat lives.
class SettingsFileTest : public ::testing::Test {
protected:
    SettingsFileTest()
    {
        // The process id keeps test programs that run side by side apart; within one process the
        // destructor removes the folder before the next test makes it again.
        root_ = fs::temp_directory_path() / ("setup_dialogs_test_" + std::to_string(getpid()));
        fs::create_directories(root_);
        // Copied into a string before setenv, which may overwrite or free what getenv pointed to.
        if (const char* xdg = std::getenv("XDG_DATA_HOME"))
            savedXdg_ = xdg;
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
        Settings = {};
        DelayedStart = {};
    }
    ~SettingsFileTest() override
    {
        // Empty stands for not set. A variable that was set to an empty value is removed as well,
        // which the XDG rules treat alike.
        if (savedXdg_.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
        fs::remove_all(root_);
        Settings = {};
    }

    fs::path SettingsPath() const { return SideFilePathCreate(SideFileLoggerSettings); }

    fs::path root_;
    std::string savedXdg_;
};

// Line by line: the marker, four comment lines, the opening time as seconds, minutes, hours, day,
// month and year of a std::tm, wrap-around and interval, points, both alarm values and minutes,
// the reset time, and both limit types with the reset switch. Marker and interval are stored one
// higher than in LoggerSettings, so 4 is written as 5 in both places.
const char* const SampleFile =
    "5\r\nCold store\r\n\r\nBatch 17\r\nLast\r\n"
    "7  30  9  17  5  125 \r\n"
    "1  5\r\n"
    "2000\r\n"
    "-12.5 30 15 65533\r\n"
    "6 45\r\n"
    "1 2 1\r\n";

TEST_F(SettingsFileTest, WrittenAndReadBack)
{
    LoggerSettings s;
    s.savedMarker = 4;
    s.commentLines[0] = "Cold store";
    s.commentLines[2] = "Batch 17";
    s.commentLines[3] = "Last";
    s.wrapAround = 1;
    s.intervalIndex = 4;
    s.points = 2000;
    s.alarmValue[0] = -12.5f;
    s.alarmValue[1] = 30;
    s.alarmMinutes[0] = 15;
    s.alarmMinutes[1] = 65533;
    s.resetHour = 6;
    s.resetMinute = 45;
    s.alarmLimitType[0] = AlarmMin;
    s.alarmLimitType[1] = AlarmMax;
    s.resetTimeOn = 1;
    std::tm opened{};
    opened.tm_sec = 7, opened.tm_min = 30, opened.tm_hour = 9, opened.tm_mday = 17, opened.tm_mon = 5,
    opened.tm_year = 125;

    ASSERT_TRUE(WriteLoggerSettings(SettingsPath(), s, opened));
    EXPECT_EQ(ReadFile(SettingsPath()), SampleFile);

    LoggerSettings back;
    ASSERT_TRUE(ReadLoggerSettings(SettingsPath(), back));
    EXPECT_EQ(back.savedMarker, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.commentLines[i], s.commentLines[i]);
    EXPECT_EQ(back.wrapAround, 1);
    EXPECT_EQ(back.intervalIndex, 4);
    EXPECT_EQ(back.points, 2000);
    EXPECT_EQ(back.alarmValue[0], -12.5f);
    EXPECT_EQ(back.alarmValue[1], 30);
    EXPECT_EQ(back.alarmMinutes[0], 15u);
    EXPECT_EQ(back.alarmMinutes[1], 65533u);
    EXPECT_EQ(back.resetHour, 6);
    EXPECT_EQ(back.resetMinute, 45);
    EXPECT_EQ(back.alarmLimitType[0], AlarmMin);
    EXPECT_EQ(back.alarmLimitType[1], AlarmMax);
    EXPECT_EQ(back.resetTimeOn, 1);
}

TEST_F(SettingsFileTest, AMalformedFileKeepsWhatItCannotGive)
{
    LoggerSettings s;
    s.intervalIndex = 6;
    s.points = 3000;
    s.alarmValue[0] = 9;
    // A 50-character line keeps 40; line 7 breaks off, so nothing after it is read.
    WriteFile(SettingsPath(), "3\r\n" + std::string(50, 'q') + "\r\nb\r\n\r\nd\r\n1 2 3 4 5 6\r\nwrap 7\r\n500\r\n");
    // The read still reports success: the marker 3 gives 2, the comments arrive, and the word
    // "wrap" where a number belongs ends the reading. Interval and points stay 6 and 3000, but the
    // alarms have already been reset to value 0 and 1 minute.
    ASSERT_TRUE(ReadLoggerSettings(SettingsPath(), s));
    EXPECT_EQ(s.savedMarker, 2);
    EXPECT_EQ(s.commentLines[0], std::string(40, 'q'));
    EXPECT_EQ(s.commentLines[1], "b");
    EXPECT_EQ(s.commentLines[3], "d");
    EXPECT_EQ(s.intervalIndex, 6) << "a value not read is not counted down";
    EXPECT_EQ(s.points, 3000);
    EXPECT_EQ(s.alarmValue[0], 0) << "the alarms start afresh";
    EXPECT_EQ(s.alarmMinutes[0], 1u);

    // Few points fall back to the default; a missing file changes nothing.
    WriteFile(SettingsPath(), "1\r\n\r\n\r\n\r\n\r\n0 0 0 0 0 0\r\n0 1\r\n1\r\n");
    ASSERT_TRUE(ReadLoggerSettings(SettingsPath(), s));
    EXPECT_EQ(s.points, 10600);
    EXPECT_EQ(s.intervalIndex, 0);
    fs::remove(SettingsPath());
    s.points = 77;
    EXPECT_FALSE(ReadLoggerSettings(SettingsPath(), s));
    EXPECT_EQ(s.points, 77);
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenKeepsItsContent)
{
    const std::tm opened{};
    EXPECT_FALSE(WriteLoggerSettings((root_ / "missing" / "logset.dat").string(), Settings, opened));
    // A folder where the file should be: nothing replaces it and nothing is left beside it.
    fs::create_directories(root_ / "taken");
    WriteFile(root_ / "taken" / "keep", "x");
    // A folder cannot be replaced by a file, so the write has to fail. The dot in the prefix below
    // keeps the folder's own name from matching, while a leftover such as "taken.tmp" would.
    EXPECT_FALSE(WriteLoggerSettings((root_ / "taken").string(), Settings, opened));
    EXPECT_EQ(ReadFile(root_ / "taken" / "keep"), "x");
    for (const auto& entry : fs::directory_iterator(root_))
        EXPECT_FALSE(entry.path().filename().string().starts_with("taken.")) << entry.path();
}

// ---- the dialogs, headless ---------------------------------------------------------------

const ResourceTable& Resources()
{
    static const ResourceTable table{
        .dialogs = {SetupLoggerTemplate(), StartLoggerTemplate(),
                    {.name = "DRIVER", .caption = "driver", .style = WS_POPUP}},
    };
    return table;
}

// Steps run one after another on a timer of a window of their own, with the open dialog.
std::vector<std::function<void(HWND)>> steps;
// The title by which RunStep finds the open dialog; it has to be set before the dialog's message
// loop runs.
const char* stepCaption = nullptr;

void RunStep(HWND window, UINT, UINT_PTR id, DWORD)
{
    // Stopped first, because a step may open a message box or another loop that would let the
    // timer fire again inside it.
    KillTimer(window, id);
    // With no steps left the timer is not set again, so the chain ends; a test that opens another
    // dialog starts it anew with SetTimer.
    if (steps.empty())
        return;
    auto step = steps.front();
    steps.erase(steps.begin());
    step(FindWindow(nullptr, stepCaption));
    SetTimer(window, id, 1500, RunStep);  // the next step a refresh later
}

class DialogsTest : public SettingsFileTest {
protected:
    // clock_ is declared before scoped_ and so is ready when scoped_ takes it, and it outlives it
    // at the end; the two must keep that order.
    DialogsTest() : scoped_(clock_)
    {
        ResetWindowing();
        SetHost(&host_);
        ProgramInstance = &Resources();
        steps.clear();
        driver_ = CreateDialog(&Resources(), "DRIVER", nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; });
        // The timer is set here already, but it fires only when a dialog's loop handles messages,
        // so the test body still has time to fill steps.
        SetTimer(driver_, 1, 10, RunStep);
    }
    ~DialogsTest() override
    {
        ProgramInstance = nullptr;
        // The windowing state is cleared while the host is still set, and the pointer to the host
        // goes before host_ is destroyed.
        ResetWindowing();
        SetHost(nullptr);
    }

    static std::string Text(HWND dialog, int id)
    {
        char text[128] = {};
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    // Goes through the path of a user's edit, so the dialog recalculates at once; the checks right
    // after a Type() rely on that.
    static void Type(HWND dialog, int id, const std::string& text) { UserEditedText(GetDlgItem(dialog, id), text); }
    static void Click(HWND dialog, int id) { SendDlgItemMessage(dialog, id, BM_CLICK, 0, 0); }

    platform::VirtualClock clock_{10000};
    platform::ScopedClock scoped_;
    ScriptedHost host_;
    HWND driver_ = nullptr;
};

TEST_F(DialogsTest, SetupShowsTheFileAndSavesOnlyWhatPassesTheChecks)
{
    WriteFile(SettingsPath(), SampleFile);
    stepCaption = "Setup  Logger";
    steps = {
        [](HWND d) {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(Text(d, 103), "Cold store");
            EXPECT_EQ(Text(d, 122), "2000");
            EXPECT_EQ(IsDlgButtonChecked(d, 108 + 4), BST_CHECKED);
            EXPECT_EQ(Text(d, 137), "-12.5");
            EXPECT_EQ(SendDlgItemMessage(d, 144, CB_GETCURSEL, 0, 0), AlarmMax);
            EXPECT_EQ(Text(d, 123), "33   min  ");  // 1999 s at "1 sec"

            Type(d, 122, "10600");
            EXPECT_EQ(Text(d, 123), "2.9 hours");
            EXPECT_EQ(Text(d, 135), "7.3 years");
            Type(d, 122, "1");
            EXPECT_EQ(Text(d, 123), "");

            // Alarm 2 above 300 degrees is refused, and so is a value that is no number;
            // with "None" its value is not looked at.
            Type(d, 138, "nan");
            Click(d, 101);
            // A refused save leaves the dialog open and puts the focus on the field at fault; that
            // is how each check below knows what was rejected.
            EXPECT_EQ(GetFocus(), GetDlgItem(d, 138));
            Type(d, 138, "301");
            Click(d, 101);
            EXPECT_EQ(GetFocus(), GetDlgItem(d, 138));
            UserSelectedItem(GetDlgItem(d, 144), AlarmNone);
            Type(d, 141, "24");  // the reset hour, with the reset time on
            Click(d, 101);
            EXPECT_EQ(GetFocus(), GetDlgItem(d, 141));
            Type(d, 141, "23");
            Type(d, 104, "second line   ");
            Click(d, 110);
            Click(d, 101);
        },
    };
    SetupLoggerDialog();

    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(Settings.alarmValue[1], 301) << "the values read stay";
    EXPECT_EQ(Settings.commentLines[1], "second line");
    const std::string file = ReadFile(SettingsPath());
    // The 301 of alarm 2 is saved because its limit type is None, stored as 0. The marker was read
    // as 4 and is 5 again.
    EXPECT_NE(file.find("5\r\nCold store\r\nsecond line\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\n1  3\r\n1\r\n-12.5 301 15 65533\r\n23 45\r\n1 0 1\r\n"), std::string::npos) << file;
}

TEST_F(DialogsTest, ExitSavesNothingAndANewFileStartsTheMarkerAtTwo)
{
    stepCaption = "Setup  Logger";
    steps = {[](HWND d) { Click(d, 102); }};
    SetupLoggerDialog();
    EXPECT_FALSE(fs::exists(SettingsPath()));

    steps = {[](HWND d) { Click(d, 101); }};
    // Setting the same timer id again replaces the 1500 ms wait left by the step before, so the
    // new dialog gets its step after 10 ms.
    SetTimer(driver_, 1, 10, RunStep);
    SetupLoggerDialog();
    EXPECT_EQ(ReadFile(SettingsPath()).substr(0, 3), "2\r\n");
    steps = {[](HWND d) { Click(d, 101); }};
    SetTimer(driver_, 1, 10, RunStep);
    SetupLoggerDialog();
    // The marker is read as 1 and written as 2 again, so saving repeatedly does not raise it.
    EXPECT_EQ(ReadFile(SettingsPath()).substr(0, 3), "2\r\n");
}

class StartDialogTest : public DialogsTest {
protected:
    StartDialogTest()
    {
        stepCaption = "Start Logger";
    }

    ServedAdaptorLogger adaptor_;
};

TEST_F(StartDialogTest, StartsTheLoggerWithTheDialogsChoices)
{
    steps = {
        [](HWND d) {
            EXPECT_EQ(Text(d, 2001), "Start Logger on USB-COM:7");
            EXPECT_EQ(IsDlgButtonChecked(d, 138), BST_UNCHECKED);
            // The start row shows the current time until a delay is chosen.
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(Text(d, 757 + i), Text(d, 765 + i));
            Type(d, 103, "Dialog line");
            Click(d, 108 + 2);  // "5 sec"
            Click(d, 850);      // a day later
            EXPECT_EQ(IsDlgButtonChecked(d, 138), BST_CHECKED);
            EXPECT_NE(Text(d, 757), Text(d, 765));
            Click(d, 138);  // no delay after all
        },
        [](HWND d) {
            EXPECT_EQ(Text(d, 757), Text(d, 765)) << "the next refresh takes the current time";
            Click(d, 137);
        },
        [](HWND d) { Click(d, 102); },
    };
    host_.messageBoxAnswers = {IDYES};
    StartLoggerDialog(adaptor_.slot);

    EXPECT_TRUE(steps.empty());
    ASSERT_EQ(host_.messageBoxes.size(), 1u) << "a 'C' logger is not checked: no further box";
    EXPECT_EQ(host_.messageBoxes[0].text, "Start Logger on USB-COM:7?");
    const auto& memory = adaptor_.logger->Memory();
    EXPECT_EQ(std::string(memory.begin() + 54, memory.begin() + 66), "Dialog line\r");
    EXPECT_EQ(memory[HeaderOffset::CommandByte], 0x30);  // "5 sec", no wrap, no delay
    EXPECT_FALSE(fs::exists(SettingsPath())) << "Exit writes no settings";
}

// The demo's P logger, living on the test's clock: a start it acts on is confirmed, one it does not
// act on is reported as failed, and a delayed start is not checked.
TEST_F(StartDialogTest, APLoggersStartIsConfirmedWhenItLogs)
{
    struct Case {
        const char* name;
        bool firmwareRuns;
        bool delayed;
        const char* text;  // of the box after the question; null: none
        const char* caption;
        UINT type;
    };
    const Case cases[] = {
        {"logs after the start", true, false, "The attached P logger has started logging.", "Confirmation",
         MB_OK | MB_ICONINFORMATION},
        {"does not act on the start", false, false,
         "The attached P logger has failed to start logging.\n\nPlease try again.", "Error", MB_OK | MB_ICONWARNING},
        {"delayed start", true, true, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DelayedStart = {};
        const devices::LoggerImageFields mission = devices::FinishedMission('P', std::time(nullptr) - 600);
        adaptor_.Serve(mission.memorySize);
        adaptor_.logger->Memory() = devices::BuildLoggerImage(mission);
        if (c.firmwareRuns) {
            sim::LoggerTime time;
            // The logger's seconds come from the test's virtual clock, which counts milliseconds,
            // so the time a start needs to take effect passes without real waiting.
            time.wallSeconds = [this] { return clock_.TickCount() / 1000.0; };
            adaptor_.logger->RunFirmware(time);
        }
        host_.messageBoxes.clear();
        // The first answer is for the question, the second for the result box; the delayed row
        // uses up only the first.
        host_.messageBoxAnswers = {IDYES, IDOK};
        // One step does it all: the click on 137 returns only after the result box has been
        // answered, so 102 can follow at once.
        steps = {[&](HWND d) {
            if (c.delayed)
                Click(d, 850);  // a day later
            Click(d, 137);
            Click(d, 102);
        }};
        SetTimer(driver_, 1, 10, RunStep);
        StartLoggerDialog(adaptor_.slot);

        EXPECT_TRUE(steps.empty());
        ASSERT_EQ(host_.messageBoxes.size(), c.text ? 2u : 1u);
        EXPECT_EQ(host_.messageBoxes[0].text, "Start Logger on USB-COM:7?");
        if (c.text) {
            EXPECT_EQ(host_.messageBoxes[1].text, c.text);
            EXPECT_EQ(host_.messageBoxes[1].caption, c.caption);
            EXPECT_EQ(host_.messageBoxes[1].type, c.type);
        }
    }
}

TEST_F(StartDialogTest, AnAlarmValueThatTheLoggersScaleCannotHoldIsRefusedInABoxNamingTheLimit)
{
    // A 4 to 20 mA logger: -200 passes the dialog's own limits but lies far below raw 0, whose
    // value 4 - 114 * 16 / 1820 is the lowest this logger holds.
    devices::LoggerImageFields fields;
    fields.memorySize = 16384;
    fields.typeLetter = 'A';
    fields.firmwareVersion = 45;
    fields.scaleConstants = {0, 4, 0, 20, 0};
    adaptor_.Serve(fields.memorySize);
    adaptor_.logger->Memory() = devices::BuildLoggerImage(fields);
    const std::vector<std::uint8_t> before = adaptor_.logger->Memory();
    std::string bell;
    HWND dialog = nullptr;
    steps = {
        [&](HWND d) {
            dialog = d;
            UserSelectedItem(GetDlgItem(d, 144), AlarmMin);
            Type(d, 147, "-200");
            Type(d, 140, "10");
            // Moved away first, so the focus found on 147 afterwards comes from the refusal and
            // not from typing there.
            SetFocus(GetDlgItem(d, 103));
            testing::internal::CaptureStdout();
            Click(d, 137);
            bell = testing::internal::GetCapturedStdout();
            EXPECT_EQ(GetFocus(), GetDlgItem(d, 147)) << "the field, once the box is closed";
            EXPECT_EQ(adaptor_.logger->Memory(), before) << "nothing is written";
            // The limit as the box gives it is taken.
            Type(d, 147, "2.9978");
            // 4 - 1824 / 1820 is 2.9978022, so the typed 2.9978 lies a hair below raw 0; cutting
            // toward zero still makes it raw 0.
            Click(d, 137);
            Click(d, 102);
        },
    };
    StartLoggerDialog(adaptor_.slot);
    EXPECT_TRUE(steps.empty());
    ASSERT_EQ(host_.messageBoxes.size(), 3u) << "the question, the refusal, the question again";
    const auto& box = host_.messageBoxes[1];
    EXPECT_EQ(box.text, "A2 value -200 is below the lowest value this logger holds, 2.9978.");
    EXPECT_EQ(box.caption, "Start Error");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(box.owner, dialog);
    EXPECT_EQ(bell, "\a");
    const auto& memory = adaptor_.logger->Memory();
    EXPECT_EQ(memory[HeaderOffset::AlarmBlock], 0x21) << "alarm 2 set as a lower limit";
    EXPECT_EQ(memory[HeaderOffset::AlarmBlock + 3] | memory[HeaderOffset::AlarmBlock + 4] << 8, 0);
}

// Scale ends as a header stores them: hundredths below 256, else whole numbers; a sign bit each.
std::array<std::uint8_t, 5> ScaleBytes(double low, double high)
{
    // 12.34 becomes 0xA2, 12: the top bit marks the form with hundredths and the other seven hold
    // 34. 1000 becomes 0x03, 0xE8 with the top bit clear, which limits whole numbers to 32767. The
    // last byte holds the signs, bit 0 for the low end and bit 1 for the high one.
    std::array<std::uint8_t, 5> bytes{};
    const double ends[2] = {low, high};
    for (int i = 0; i < 2; ++i) {
        const double size = std::abs(ends[i]);
        const int whole = static_cast<int>(size);
        if (size < 256) {
            // lround because a product such as 0.99 * 100 may come out just below the whole
            // number, and a plain cast would lose a hundredth. The ends are expected to have no
            // more than two decimals.
            bytes[2 * i] = static_cast<std::uint8_t>(0x80 | std::lround((size - whole) * 100));
            bytes[2 * i + 1] = static_cast<std::uint8_t>(whole);
        } else {
            bytes[2 * i] = static_cast<std::uint8_t>(whole >> 8 & 0x7F);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(whole);
        }
        if (ends[i] < 0)
            bytes[4] |= static_cast<std::uint8_t>(1 << i);
    }
    return bytes;
}

// A logger, and the ends of the alarm values it holds that the dialog lets a user pass: each
// end with a value just beyond what the logger takes there, for either limit type.
struct HeldEnds {
    std::string what;
    devices::LoggerImageFields fields;
    std::vector<std::pair<double, double>> endAndBeyond;
};

// The ends of a linear scale lie at raw 0 and 0xFFFF, the last readings the block holds. A
// value is rounded to its raw reading by truncation, so the block takes values up to half a
// step above raw 0xFFFF and down to a whole step below raw 0, toward zero.
HeldEnds LinearScale(char letter, double low, double high)
{
    HeldEnds logger{FormatText("%c %g..%g", letter, low, high), {}, {}};
    logger.fields.memorySize = 32768;
    logger.fields.typeLetter = letter;
    logger.fields.firmwareVersion = 45;
    logger.fields.scaleConstants = ScaleBytes(low, high);
    // Raw 114 is the low end and raw 1934, 1820 steps on, the high end. A rising scale has its
    // lowest value at raw 0; with high below low, that is its highest.
    const auto value = [&](int raw) { return low + (raw - 114) * (high - low) / 1820; };
    // Raw -2 and 0x10000 are certain to be refused, while raw -1 lies on the edge of what is cut
    // to 0. An end is kept only if the value beyond it is within -200 to 300, or the dialog itself
    // would refuse it first: for 0 to 1000, raw -2 is -63.7 and stays, raw 0x10000 is 35946 and
    // goes.
    for (const auto& [end, beyond] : {std::pair{0, -2}, std::pair{0xFFFF, 0x10000}})
        if (value(beyond) >= -200 && value(beyond) <= 300)
            logger.endAndBeyond.push_back({value(end), value(beyond)});
    return logger;
}

std::vector<HeldEnds> ScalesToPass()
{
    std::vector<HeldEnds> loggers;
    // Narrow to wide, rising and falling, from negative values up.
    for (const double low : {-150.0, -3.5, 0.0, 12.34, 100.0, 199.99})
        for (const double width : {0.25, 1.0, 2.57, 7.0, 13.9})
            for (const double sign : {1.0, -1.0})
                loggers.push_back(LinearScale('A', low, low + sign * width));
    loggers.push_back(LinearScale('V', 4, 20));
    loggers.push_back(LinearScale('V', 20, 4));
    loggers.push_back(LinearScale('A', 0, 1000));
    loggers.push_back(LinearScale('A', 1000, 0));
    loggers.push_back(LinearScale('A', -100, 5000));
    loggers.push_back(LinearScale('V', 0, 32767));
    // Pt100 loggers that measure from -40 degrees, in steps of 0.1 and 0.04. A "Max" threshold
    // is rounded up, so it takes values down to a step below.
    for (const auto& [sensor, step] : {std::pair{2, 0.1}, std::pair{3, 0.04}}) {
        // One and a half steps below -40 is beyond the rounding for both limit types: -40.15 for
        // sensor 2, -40.06 for sensor 3.
        HeldEnds logger{FormatText("P sensor %d", sensor), {}, {{-40, -40 - 1.5 * step}}};
        logger.fields.memorySize = 32768;
        logger.fields.typeLetter = 'P';
        logger.fields.firmwareVersion = 55;
        logger.fields.sensorNumber = static_cast<std::uint8_t>(sensor);
        loggers.push_back(logger);
    }
    return loggers;
}

TEST_F(StartDialogTest, TheLimitThatARefusalNamesIsTakenWhenTypedBackAndAValueJustBeyondItIsNot)
{
    const std::vector<HeldEnds> loggers = ScalesToPass();
    int refusals = 0;
    steps = {
        [&](HWND d) {
            UserSelectedItem(GetDlgItem(d, 143), AlarmMax);
            Type(d, 139, "10");
            // Whether the start was refused, and what the box said.
            const auto start = [&](const std::string& typed) {
                Type(d, 146, typed);
                // Only boxes added by this click count; the question that comes before a start is
                // among them and is passed over by its caption.
                const std::size_t before = host_.messageBoxes.size();
                Click(d, 137);
                for (std::size_t i = before; i < host_.messageBoxes.size(); ++i)
                    if (host_.messageBoxes[i].caption == "Start Error")
                        return std::optional(host_.messageBoxes[i].text);
                // Spelled out so that both returns have the same type, as a lambda with a deduced
                // return type needs.
                return std::optional<std::string>();
            };
            for (const HeldEnds& logger : loggers) {
                // The logger is exchanged under the open dialog, so each start has to read the
                // header afresh. All the images are 32768 bytes long.
                adaptor_.logger->Memory() = devices::BuildLoggerImage(logger.fields);
                for (const auto& [end, beyond] : logger.endAndBeyond) {
                    for (const int limitType : {AlarmMin, AlarmMax}) {
                        SCOPED_TRACE(FormatText("%s, end %.9g, %s", logger.what.c_str(), end,
                                                limitType == AlarmMin ? "Min" : "Max"));
                        UserSelectedItem(GetDlgItem(d, 143), limitType);
                        // 300 and -200 are the dialog's own limits, so they get past it and reach
                        // the logger's check from the side being tested.
                        const std::optional<std::string> refusal = start(beyond > end ? "300" : "-200");
                        ASSERT_TRUE(refusal);
                        ++refusals;
                        const std::size_t comma = refusal->rfind(", ");
                        ASSERT_NE(comma, std::string::npos) << *refusal;
                        // Takes what follows the last comma and space, without the full stop: from
                        // "..., 2.9978." this leaves 2.9978. The 3 is two characters for the comma
                        // and space and one for the stop.
                        const std::string named = refusal->substr(comma + 2, refusal->size() - comma - 3);
                        EXPECT_EQ(start(named), std::nullopt) << *refusal;
                        // Nine digits, so that rounding the text does not bring the value back
                        // inside the limit.
                        EXPECT_TRUE(start(FormatText("%.9g", beyond))) << "just beyond " << named;
                    }
                }
            }
            Click(d, 102);
        },
    };
    StartLoggerDialog(adaptor_.slot);
    EXPECT_TRUE(steps.empty());
    EXPECT_GT(refusals, 100);
}

TEST_F(StartDialogTest, ARefusedStartNamesTheAlarmAndTheLimitItPasses)
{
    struct Case {
        char letter;
        int version;
        int sensor;
        std::array<std::uint8_t, 5> scale;
        int alarm;
        float value;
        unsigned minutes;
        int code;
        const char* text;
    };
    const Case cases[] = {
        // 0 to 1 mA: raw 0xFFFF is 0 + (65535 - 114) / 1820.
        {'A', 45, 1, {0, 0, 0, 1, 0}, 0, 300, 1, StartErrorAlarm1Value,
         "A1 value 300 is above the highest value this logger holds, 35.9456."},
        {'A', 45, 1, {0, 0, 0, 0, 0}, 1, 5, 1, StartErrorAlarm2Value,
         "A2 value 5: the ends of this logger's scale are equal, so it holds no alarm value."},
        // A Pt100 logger that measures from -40 degrees.
        {'P', 55, 2, {}, 0, -41, 1, StartErrorAlarm1Value,
         "A1 value -41 is below the lowest value this logger holds, -40."},
        // Minutes beyond the block's 16 bits, which only a caller other than the dialog can ask for.
        {'A', 45, 1, {0, 4, 0, 20, 0}, 1, 10, 70000, StartErrorAlarm2Minutes,
         "A2 time 70000 min is above the longest time this logger holds, 65535 min."},
    };
    const std::string lines[4];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        devices::LoggerImageFields fields;
        fields.memorySize = 16384;
        fields.typeLetter = c.letter;
        fields.firmwareVersion = static_cast<std::uint8_t>(c.version);
        fields.sensorNumber = static_cast<std::uint8_t>(c.sensor);
        fields.scaleConstants = c.scale;
        adaptor_.Serve(fields.memorySize);
        adaptor_.logger->Memory() = devices::BuildLoggerImage(fields);
        Settings = {};
        Settings.alarmLimitType[c.alarm] = AlarmMin;
        Settings.alarmValue[c.alarm] = c.value;
        Settings.alarmMinutes[c.alarm] = c.minutes;
        // Called without a dialog: the returned code names the alarm and whether its value or its
        // minutes failed, and the slot keeps the sentence for the user.
        EXPECT_EQ(StartLogger(adaptor_.slot, std::time(nullptr), lines, false, 0), c.code);
        EXPECT_EQ(adaptor_.slot.lastErrorText, c.text);
    }
}

TEST_F(StartDialogTest, AFailedStartIsReportedWithItsCode)
{
    adaptor_.slot.linkType = 5;  // no link of that kind
    steps = {[](HWND d) { Click(d, 137); }, [](HWND d) { Click(d, 102); }};
    host_.messageBoxAnswers = {IDYES};
    StartLoggerDialog(adaptor_.slot);
    // The question and then the error. The dialog stays open after a failed start, so the second
    // step still has something to close.
    ASSERT_EQ(host_.messageBoxes.size(), 2u);
    EXPECT_EQ(host_.messageBoxes[1].text, "Communication error detected -290");
    EXPECT_EQ(host_.messageBoxes[1].caption, "Start Error");
}

}  // namespace
