#include "main_window.h"

#include <fstream>
#include <sstream>

#include "platform/win/backend.h"
#include "program_fixture.h"

namespace {

using namespace win;

class MainWindowTest : public ProgramTest {
protected:
    // Start-up's marks: every slot counts as changed for its first visit.
    static void MarkSlotsChanged()
    {
        for (PortSlot& slot : PortSlots)
            slot.shownDeclared = 1 - slot.declared;
    }

    static bool IconShown(int n) { return IsWindowVisible(GetDlgItem(MainWindow, 1001 + n)); }
    static std::size_t Drawings() { return GetWindowState(MainWindow)->drawing.size(); }

    void Command(int id) { SendMessage(MainWindow, WM_COMMAND, static_cast<WPARAM>(id), 0); }

    // Four examinations after start-up open the popups.
    void PassStartup()
    {
        StartPollTimer();
        RunFor(4500);
    }

    std::string PopupOf(int n)
    {
        host_.popups.clear();
        Command(1001 + n);
        return host_.popups.empty() ? std::string("none") : host_.popups[0].menu;
    }
};

TEST_F(MainWindowTest, MenuBarOfEachEdition)
{
    const std::string communications = "> Exit\n  106 Exit\n"
                                       "> Options\n  104 Refresh\n  101 Auto configuration\n  102 Port Configuration\n"
                                       "  103 Logger Setup\n  ---\n  108 Dump Memory\n"
                                       "> Help\n  105 Help\n  107 About\n";
    const std::string calibration = "> Exit\n  106 Exit\n"
                                    "> Options\n  104 Refresh\n  101 Auto configuration\n  102 Port Configuration\n"
                                    "> Help\n  105 Help\n  107 About\n";
    for (int edition : {0, 1, 2}) {
        SCOPED_TRACE(edition);
        EditionMode = edition;
        CreateMainWindow();
        EXPECT_EQ(DescribeMenu(GetMenu(MainWindow)), edition == 1 ? calibration : communications);
        DestroyWindow(MainWindow);
    }
}

TEST_F(MainWindowTest, PollServicesOneSlotPerTickRoundTheDeclaredSlots)
{
    PortSlots[0].declared = 1;
    PortSlots[2].declared = 1;
    PortSlots[2].linkType = UsbAdaptorLink;
    MarkSlotsChanged();
    CreateMainWindow();
    EXPECT_TRUE(IconShown(0));
    EXPECT_FALSE(IconShown(1));  // not declared
    StartPollTimer();

    RunFor(1500);  // first visit of slot 0: changed, so its icon is hidden and its column refreshed
    EXPECT_EQ(PortSlots[0].shownDeclared, 1);
    EXPECT_EQ(PortSlots[1].shownDeclared, 1);
    EXPECT_EQ(PortSlots[0].blinkPhase, 1);
    EXPECT_EQ(PortSlots[1].blinkPhase, 0);
    EXPECT_FALSE(IconShown(0));
    EXPECT_EQ(StartupTicks, 1);

    RunFor(3000);  // slots 1 to 3 each take a tick of their own: all counted as changed
    for (int n = 0; n < PortSlotCount; ++n)
        EXPECT_EQ(PortSlots[n].shownDeclared, PortSlots[n].declared) << n;
    EXPECT_EQ(StartupTicks, 4);
    EXPECT_FALSE(IconShown(0));
    const std::size_t drawn = Drawings();

    RunFor(1000);  // slot 0 settled: icon and idle picture, drawn over the one its refresh drew
    EXPECT_TRUE(IconShown(0));
    EXPECT_EQ(PortSlots[0].blinkPhase, 0);
    EXPECT_EQ(Drawings(), drawn);
    EXPECT_EQ(GetWindowState(MainWindow)->drawing.back().bitmap, IdlePicture);

    RunFor(1000);  // slot 1 passed over, slot 2 settled
    EXPECT_TRUE(IconShown(2));
    EXPECT_EQ(PortSlots[1].blinkPhase, 1);
    EXPECT_EQ(PortSlots[2].blinkPhase, 0);
    EXPECT_EQ(PollPosition, 3u);

    // Declared no more: its next visit hides the icon again.
    PortSlots[2].declared = 0;
    RunFor(2000);
    EXPECT_EQ(PortSlots[2].shownDeclared, 0);
    EXPECT_FALSE(IconShown(2));
}

TEST_F(MainWindowTest, RequestsAreServedOnceAndDirectReadingPausesThePoll)
{
    PortSlots[1].declared = 1;
    PortSlots[1].checkCableRequested = 1;
    CreateMainWindow();
    StartPollTimer();
    RunFor(1500);
    EXPECT_EQ(PortSlots[1].checkCableRequested, 0);

    // Taken out of the configuration while reading directly: its refresh reads nothing, and
    // the poll still pauses for the two ticks a direct reading gets.
    PortSlots[1].declared = 0;
    PortSlots[1].directReading = 1;
    RunFor(1000);  // slots 2, 3 and 0 are passed over on the way to slot 1
    EXPECT_EQ(PortSlots[1].shownDeclared, 0);
    EXPECT_EQ(PollPause, 2);
    const unsigned position = PollPosition;
    RunFor(2000);
    EXPECT_EQ(PollPause, 0);
    EXPECT_EQ(PollPosition, position);
    RunFor(1000);
    EXPECT_NE(PollPosition, position);
}

TEST_F(MainWindowTest, NoDeclaredSlotStillAdvancesAndCountsTheSearchDown)
{
    CreateMainWindow();
    AutosearchCountdown = 2;
    StartPollTimer();
    RunFor(1500);
    EXPECT_EQ(PollPosition, 5u);
    EXPECT_EQ(AutosearchCountdown, 1);
    EXPECT_EQ(StartupTicks, 4);
    // At 0 the port configuration opens; it is cancelled here.
    At(1000, [] { Click(OpenDialog("Ports Configuration"), 102); });
    RunFor(2000);
    EXPECT_EQ(AutosearchCountdown, 0);
    EXPECT_NE(PollPosition, 5u);
}

TEST_F(MainWindowTest, PollWaitsWhileAnotherWindowIsInFrontOrADialogRuns)
{
    for (PortSlot& slot : PortSlots)
        slot.declared = 1;  // every tick then moves the poll on by one
    CreateMainWindow();
    StartPollTimer();
    RunFor(1500);
    const unsigned position = PollPosition;

    // Another window in front.
    const HWND front = CreateDialog(ProgramInstance, "ABOUT", nullptr, nullptr);
    ASSERT_EQ(GetActiveWindow(), front);
    RunFor(3000);
    EXPECT_EQ(PollPosition, position);
    DestroyWindow(front);
    ASSERT_EQ(GetActiveWindow(), MainWindow);
    RunFor(1000);
    EXPECT_EQ(PollPosition, position + 1);

    // The port configuration is open for five seconds.
    At(5000, [] { Click(OpenDialog("Ports Configuration"), 102); });
    Command(CommandPortConfiguration);
    EXPECT_EQ(PollPosition, position + 1);
    EXPECT_EQ(GetActiveWindow(), MainWindow);
    RunFor(1000);
    EXPECT_EQ(PollPosition, position + 2);
}

TEST_F(MainWindowTest, PortPopupOpensOnlyForADeclaredSlotAfterStartup)
{
    PortSlots[1].declared = 1;
    CreateMainWindow();
    StartPollTimer();
    RunFor(1500);
    EXPECT_EQ(PopupOf(1), "none");  // fewer than four examinations yet
    RunFor(2000);
    EXPECT_EQ(PopupOf(0), "none");  // not declared
    EXPECT_EQ(CurrentPort, 0);
    const std::string popup = PopupOf(1);
    EXPECT_EQ(CurrentPort, 1);
    EXPECT_EQ(popup, "2001 Check Cable\n2002 Check Logger\n---\n2003 Start Logger\n2004 Stop Logger\n"
                     "2005 Stop Alarm\n2008 Download Data\n2009 Autoload\n---\n2011 Info\n2010 Print Certificate\n"
                     "---\n2007 Choose Sensor\n2013 Show Resistance\n2006 Data Directly\n");
    // Centred on the icon, at its top edge, owned by the main window.
    RECT icon;
    GetWindowRect(GetDlgItem(MainWindow, 1002), &icon);
    EXPECT_EQ(host_.popups[0].x, (icon.left + icon.right) / 2);
    EXPECT_EQ(host_.popups[0].y, icon.top);
    EXPECT_EQ(host_.popups[0].owner, MainWindow);
}

TEST_F(MainWindowTest, PortPopupFollowsEditionAndSlotState)
{
    PortSlots[0].declared = 1;
    CreateMainWindow();
    PassStartup();

    EditionMode = CalibrationEdition;
    PortSlots[0].lastError = -201;
    PortSlots[0].showResistance = 1;
    EXPECT_EQ(PopupOf(0), "2001 Check Cable\n2002 Check Logger\n---\n"
                          "> Logger for mA and V\n  2016 Calibration/Scaling\n  2017 Set units on display\n---\n"
                          "> Logger for Temperature\n  2018 Calibrate from measurements\n  ---\n"
                          "  2019 Calibrate from default\n  ---\n  2020 Set units on display\n---\n"
                          "2014 Logger for Humidity\n---\n"
                          "2011 Info\n2010 Print Certificate\n2012 Last Error\n---\n"
                          "2007 Choose Sensor\n2013 Show Resistance [checked]\n2006 Data Directly\n");

    EditionMode = ServiceEdition;
    PortSlots[0].lastError = 0;
    const std::string locked = PopupOf(0);
    EXPECT_NE(locked.find("2009 Autoload\n---\n2021 Password\n---\n> Logger for mA and V"), std::string::npos);
    ServiceUnlocked = 1;
    EXPECT_NE(PopupOf(0).find("2021 Lock Quor Services\n---\n2022 Quor Services\n---\n> Logger"), std::string::npos);
    Command(2021);
    EXPECT_EQ(ServiceUnlocked, 0);

    PortSlots[0].directReading = 1;
    EXPECT_EQ(PopupOf(0), "---\n2006 Stop Direct Reading\n---\n");
}

TEST_F(MainWindowTest, PortCommandsSetTheSlotsRequests)
{
    PortSlots[2].declared = 1;
    CreateMainWindow();
    CurrentPort = 2;
    PortSlot& slot = PortSlots[2];

    Command(2006);  // direct reading on
    EXPECT_EQ(slot.directReading, 1);
    EXPECT_EQ(PollPosition, 2u);
    Command(2002);  // no logger check while reading directly
    EXPECT_EQ(slot.checkLoggerRequested, 0);
    Command(2006);  // off again: a logger check follows
    EXPECT_EQ(slot.directReading, 0);
    EXPECT_EQ(slot.checkLoggerRequested, 1);

    slot.checkLoggerRequested = 0;
    Command(2013);  // show resistance, then as Check Logger
    EXPECT_EQ(slot.showResistance, 1);
    EXPECT_EQ(slot.checkLoggerRequested, 1);

    slot.directReading = 1;
    Command(2001);
    EXPECT_EQ(slot.checkCableRequested, 1);
    EXPECT_EQ(slot.directReading, 0);

    PortSlots[0].directReading = 1;
    Command(CommandRefresh);
    for (const PortSlot& each : PortSlots) {
        EXPECT_EQ(each.checkCableRequested, 1);
        EXPECT_EQ(each.directReading, 0);
    }

    Command(CommandDumpMemory);
    EXPECT_EQ(DumpMemory, 1);
    EXPECT_EQ(GetMenuState(GetMenu(MainWindow), CommandDumpMemory, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    Command(CommandDumpMemory);
    EXPECT_EQ(DumpMemory, 0);
    EXPECT_EQ(GetMenuState(GetMenu(MainWindow), CommandDumpMemory, MF_BYCOMMAND) & MF_CHECKED, 0u);
}

TEST_F(MainWindowTest, LastErrorNamesTheSlotNotTheComPort)
{
    CreateMainWindow();
    CurrentPort = 1;
    PortSlots[1].comNumber = 7;
    Command(2012);
    PortSlots[1].lastError = -73;
    PortSlots[1].lastErrorText = "Reading memory error";
    Command(2012);
    ASSERT_EQ(host_.messageBoxes.size(), 2u);
    EXPECT_EQ(host_.messageBoxes[0].caption, "COM2");
    EXPECT_EQ(host_.messageBoxes[0].text, "No error on COM2");
    EXPECT_EQ(host_.messageBoxes[1].text, "Error -73 on COM2\nReading memory error");
    EXPECT_EQ(host_.messageBoxes[1].owner, MainWindow);
}

TEST_F(MainWindowTest, CertificateMarksTheColumnAndRestoresIt)
{
    CreateMainWindow();
    CurrentPort = 3;
    PortSlots[3].linkType = UsbAdaptorLink;  // on a port that does not open: the certificate fails
    Command(2010);
    char text[64];
    GetDlgItemText(MainWindow, 544, text, sizeof text);
    EXPECT_STREQ(text, "No transmission now");
    GetDlgItemText(MainWindow, 584, text, sizeof text);
    EXPECT_STREQ(text, "OK to (dis)connect");
    ASSERT_FALSE(GetWindowState(MainWindow)->drawing.empty());
    EXPECT_EQ(GetWindowState(MainWindow)->drawing.back().bitmap, IdlePicture);
}

TEST_F(MainWindowTest, HelpFromMenusKeysAndTheFileDialogs)
{
    HelpFilePath = "/opt/zkdlw/z-kelwh.htb";
    CreateMainWindow();
    CommonDialogHelpMessage = RegisterWindowMessage("commdlg_help");
    Command(CommandHelp);
    ASSERT_EQ(host_.started.size(), 1u);
    EXPECT_EQ(host_.started[0].arguments.back(), HelpFilePath);

    // F1 held while a menu is open: the menu closes and the next command is help.
    PostInput(MSG{MainWindow, WM_KEYDOWN, VK_F1, 0, 0, {}});
    MSG msg;
    PeekMessage(&msg, PM_REMOVE);
    SendMessage(MainWindow, WM_ENTERIDLE, MSGF_MENU, 0);
    EXPECT_EQ(HelpRequests, 1);
    PortSlots[0].directReading = 0;
    CurrentPort = 0;
    Command(2006);  // becomes help
    EXPECT_EQ(PortSlots[0].directReading, 0);
    EXPECT_EQ(HelpRequests, 0);

    EXPECT_EQ(host_.started.size(), 2u);

    // The file dialogs' Help button and a right click. (The scripted viewer shows no window, so
    // each request starts it afresh.)
    SendMessage(MainWindow, CommonDialogHelpMessage, 0, 0);
    EXPECT_EQ(host_.started.size(), 3u);
    SendMessage(MainWindow, WM_RBUTTONDOWN, 0, 0);
    RunFor(100);
    EXPECT_EQ(host_.started.size(), 4u);
}

TEST_F(MainWindowTest, OperationFailuresAreShownExceptDoneAndDeclined)
{
    CreateMainWindow();
    ReportOperationResult(0, "Check Logger %d ", "Stop Logger Error");
    ReportOperationResult(-2000, "Check Logger %d ", "Stop Logger Error");
    EXPECT_TRUE(host_.messageBoxes.empty());
    ReportOperationResult(-242, "Check Logger %d ", "Stop Logger Error");
    ReportOperationResult(3, "Stop Alarm Failed %d", "Stop Alarm Error");
    ASSERT_EQ(host_.messageBoxes.size(), 2u);
    EXPECT_EQ(host_.messageBoxes[0].text, "Check Logger -242 ");
    EXPECT_EQ(host_.messageBoxes[0].caption, "Stop Logger Error");
    EXPECT_EQ(host_.messageBoxes[1].text, "Stop Alarm Failed 3");
    EXPECT_EQ(host_.messageBoxes[1].owner, MainWindow);
}

TEST_F(MainWindowTest, CloseEndsTheProgramAndTheHelpViewer)
{
    PortSlots[0].declared = 1;
    CreateMainWindow();
    StartPollTimer();
    Command(CommandHelp);
    ASSERT_EQ(host_.started.size(), 1u);
    SendMessage(MainWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(MainWindow));
    EXPECT_EQ(ProgramExiting, 1);
    EXPECT_EQ(host_.ended, (std::vector<DWORD>{host_.started[0].processId}));
    MSG msg;
    EXPECT_FALSE(GetMessage(&msg));  // the quit message
}

}  // namespace
