/*
 * Runs the service edition's lock, its header and block reader and its memory editor against a
 * simulated logger. ServiceTest sets the password variable, the resource table and two windows
 * before each test and takes the global state back afterwards. Since a dialog blocks its caller, a
 * test first queues steps with DialogSteps and then opens the dialog; the steps click and type
 * inside it, and the last one has to close it. Results are read from the logger's memory, from the
 * host's list of message boxes and from captured output, where a bell marks a refused entry.
 */
#include "service_edition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "dialog_steps.h"
#include "dialog_support.h"
#include "service_reads.h"
#include "served_logger_fixture.h"
#include "text_format.h"

using namespace win;

namespace {

const ResourceTable& Resources()
{
    static const ResourceTable table{
        .dialogs = {PasswordDialogTemplate(), ServiceMemoryTemplate(),
                    {.name = "DRIVER", .caption = "driver", .style = WS_POPUP},
                    {.name = "MAIN", .caption = "main", .style = WS_POPUP}},
    };
    return table;
}

using Bytes = std::vector<std::uint8_t>;
using S = DialogSteps;

constexpr const char* Password = "Kv7#Lm2-Qx9";  // the setting of these tests
// The value the program once had built in, for the tests that show it is gone; written as
// pieces so that this test's own program does not hold it whole.
const std::string OldBuiltInPassword = std::string("f#u8") + "va+vsnq";
constexpr const char* Editor = "Quor Services";
constexpr const char* PasswordCaption = "Password";

// A global because MainProc is a plain window procedure and cannot reach the fixture; the fixture
// empties it for each test.
std::vector<int> mainCommands;

INT_PTR Quiet(HWND, UINT, WPARAM, LPARAM) { return 0; }
INT_PTR MainProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND)
        mainCommands.push_back(LOWORD(wParam));
    return 0;
}

class ServiceTest : public ServedLoggerTest {
protected:
    ServiceTest()
    {
        setenv(ServicePasswordSetting, Password, 1);
        ProgramInstance = &Resources();
        driver_ = CreateDialog(&Resources(), "DRIVER", nullptr, Quiet);
        MainWindow = CreateDialog(&Resources(), "MAIN", nullptr, MainProc);
        mainCommands.clear();
        ServiceUnlocked = 0;
    }
    // The variable and the globals outlive the fixture, so leftovers would reach the next test; an
    // unlocked state, for instance, would make ServiceLockCommand lock instead of ask.
    ~ServiceTest() override
    {
        unsetenv(ServicePasswordSetting);
        ProgramInstance = nullptr;
        MainWindow = nullptr;
        ServiceUnlocked = 0;
    }

    // An 8192-byte 'C' logger of version 39: serial 42, sensor 1, five samples, stopped.
    static devices::LoggerImageFields OldHumidityLogger(std::uint8_t version = 39)
    {
        devices::LoggerImageFields fields = LoggingLogger();
        fields.firmwareVersion = version;
        // The size follows the version: 39 gives 8192 bytes and 40 gives 32768. Tests pick the
        // version to get the memory they want to wrap or to see whether the protected memory is
        // written.
        fields.memorySize = version >= 40 ? 32768 : 8192;
        fields.stateByte = 0x23;
        fields.samples = {1, 2, 3, 4, 5};
        return fields;
    }

    void RunEditor(std::vector<S::Step> steps, unsigned pauseMs = 10)
    {
        // Steps are queued first because ServiceMemoryDialog returns only once the editor is
        // closed. Every list passed in therefore ends with a click on 102, and Done() then shows
        // that no step was left over.
        steps_.Run(driver_, Editor, std::move(steps), pauseMs);
        ServiceMemoryDialog(MainWindow, slot);
        EXPECT_TRUE(steps_.Done());
    }

    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> shown;
        for (const auto& box : host_.messageBoxes)
            shown.push_back(box.caption + ": " + box.text);
        return shown;
    }

    HWND driver_ = nullptr;
    DialogSteps steps_;
};

// ---- the lock -----------------------------------------------------------------------------

TEST_F(ServiceTest, TheFirstElevenCharactersDecide)
{
    // Eleven is the length of the setting. An entry is compared over that length: extra characters
    // after a full match do no harm, ten correct ones are too few, and a change of one letter or
    // of its case fails.
    const struct {
        std::string entry;
        int match;
    } cases[] = {
        {Password, 1},
        {std::string(Password) + "more", 1},
        {std::string(Password, 10), 0},
        {"", 0},
        {"Kv7#Lm2-Qy9", 0},
        {"kv7#Lm2-Qx9", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesServicePassword(c.entry.c_str()), c.match) << c.entry;

    // A setting of another length unlocks nothing, not even with its own characters.
    setenv(ServicePasswordSetting, "Kv7#Lm2-Qx", 1);
    // The note about an unusable setting goes to stderr. Capturing it allows the checks on its
    // text, and each capture has to be ended before the next begins, because gtest allows one at a
    // time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MatchesServicePassword("Kv7#Lm2-Qx"), 0);
    EXPECT_EQ(MatchesServicePassword("Kv7#Lm2-Qx9"), 0);
    const std::string note = testing::internal::GetCapturedStderr();
    EXPECT_NE(note.find(ServicePasswordSetting), std::string::npos);
    EXPECT_EQ(note.find("Kv7#"), std::string::npos) << "the setting's value is never shown";

    // Without the setting nothing unlocks: the program has no password of its own.
    unsetenv(ServicePasswordSetting);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MatchesServicePassword(Password), 0);
    EXPECT_EQ(MatchesServicePassword(""), 0);
    EXPECT_EQ(MatchesServicePassword(OldBuiltInPassword.c_str()), 0);
    testing::internal::GetCapturedStderr();
}

TEST_F(ServiceTest, ThePasswordBoxNamesAMissingOrWrongSetting)
{
    const struct {
        const char* setting;  // null: not set
        std::string note;
    } cases[] = {
        {nullptr, "Locked: set ZKDLW_SERVICE_PASSWORD"},
        {"short", "ZKDLW_SERVICE_PASSWORD: 11 characters"},
        {Password, "Enter password"},
    };
    for (const auto& c : cases) {
        if (c.setting)
            setenv(ServicePasswordSetting, c.setting, 1);
        else
            unsetenv(ServicePasswordSetting);
        testing::internal::CaptureStderr();
        steps_.Run(driver_, PasswordCaption, {[&](HWND d) {
                       EXPECT_EQ(S::Text(d, 112), c.note);
                       S::Type(d, 113, c.setting ? c.setting : OldBuiltInPassword.c_str());
                       S::Click(d, 301);
                   }});
        ServiceLockCommand(MainWindow);
        testing::internal::GetCapturedStderr();
        // This compares pointers, not text, which works because the third row holds the very
        // pointer Password. The row with "short" types exactly its setting and still has to stay
        // locked, since its 5 characters are not 11.
        EXPECT_EQ(ServiceUnlocked, c.setting == Password ? 1 : 0) << c.note;
        // Each round must start locked, since ServiceLockCommand in the unlocked state locks again
        // without opening the box.
        ServiceUnlocked = 0;
    }
}

// The built program holds no password: neither the one it once had built in, nor that one
// scrambled as the program keeps passwords.
TEST(ServiceProgram, HoldsNoPassword)
{
    std::ifstream file(std::string(ZKDLW_PROGRAM_DIR) + "/zkdlw-service", std::ios::binary);
    // Stops here if the program cannot be opened: an empty text would pass both searches for
    // something absent.
    ASSERT_TRUE(file.is_open());
    const std::string program{std::istreambuf_iterator<char>(file), {}};
    const unsigned char scrambled[] = {0x3A, 0xA2, 0xD3, 0xF3, 0x86, 0x74, 0x11, 0x29, 0xF7, 0xC7, 0xBF};
    EXPECT_EQ(program.find(std::string(std::begin(scrambled), std::end(scrambled))), std::string::npos);
    EXPECT_EQ(program.find(OldBuiltInPassword), std::string::npos);
    EXPECT_NE(program.find(ServicePasswordSetting), std::string::npos) << "the search reads the program";
}

TEST_F(ServiceTest, TheLockAsksUnlocksOpensTheEditorAndLocksAgain)
{
    // A wrong entry, then Cancel after typing the right one: both stay locked, without a message.
    steps_.Run(driver_, PasswordCaption, {[](HWND d) {
                   EXPECT_EQ(GetWindowStyle(GetDlgItem(d, 113)) & ES_PASSWORD, ES_PASSWORD);
                   S::Type(d, 113, "Kv7#Lm2-Qx8");
                   S::Click(d, 301);
               }});
    ServiceLockCommand(MainWindow);
    steps_.Run(driver_, PasswordCaption, {[](HWND d) {
                   S::Type(d, 113, Password);
                   S::Click(d, 102);
               }});
    ServiceLockCommand(MainWindow);
    EXPECT_EQ(ServiceUnlocked, 0);
    EXPECT_TRUE(mainCommands.empty());
    EXPECT_TRUE(host_.messageBoxes.empty());

    steps_.Run(driver_, PasswordCaption, {[](HWND d) {
                   EXPECT_EQ(S::Text(d, 113), "") << "each asking starts empty";
                   S::Type(d, 113, Password);
                   S::Click(d, 301);
               }});
    ServiceLockCommand(MainWindow);
    EXPECT_EQ(ServiceUnlocked, 1);
    // Unlocking also sends the editor's command to the main window, once; the two failed tries
    // before it sent nothing.
    EXPECT_EQ(mainCommands, std::vector<int>{ServiceEditorCommandId});

    ServiceLockCommand(MainWindow);  // locks without asking
    EXPECT_EQ(ServiceUnlocked, 0);
    EXPECT_EQ(mainCommands.size(), 1u);
}

// ---- the read -----------------------------------------------------------------------------

TEST_F(ServiceTest, HeaderAndBlockOverTheAdaptor)
{
    const Bytes image = Load(OldHumidityLogger(40));  // 32768 bytes
    const struct {
        unsigned address;
        unsigned first;  // where the block starts in the memory
    } cases[] = {{0x100, 0x100}, {0x7F80, 0x7F80}, {0x8010, 0x10}, {0xFFFFFF00u, 0x7F00}};
    // Addresses are taken modulo the 32768 bytes: 0x8010 is 32784 and starts at 16, and 0xFFFFFF00
    // starts at 0x7F00. The block may also run over the end: from 0x7F80 only 128 bytes remain, so
    // byte 128 of the block is byte 0 of the memory.
    for (const auto& c : cases) {
        std::array<std::uint8_t, EditorHeaderSize> header{};
        Bytes block(256);
        int size = 0;
        ASSERT_EQ(ReadHeaderAndBlock(slot, header, c.address, block, size), 0);
        EXPECT_EQ(size, 32768);
        EXPECT_TRUE(std::equal(header.begin(), header.end(), image.begin()));
        for (unsigned k = 0; k < 256; ++k)
            ASSERT_EQ(block[k], image[(c.first + k) % 32768]) << c.address << " + " << k;
    }
}

// ---- the editor ---------------------------------------------------------------------------

TEST_F(ServiceTest, TheEditorShowsTheHeaderLineAndTheDump)
{
    Bytes image = Load(OldHumidityLogger());
    const Bytes row5 = {'A', 0x7F, ' ', '~', 0x80, 0x00, '5', '.', 0xFF, '\t', 'z', '|', 0, 0, 0, 0};
    // 0x40 is the fifth row of 16 bytes, shown by the controls 505 and 605. The bytes lie around
    // the edges of printable text: space and ~ appear as they are, while 0x00, a tab, 0x7F, 0x80
    // and 0xFF appear as dots.
    std::ranges::copy(row5, image.begin() + 0x40);
    logger->Memory() = image;
    RunEditor({[&](HWND d) {
        // The list index is the letter's code minus 64, so C is entry 3 and A would be 1.
        EXPECT_EQ(SendDlgItemMessage(d, 105, CB_GETCURSEL, 0, 0), 'C' - 64);
        EXPECT_EQ(S::Text(d, 106), "0042");
        EXPECT_EQ(S::Text(d, 107), "1");
        EXPECT_EQ(S::Text(d, 599), "C00042-1 5 logs/2 sec stopped Start:17/05/2012  9:30:00");
        EXPECT_EQ(S::Text(d, 103), "0000");
        EXPECT_EQ(S::Text(d, 600), "+0 +1 +2 +3 +4 +5 +6 +7 | +8 +9 +A +B +C +D +E +F 0123456789ABCDEF");
        EXPECT_EQ(S::Text(d, 505), "0040");
        EXPECT_EQ(S::Text(d, 605), "41 7F 20 7E 80 00 35 2E | FF 09 7A 7C 00 00 00 00 A. ~..5...z|....");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 109)));
        S::Click(d, 102);
    }});
    EXPECT_TRUE(host_.messageBoxes.empty());
}

TEST_F(ServiceTest, NavigationWrapsInsideTheMemory)
{
    Load(OldHumidityLogger());  // 8192 bytes
    RunEditor({[&](HWND d) {
        // Up and down move by 0xF0, fifteen rows, so one row stays in view: 0 - 0xF0 wraps to
        // 0x2000 - 0xF0 = 0x1F10, whose sixteenth row starts at 0x1F10 + 0xF0 = 0x2000, which is 0
        // again.
        S::Click(d, 301);  // up from 0
        EXPECT_EQ(S::Text(d, 103), "1F10");
        EXPECT_EQ(S::Text(d, 516), "0000") << "the last row runs on at the start";
        EXPECT_EQ(S::Text(d, 616).substr(0, 2), FormatText("%02X", logger->Memory()[0]));
        S::Click(d, 304);
        EXPECT_EQ(S::Text(d, 103), "0000");
        S::Click(d, 305);
        EXPECT_EQ(S::Text(d, 103), "1F00");
        S::Type(d, 103, "0123");
        S::Click(d, 111);
        // A typed start is used as it stands, not rounded down to a multiple of 16.
        EXPECT_EQ(S::Text(d, 501), "0123");
        S::Click(d, 300);
        EXPECT_EQ(S::Text(d, 103), "0000");
        // A click on the editor over a navigation button acts as that button.
        RECT button;
        GetWindowRect(GetDlgItem(d, 305), &button);
        POINT inside{button.left + 2, button.top + 2};
        // GetWindowRect gives screen coordinates, while WM_LBUTTONDOWN carries them relative to
        // the window's client area. The point lies 2 pixels inside the button's corner.
        ScreenToClient(d, &inside);
        SendMessage(d, WM_LBUTTONDOWN, 0, MAKELPARAM(static_cast<WORD>(inside.x), static_cast<WORD>(inside.y)));
        EXPECT_EQ(S::Text(d, 103), "1F00");
        S::Click(d, 102);
    }});
}

TEST_F(ServiceTest, WriteValuesWithinTheMemoryOnly)
{
    struct Case {
        const char* address;
        const char* values;
        int at;         // where the bytes land, -1 for nothing written
        Bytes written;
        // The control that takes the focus when the entry is refused; 0 means it is accepted, with
        // no bell.
        int focus;
    };
    // The check covers the whole list before anything is written: "12 G1" does not even store the
    // 12. With 8192 bytes, 1FFE leaves room for two values, and a third one would fall on 0x2000;
    // it is refused, not wrapped to the start.
    const Case cases[] = {
        {"10", "12 ab  7 ", 0x10, {0x12, 0xAB, 0x07}, 0},
        {"1FFE", "1 2", 0x1FFE, {1, 2}, 0},
        {"1FFE", "1 2 3", -1, {}, 103},
        {"2000", "1", -1, {}, 103},
        {"10", "12 G1", -1, {}, 104},
        {"10", "1G", -1, {}, 104},
        {"10", "", -1, {}, 104},
        {"1x", "1", -1, {}, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " <- " + c.values);
        const Bytes before = Load(OldHumidityLogger());
        testing::internal::CaptureStdout();
        RunEditor({[&](HWND d) {
            S::Type(d, 103, c.address);
            S::Type(d, 104, c.values);
            S::Click(d, 110);
            if (c.focus) {
                EXPECT_TRUE(S::Focused(d, c.focus));
            }
            S::Click(d, 102);
        }});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.focus ? "\a" : "");
        Bytes expected = before;
        if (c.at >= 0)
            std::ranges::copy(c.written, expected.begin() + c.at);
        EXPECT_EQ(logger->Memory(), expected);
    }
}

TEST_F(ServiceTest, EnterGivesANewIdentity)
{
    struct Case {
        std::uint8_t version;
        int letter;  // list entry
        const char *serial, *sensor;
        int focus;
        // Whether the first four bytes of the protected memory change too; among these rows that
        // happens for version 39 with the letter C.
        bool toProtected;
    };
    const Case cases[] = {
        {39, 3, "65535", "7", 0, true},
        {40, 3, "65535", "7", 0, false},
        {39, 16, "65535", "7", 0, false},  // 'P'
        {39, 3, "258", "7", 0, true},
        {39, 0, "5", "7", 105, false},
        {39, 3, "0", "7", 106, false},
        {39, 3, "65536", "7", 106, false},  // more than the header's 16 bits hold
        {39, 3, "5", "256", 107, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.letter << " " << c.serial << " " << c.sensor);
        const Bytes before = Load(OldHumidityLogger(c.version));
        const Bytes protectedBefore = logger->ProtectedMemory();
        testing::internal::CaptureStdout();
        RunEditor({[&](HWND d) {
            UserSelectedItem(GetDlgItem(d, 105), c.letter);
            S::Type(d, 106, c.serial);
            S::Type(d, 107, c.sensor);
            S::Click(d, 108);
            if (c.focus) {
                EXPECT_TRUE(S::Focused(d, c.focus));
            }
            S::Click(d, 102);
        }});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.focus ? "\a" : "");
        Bytes expected = before;
        if (!c.focus) {
            const unsigned long serial = std::stoul(c.serial);
            const auto letter = static_cast<std::uint8_t>(64 + c.letter);
            // Low byte first: 258 is 0x0102 and becomes 2, 1. An accepted serial is at most 65535,
            // so the two bytes hold it.
            expected[0] = static_cast<std::uint8_t>(serial & 0xFF);
            expected[1] = static_cast<std::uint8_t>(serial >> 8);
            expected[17] = 7;
            expected[18] = letter;
        }
        EXPECT_EQ(logger->Memory(), expected);
        Bytes expectedProtected = protectedBefore;
        if (c.toProtected)
            std::ranges::copy(Bytes{expected[0], expected[1], 7, 'C'}, expectedProtected.begin());
        EXPECT_EQ(logger->ProtectedMemory(), expectedProtected);
        EXPECT_TRUE(host_.messageBoxes.empty());
    }
}

TEST_F(ServiceTest, ContinuousReadingFollowsTheLoggerUntilStopped)
{
    Load(OldHumidityLogger());
    // The steps come 500 ms apart, long enough for the editor to read again between them. The
    // first two change the memory as their last act, so the step after each can tell whether a
    // reading took place.
    RunEditor({
        [&](HWND d) {
            S::Click(d, 303);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 109)));
            logger->Memory()[5] = 0xEE;
        },
        [&](HWND d) {
            // A shown byte takes three characters, so byte 5 starts at 5 * 3 = 15.
            EXPECT_EQ(S::Text(d, 601).substr(15, 2), "EE") << "read again on its own";
            EXPECT_EQ(S::Text(d, 599).substr(0, 8), "C00042-1") << "the header line stays while reading";
            S::Click(d, 109);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 109)));
            logger->Memory()[5] = 0x11;
        },
        [&](HWND d) {
            EXPECT_EQ(S::Text(d, 601).substr(15, 2), "EE") << "no reading after the stop";
            S::Click(d, 102);
        },
    }, 500);
}

TEST_F(ServiceTest, AReadErrorKeepsTheDumpAndAWriteErrorIsShown)
{
    Load(OldHumidityLogger());
    RunEditor({[&](HWND d) {
        const std::string row = S::Text(d, 601);
        Unplug();
        S::Click(d, 302);
        EXPECT_EQ(S::Text(d, 599), "Reading Error");
        EXPECT_EQ(S::Text(d, 601), row);
        ASSERT_EQ(host_.messageBoxes.size(), 1u);
        EXPECT_EQ(Boxes()[0], FormatText("Start Error: Communication error detected %d", UsbErrorOpen));
        EXPECT_EQ(host_.messageBoxes[0].owner, d);
        S::Type(d, 103, "10");
        S::Type(d, 104, "1");
        S::Click(d, 110);
        // The failed write brings two boxes more; the first belongs to the main window, whereas
        // the read error's box belongs to the editor.
        ASSERT_EQ(host_.messageBoxes.size(), 3u);
        EXPECT_EQ(Boxes()[1], "Error: Writing memory error");
        EXPECT_EQ(host_.messageBoxes[1].owner, MainWindow);
        S::Click(d, 102);
    }});
}

}  // namespace
