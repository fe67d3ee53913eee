/*
 * Starts the program through AppMain against a scripted host and checks what the run leaves in
 * host_ and in the program's globals. Configuration, environment, queued message box answers and
 * timed actions have to be in place before the call, since AppMain returns only when the program
 * has ended. A refused start returns 1 with no main window; a full run ends through the WM_CLOSE
 * that RunProgram schedules. State that the end of the program clears is sampled by At actions
 * during the run. The About box tests call the dialog code without AppMain.
 */
#include "program_start.h"

#include <fstream>

#include "platform/serial/refused_terminal.h"
#include "platform/win/backend.h"
#include "program_fixture.h"

namespace {

using namespace win;
namespace fs = std::filesystem;

constexpr const char* AnotherInstance = "Another Application of ZKDLW group is active";

class ProgramStartTest : public ProgramTest {
protected:
    void WriteConfig(const std::string& firstLine)
    {
        const std::string path = SideFilePathCreate(SideFilePortConfiguration);
        // The temporary stream closes at the end of the statement, so the line is on disk before
        // the program reads it; binary mode keeps the CR LF as written.
        std::ofstream(path, std::ios::binary) << firstLine << "\r\n";
    }

    // Runs the program until the action at closeAfterMs closes its main window.
    int RunProgram(int edition, UINT closeAfterMs, HINSTANCE previous = nullptr)
    {
        // Scheduled first because AppMain does not return until its loop ends. The action reads
        // MainWindow when it fires, as the window does not exist yet here.
        At(closeAfterMs, [] { PostMessage(MainWindow, WM_CLOSE, 0, 0); });
        return AppMain(edition, &ProgramResources(), previous, "", SW_SHOWNORMAL);
    }
};

TEST_F(ProgramStartTest, ASecondStartOfTheSameEditionBringsTheFirstForward)
{
    host_.foreignWindows = {{.id = 7, .title = "Z-Kel Datalogger Communications", .processId = 99}};
    EXPECT_EQ(AppMain(CommunicationsEdition, &ProgramResources(), nullptr, "", SW_SHOWNORMAL), 1);
    EXPECT_TRUE(host_.messageBoxes.empty());
    ASSERT_EQ(host_.shownForeign.size(), 1u);
    EXPECT_EQ(host_.shownForeign[0], (std::pair<std::uint64_t, int>{7, SW_SHOWNORMAL}));
    EXPECT_EQ(host_.raisedForeign, (std::vector<std::uint64_t>{7}));
    EXPECT_EQ(MainWindow, nullptr);
}

TEST_F(ProgramStartTest, AnotherEditionOrAnEarlierInstanceIsNamedInAMessage)
{
    // This title belongs to a different edition than the one started, so raising the window is not
    // enough and a box is expected too.
    host_.foreignWindows = {{.id = 8, .title = "Z-KEL CALIB  - Calibration and Scaling of Logger", .processId = 99}};
    EXPECT_EQ(AppMain(ServiceEdition, &ProgramResources(), nullptr, "", SW_SHOWNORMAL), 1);
    EXPECT_EQ(host_.raisedForeign, (std::vector<std::uint64_t>{8}));

    host_.foreignWindows.clear();
    // Only the address matters: with no foreign window left, a non-null previous instance alone
    // has to stop the start.
    static const ResourceTable earlier;
    EXPECT_EQ(AppMain(CommunicationsEdition, &ProgramResources(), &earlier, "", SW_SHOWNORMAL), 1);

    ASSERT_EQ(host_.messageBoxes.size(), 2u);
    for (const auto& box : host_.messageBoxes) {
        EXPECT_EQ(box.text, AnotherInstance);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.owner, nullptr);
    }
    EXPECT_EQ(MainWindow, nullptr);
}

TEST_F(ProgramStartTest, WithoutDeclaredPortsOrSearchTheHelpViewerOpensWithTheWindow)
{
    // The leading 0 turns the search off, and no slot fields follow, so no port is declared.
    WriteConfig("0 100");
    HWND seen = nullptr;
    std::string title;
    At(500, [&] {
        seen = MainWindow;
        char text[80];
        GetWindowText(MainWindow, text, sizeof text);
        title = text;
    });
    EXPECT_EQ(RunProgram(CommunicationsEdition, 2500), 0);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(title, "Z-Kel Datalogger Communications");
    EXPECT_TRUE(host_.messageBoxes.empty());  // no search question
    ASSERT_EQ(host_.started.size(), 1u);
    EXPECT_EQ(host_.started[0].arguments.back(), ProgramDir() + "/z-kelwh.htb");
    // The end closes the viewer and frees the download buffer.
    EXPECT_EQ(host_.ended, (std::vector<DWORD>{host_.started[0].processId}));
    EXPECT_TRUE(DownloadBuffer.empty());
    EXPECT_EQ(StartupTicks, 2);  // two ticks: each visits one slot, all marked as changed
}

TEST_F(ProgramStartTest, WithTheSearchConfiguredTheUserIsAskedFirst)
{
    // Slot 2 declared with a cable check on start; the search is on.
    WriteConfig("1 100 0 0 1 1 0 0 0 0 0 0 0 0 1 2 3 4");
    std::size_t bufferSize = 0;
    int requestedAtStart = -1;
    int requestedAfterVisit = -1;
    // Sampled before the first tick: the buffer is freed at the end of the program, and the
    // request is cleared by the visit to the slot.
    At(500, [&] {
        bufferSize = DownloadBuffer.size();
        requestedAtStart = PortSlots[1].checkCableRequested;
    });
    At(2500, [&] { requestedAfterVisit = PortSlots[1].checkCableRequested; });
    host_.messageBoxAnswers.push_back(IDNO);
    EXPECT_EQ(RunProgram(CalibrationEdition, 3000), 0);
    ASSERT_EQ(host_.messageBoxes.size(), 1u);
    EXPECT_EQ(host_.messageBoxes[0].text, "Start automatic port configuration?");
    EXPECT_EQ(host_.messageBoxes[0].caption, "Question");
    EXPECT_EQ(host_.messageBoxes[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(AutosearchCountdown, 0);  // No: no search
    EXPECT_TRUE(host_.started.empty());  // no help at start
    EXPECT_EQ(bufferSize, static_cast<std::size_t>(DownloadBufferSize));
    EXPECT_EQ(requestedAtStart, 1);
    EXPECT_EQ(requestedAfterVisit, 0);  // slot 2's first visit, the second tick, served it
    EXPECT_EQ(HelpFilePath, ProgramDir() + "/zkcal.htb");
}

TEST_F(ProgramStartTest, SearchAnsweredYesRunsBeforeTheLoop)
{
    host_.messageBoxAnswers.push_back(IDYES);
    int countdown = -1;
    // No leaves the countdown at 0; Yes has set it to 4 by 100 ms, before any poll tick.
    At(100, [&] { countdown = AutosearchCountdown; });
    EXPECT_EQ(RunProgram(CommunicationsEdition, 200), 0);
    EXPECT_EQ(countdown, 4);
    EXPECT_EQ(AutoConfigOnStart, 0);
}

TEST_F(ProgramStartTest, PortMapEntriesThatCannotBeUsedAreNamedOnceAtStartBeforeTheSearch)
{
    const std::string missing = (root_ / "no-logger").string();
    setenv("KALV_COM_MAP", ("COM5=" + missing + ",COM6/dev/ttyS1").c_str(), 1);
    // Answers are used in order: OK for the port map box, then No for the search question.
    host_.messageBoxAnswers = {IDOK, IDNO};
    HWND mainWindow = nullptr;
    At(100, [&] { mainWindow = MainWindow; });
    EXPECT_EQ(RunProgram(CommunicationsEdition, 1500), 0);
    // The environment belongs to the whole process, so a map left set would add its box to later
    // tests.
    unsetenv("KALV_COM_MAP");
    ASSERT_EQ(host_.messageBoxes.size(), 2u) << "the map once, then the search question";
    const auto& box = host_.messageBoxes[0];
    EXPECT_EQ(box.text, "These entries of the port map KALV_COM_MAP cannot be used:\n"
                        "\n\"COM5=" + missing + "\": " + missing + ": No such file or directory"
                        "\n\"COM6/dev/ttyS1\": no '=' between a COM name and a device"
                        "\n\nAn entry is COMn=device, the device any path to a terminal this user may open (a link too).");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_NE(mainWindow, nullptr);
    EXPECT_EQ(box.owner, mainWindow);
    EXPECT_EQ(host_.messageBoxes[1].text, "Start automatic port configuration?");
}

// Asked as a user who may not open the second terminal: the box is the one the program shows.
TEST_F(ProgramStartTest, AMappedDeviceThatIsNoTerminalOrThatThisUserMayNotOpenIsNamedWithItsReason)
{
    const platform::RefusedTerminal refused(true);
    setenv("KALV_COM_MAP", ("COM5=/dev/null,COM6=" + refused.path()).c_str(), 1);
    host_.messageBoxAnswers = {IDOK, IDNO};
    const std::string shown = platform::RefusedTerminal::AsRefusedUser([this] {
        RunProgram(CommunicationsEdition, 1500);
        // The box text is the result handed back, and the placeholder avoids indexing an empty
        // list when no box came up.
        return host_.messageBoxes.empty() ? std::string("(no box)") : host_.messageBoxes[0].text;
    });
    unsetenv("KALV_COM_MAP");
    const std::string& path = refused.path();
    EXPECT_EQ(shown, "These entries of the port map KALV_COM_MAP cannot be used:\n"
                     "\n\"COM5=/dev/null\": /dev/null is not a terminal"
                     "\n\"COM6=" + path + "\": " + path + ": this user may not open it; group " + refused.group() +
                     " may\n\nAn entry is COMn=device, the device any path to a terminal this user may open (a link too).");
}

TEST_F(ProgramStartTest, AClickReleasedOnAPortIconOpensItsPopupEvenWhileHidden)
{
    // After the first two numbers come pairs per slot, declared and cable check, so the 1 in the
    // fourth pair declares slot 4.
    WriteConfig("0 100 0 0 0 0 0 0 1 0 0 0 0 0 1 2 3 4");  // slot 4 declared
    // One slot is visited per tick, so slot 4 gets its first visit on the fourth tick, about 4000
    // ms in.
    At(4500, [] {
        // The icon has been hidden by its first visit and not yet shown again.
        RECT icon;
        GetWindowRect(GetDlgItem(MainWindow, 1004), &icon);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(MainWindow, 1004)));
        // PtInRect would leave out the right and bottom edges; here a click exactly on them has to
        // hit and one pixel further must not. Hence one popup from two clicks.
        PostInput(MSG{MainWindow, WM_LBUTTONUP, 0, 0, 0, {icon.right, icon.bottom}});  // the corner counts
        PostInput(MSG{MainWindow, WM_LBUTTONUP, 0, 0, 0, {icon.right + 1, icon.bottom}});
    });
    EXPECT_EQ(RunProgram(CommunicationsEdition, 5000), 0);
    ASSERT_EQ(host_.popups.size(), 1u);
    EXPECT_EQ(CurrentPort, 3);
}

TEST_F(ProgramStartTest, F1AnywhereOpensHelp)
{
    WriteConfig("0 100 1 0");  // slot 1 declared: no help at start
    At(300, [] { PostInput(MSG{MainWindow, WM_KEYDOWN, VK_F1, 0, 0, {}}); });
    EXPECT_EQ(RunProgram(CommunicationsEdition, 600), 0);
    // The accelerator's command and the loop's own: the scripted viewer shows no window, so
    // the second starts it afresh.
    ASSERT_EQ(host_.started.size(), 2u);
    EXPECT_EQ(host_.started[0].arguments.back(), ProgramDir() + "/z-kelwh.htb");
}

TEST_F(ProgramStartTest, AboutBoxShowsTheVersionFromItsLastBlankOn)
{
    struct Case {
        std::optional<std::string> file;
        const char* shown;
    };
    // Order matters: the third case relies on the text read by the second. That line is cut to 11
    // characters, "Z-KELW 12.3", and its part from the last blank on, " 12.3", follows "Version ",
    // which gives the two blanks in the result.
    const Case cases[] = {
        {"Z-KELW 11.x", "Version  11.x"},
        {"Z-KELW 12.3b\r\nsecond line\r\n", "Version  12.3"},  // at most 11 characters
        {std::nullopt, "Version  12.3"},                         // no file: the text read last
        {"V 2\r\n", "Version  2"},
        {" 7", "Version  7"},                    // a blank first only: the whole line
        {"1234567890123", "Version 12345678901"},  // no blank: the whole line
    };
    VersionFilePath = (root_ / "z-kelw.ver").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Without this the case with no file would find the one written by the case before.
        fs::remove(VersionFilePath);
        if (c.file)
            std::ofstream(VersionFilePath, std::ios::binary) << *c.file;
        const HWND box = CreateDialog(&ProgramResources(), "ABOUT", nullptr, AboutDlgProc);
        char text[64];
        GetDlgItemText(box, 103, text, sizeof text);
        EXPECT_STREQ(text, c.shown);
        DestroyWindow(box);
    }
}

TEST_F(ProgramStartTest, AboutBoxHoldsThePollUntilClosed)
{
    VersionFilePath = (root_ / "none").string();
    PortSlots[0].declared = 1;
    // AppMain is not used here, so the window and the poll timer are set up by hand.
    CreateMainWindow();
    StartPollTimer();
    std::string clock;
    HWND box = nullptr;
    // The Enter that chose the box from the menu comes up in it; a key pressed there closes it.
    At(100, [&] { PostInput(MSG{box = OpenDialog("About ZKDLW..."), WM_KEYUP, VK_RETURN, 0, 0, {}}); });
    At(3000, [&] {
        EXPECT_EQ(OpenDialog("About ZKDLW..."), box) << "the release of a key pressed elsewhere closed it";
        char text[64];
        GetDlgItemText(box, 101, text, sizeof text);
        clock = text;
        // The press has to come first: a release without a press in the box leaves it open, as the
        // earlier Enter shows.
        PostInput(MSG{box, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}});
        PostInput(MSG{box, WM_KEYUP, VK_ESCAPE, 0, 0, {}});
    });
    // Returns only when the box has closed, so both actions run inside this call.
    ShowAboutBox();
    EXPECT_EQ(OpenDialog("About ZKDLW..."), nullptr);
    // More than three seconds have passed, enough for several ticks, yet the position has not
    // moved; the next second moves it by one.
    EXPECT_EQ(PollPosition, 0u);
    EXPECT_EQ(clock.size(), 25u);  // "Wed Jan  2 02:03:55 1980\n"
    RunFor(1000);
    EXPECT_EQ(PollPosition, 1u);
}

}  // namespace
