/*
 * Drives the main window: a column per port slot, the menus, and the timer that keeps the columns
 * current. MainDlgProc sends timer ticks to Poll, which serves at most one slot per tick through
 * ServiceSlot, and commands to Command, which passes on what it does not know to PortCommand. A
 * click on a port's icon sets CurrentPort, and the popup's command then acts on that slot. Checks
 * are not run by the command itself: it sets request flags in the slot and moves PollPosition
 * there, and the next served visit does the work.
 */
#include "main_window.h"

#include "cable_link.h"
#include "calibration_dialogs.h"
#include "certificate.h"
#include "dialog_support.h"
#include "dxd_download.h"
#include "help_viewer.h"
#include "language_catalogue.h"
#include "logger_writes.h"
#include "platform/clock/clock.h"
#include "port_config.h"
#include "port_slots.h"
#include "port_status.h"
#include "program_start.h"
#include "sensor_files.h"
#include "service_edition.h"
#include "setup_dialogs.h"
#include "text_format.h"

using namespace win;

// Zero until a message number is stored here; MainDlgProc ignores it while it is zero.
UINT CommonDialogHelpMessage = 0;

namespace {

// Per-port popup commands.
enum PortCommand {
    CommandCheckCable = 2001,
    CommandCheckLogger = 2002,
    CommandStartLogger = 2003,
    CommandStopLogger = 2004,
    CommandStopAlarm = 2005,
    CommandDataDirectly = 2006,
    CommandChooseSensor = 2007,
    CommandDownloadData = 2008,
    CommandAutoload = 2009,
    CommandPrintCertificate = 2010,
    CommandInfo = 2011,
    CommandLastError = 2012,
    CommandShowResistance = 2013,
    CommandHumidityCalibration = 2014,
    CommandScalingCalibration = 2016,
    CommandScalingUnits = 2017,
    CommandTempCalibration = 2018,
    CommandTempDefaultCalibration = 2019,
    CommandTempUnits = 2020,
    CommandPassword = 2021,
    CommandServices = 2022,
};

// Has to stay equal to UserDeclined in logger_writes.h, which StopLogger and StopAlarm return;
// otherwise answering No would bring up an error box.
constexpr int UserDeclinedResult = -2000;
constexpr int TransmissionLine = 541;  // + slot
constexpr int AdviceLine = 581;        // + slot
// Control ids of the text lines in slot 0's column, top to bottom; the slot number is added for
// the other columns, so 701 becomes 703 in slot 2. The first two are TransmissionLine and
// AdviceLine. StatusLineY is indexed in parallel and needs an entry for each id here.
constexpr int StatusLineIds[] = {541, 581, 701, 501, 601, 301, 401, 561, 1021};
constexpr int StatusLineY[] = {97, 109, 121, 132, 143, 154, 165, 176, 187};
// This and the three tables below give the x position per slot, so they need at least
// PortSlotCount entries.
constexpr int LabelX[] = {19, 102, 186, 268};
constexpr int IconX[] = {36, 121, 206, 288};
constexpr int PlaceX[] = {27, 113, 197, 279};
constexpr int LineX[] = {5, 90, 175, 260};
constexpr int AutosearchStepMs = 500;
constexpr int DirectReadingPause = 2;

// Each popup runs up to its own MenuEntryEnd; the additional one at the bottom ends the whole
// table.
const MenuEntry CommunicationsMenu[] = {
    {MenuEntryPopup, 0, "Exit"},
    {MenuEntryItem, CommandExit, "Exit"},
    {MenuEntryEnd, 0, nullptr},
    {MenuEntryPopup, 0, "Options"},
    {MenuEntryItem, CommandRefresh, "Refresh"},
    {MenuEntryItem, CommandAutoConfiguration, "Auto configuration"},
    {MenuEntryItem, CommandPortConfiguration, "Port Configuration"},
    {MenuEntryItem, CommandLoggerSetup, "Logger Setup"},
    {MenuEntrySeparator, 0, nullptr},
    {MenuEntryItem, CommandDumpMemory, "Dump Memory"},
    {MenuEntryEnd, 0, nullptr},
    {MenuEntryPopup, 0, "Help"},
    {MenuEntryItem, CommandHelp, "Help"},
    {MenuEntryItem, CommandAbout, "About"},
    {MenuEntryEnd, 0, nullptr},
    {MenuEntryEnd, 0, nullptr},
};

// As above, but without Logger Setup and Dump Memory.
const MenuEntry CalibrationMenu[] = {
    {MenuEntryPopup, 0, "Exit"},
    {MenuEntryItem, CommandExit, "Exit"},
    {MenuEntryEnd, 0, nullptr},
    {MenuEntryPopup, 0, "Options"},
    {MenuEntryItem, CommandRefresh, "Refresh"},
    {MenuEntryItem, CommandAutoConfiguration, "Auto configuration"},
    {MenuEntryItem, CommandPortConfiguration, "Port Configuration"},
    {MenuEntryEnd, 0, nullptr},
    {MenuEntryPopup, 0, "Help"},
    {MenuEntryItem, CommandHelp, "Help"},
    {MenuEntryItem, CommandAbout, "About"},
    {MenuEntryEnd, 0, nullptr},
    {MenuEntryEnd, 0, nullptr},
};

void ShowControl(HWND window, int id, bool show)
{
    ShowWindow(GetDlgItem(window, id), show ? SW_SHOW : SW_HIDE);
}

void InitMainWindow(HWND window)
{
    // SetMenu does not free the menu it replaces, so the old one is destroyed here.
    if (const HMENU old = GetMenu(window))
        DestroyMenu(old);
    const HMENU bar = CreateMenu();
    BuildMenuFromTable(bar, EditionMode == CalibrationEdition ? CalibrationMenu : CommunicationsMenu);
    SetMenu(window, bar);
    TranslateWindowTexts(window);
    for (int n = 0; n < PortSlotCount; ++n)
        if (PortSlots[n].declared == 0)
            ShowControl(window, PortIconId + n, false);
    SetFocus(window);
    if (ShowHelpAtStart) {
        HelpViewer(window, HelpFilePath.c_str(), 1);
        // Cleared so that another initialisation of the window does not open the help again.
        ShowHelpAtStart = 0;
    }
}

// One visit of a declared slot, or of one whose declared state changed.
void ServiceSlot(HWND window, int n)
{
    PortSlot& slot = PortSlots[n];
    // During an autosearch the box names the port, counted from 1, and the pause leaves it
    // readable. Poll closes the box in the same tick.
    if (AutosearchCountdown > 0) {
        ShowWaitBox(0, FormatText(Translate("Autosearching on COM:%d"), n + 1).c_str());
        platform::CurrentClock().Sleep(AutosearchStepMs);
    }
    // A change of the declared state takes one visit of its own: the icon is hidden and the column
    // refreshed. Since shownDeclared then matches, a slot still declared gets its icon and picture
    // on the next visit, while an undeclared one is skipped by Poll from then on.
    if (slot.declared != slot.shownDeclared) {
        if (!slot.declared && slot.linkType == SerialCableLink)
            SetCableBreak(slot, false);
        ShowControl(window, PortIconId + n, false);
        UpdatePortStatus(window, n, slot, slot.blinkPhase);
        slot.shownDeclared = slot.declared;
    } else {
        if (slot.linkType == SerialCableLink)
            SetCableBreak(slot, true);
        ShowControl(window, PortIconId + n, true);
        DrawPictureInControl(window, PicturePlaceId + n, IdlePicture, 1);
    }
    if (slot.checkCableRequested || slot.checkLoggerRequested || slot.directReading) {
        // The refresh performs the requested checks and the direct reading.
        UpdatePortStatus(window, n, slot, slot.blinkPhase);
        // The next two ticks only count this pause down, which spaces out the direct readings.
        if (slot.directReading)
            PollPause = DirectReadingPause;
        // Cleared after the refresh, which reads them. directReading stays set, so the slot is
        // read again on each visit until the user stops it.
        slot.checkCableRequested = 0;
        slot.checkLoggerRequested = 0;
    }
    // Alternates between 0 and 1 from visit to visit, and is handed to the next status refresh.
    slot.blinkPhase ^= 1;
}

// Timer 1: only while the main window is in front, so never while a dialog or box is open.
void Poll(HWND window)
{
    if (GetActiveWindow() != window)
        return;
    if (PollPause > 0) {
        --PollPause;
        return;
    }
    // Looks for the next slot that needs a visit, passing over those neither declared nor still
    // shown as declared. With only slot 2 declared and the position at 0, slots 0 and 1 are
    // skipped, slot 2 is served, and the increment at the end leaves the position at 3. The bound
    // ends the search when no slot qualifies.
    for (int examined = 0; examined < PortSlotCount; ++examined) {
        const int n = static_cast<int>(PollPosition % PortSlotCount);
        // Counts examined slots, skipped ones included, and stops at 4; OpenPortPopup waits for
        // that value.
        if (StartupTicks < 4)
            ++StartupTicks;
        if (PortSlots[n].declared == 0 && PortSlots[n].shownDeclared == 0) {
            PollPosition = static_cast<unsigned>(n + 1);
            continue;
        }
        ServiceSlot(window, n);
        break;
    }
    // Counts down once per unpaused tick, whether or not a slot was served. On reaching zero the
    // port configuration is opened, and SendMessage returns only when that command has been
    // handled.
    if (AutosearchCountdown > 0) {
        ShowWaitBox(1, nullptr);
        if (--AutosearchCountdown == 0)
            SendMessage(window, WM_COMMAND, CommandPortConfiguration, 0);
    }
    ++PollPosition;
}

// Takes the untranslated text; the translation is done here, so callers must not do it as well.
void AppendItem(HMENU menu, UINT id, const char* text, UINT flags = MF_STRING)
{
    AppendMenu(menu, flags, id, Translate(text));
}

void AppendSeparator(HMENU menu)
{
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
}

// The two submenus are attached to the given menu and are destroyed along with it, so they need no
// cleanup of their own.
void AppendCalibrationItems(HMENU menu)
{
    const HMENU currentAndVoltage = CreatePopupMenu();
    AppendItem(currentAndVoltage, CommandScalingCalibration, "Calibration/Scaling");
    AppendItem(currentAndVoltage, CommandScalingUnits, "Set units on display");
    AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(currentAndVoltage), Translate("Logger for mA and V"));
    AppendSeparator(menu);
    const HMENU temperature = CreatePopupMenu();
    AppendItem(temperature, CommandTempCalibration, "Calibrate from measurements");
    AppendSeparator(temperature);
    AppendItem(temperature, CommandTempDefaultCalibration, "Calibrate from default");
    AppendSeparator(temperature);
    AppendItem(temperature, CommandTempUnits, "Set units on display");
    AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(temperature), Translate("Logger for Temperature"));
    AppendSeparator(menu);
    AppendItem(menu, CommandHumidityCalibration, "Logger for Humidity");
    AppendSeparator(menu);
}

// Builds a fresh menu on each opening, so that its items follow the slot's state, the edition and
// the service lock. The caller owns the result and must destroy it.
HMENU BuildPortPopup(const PortSlot& slot)
{
    const HMENU menu = CreatePopupMenu();
    // While direct reading runs, stopping it is the only choice offered.
    if (slot.directReading) {
        AppendSeparator(menu);
        AppendItem(menu, CommandDataDirectly, "Stop Direct Reading");
        AppendSeparator(menu);
        return menu;
    }
    AppendItem(menu, CommandCheckCable, "Check Cable");
    AppendItem(menu, CommandCheckLogger, "Check Logger");
    AppendSeparator(menu);
    if (EditionMode != CalibrationEdition) {
        AppendItem(menu, CommandStartLogger, "Start Logger");
        AppendItem(menu, CommandStopLogger, "Stop Logger");
        AppendItem(menu, CommandStopAlarm, "Stop Alarm");
        AppendItem(menu, CommandDownloadData, "Download Data");
        AppendItem(menu, CommandAutoload, "Autoload");
        AppendSeparator(menu);
    }
    if (EditionMode == ServiceEdition) {
        AppendItem(menu, CommandPassword, ServiceUnlocked ? "Lock Quor Services" : "Password");
        AppendSeparator(menu);
        if (ServiceUnlocked) {
            AppendItem(menu, CommandServices, "Quor Services");
            AppendSeparator(menu);
        }
    }
    if (EditionMode != CommunicationsEdition)
        AppendCalibrationItems(menu);
    AppendItem(menu, CommandInfo, "Info");
    AppendItem(menu, CommandPrintCertificate, "Print Certificate");
    if (slot.lastError != 0)
        AppendItem(menu, CommandLastError, "Last Error");
    AppendSeparator(menu);
    AppendItem(menu, CommandChooseSensor, "Choose Sensor");
    AppendItem(menu, CommandShowResistance, "Show Resistance", MF_STRING | (slot.showResistance == 1 ? MF_CHECKED : 0));
    AppendItem(menu, CommandDataDirectly, "Data Directly");
    return menu;
}

void OpenPortPopup(HWND window, int n)
{
    // Must be set before the menu opens: the chosen item arrives as a separate WM_COMMAND that
    // carries no slot number, and PortCommand takes the slot from here.
    CurrentPort = n;
    // The columns are not settled before four slot examinations have passed.
    if (StartupTicks < 4 || PortSlots[n].declared == 0)
        return;
    const HMENU menu = BuildPortPopup(PortSlots[n]);
    if (!menu)
        return;
    RECT icon;
    GetWindowRect(GetDlgItem(window, PortIconId + n), &icon);
    // The menu is centred on the icon: edges at 100 and 140 give x = 120. Without TPM_RETURNCMD
    // the choice is not returned but comes to the window as WM_COMMAND.
    TrackPopupMenu(menu, TPM_CENTERALIGN | TPM_TOPALIGN, (icon.left + icon.right) / 2, icon.top, 0, window, nullptr);
    DestroyMenu(menu);
}

void ShowHelp(HWND window)
{
    // Reset first, or the next command would be turned into help as well.
    HelpRequests = 0;
    HelpViewer(window, HelpFilePath.c_str(), 1);
}

// Writes to the first two status lines of the column and swaps the picture. Call it with true
// before a blocking transfer and with false after it, or the column keeps warning the user.
void ShowTransferMarks(HWND window, int n, bool transferring)
{
    SetDlgItemText(window, TransmissionLine + n,
                   Translate(transferring ? "Data Transmission !!!" : "No transmission now"));
    SetDlgItemText(window, AdviceLine + n, Translate(transferring ? "Do not (dis)connect" : "OK to (dis)connect"));
    DrawPictureInControl(window, PicturePlaceId + n, transferring ? BusyPicture : IdlePicture, 1);
    // The transfer blocks the window: its marks must be on the screen while it runs.
    if (transferring)
        UpdateWindow(window);
}

void ShowLastError(HWND window, int n)
{
    const PortSlot& slot = PortSlots[n];
    const std::string caption = FormatText("COM%d", n + 1);
    std::string text;
    if (slot.lastError == 0) {
        text = FormatText(Translate("No error on %s"), caption.c_str());
    } else {
        text = FormatText(Translate("Error %d on %s\n"), slot.lastError, caption.c_str());
        text += slot.lastErrorText;
    }
    MessageBox(window, text.c_str(), caption.c_str(), MB_OK);
}

// Asks for a logger check at the next served visit and makes this slot the first one examined. The
// slot passed must be the one CurrentPort names. During direct reading no request is set, as the
// visit refreshes the column anyway.
void CheckLogger(PortSlot& slot)
{
    PollPosition = static_cast<unsigned>(CurrentPort);
    slot.checkLoggerRequested = slot.directReading == 0 ? 1 : 0;
}

// Acts on the slot whose icon was clicked last. Ids it does not know are ignored.
void PortCommand(HWND window, int id)
{
    const int n = CurrentPort;
    PortSlot& slot = PortSlots[n];
    switch (id) {
    case CommandCheckCable:
        PollPosition = static_cast<unsigned>(n);
        slot.checkCableRequested = 1;
        // A cable check also ends direct reading.
        slot.directReading = 0;
        break;
    case CommandCheckLogger:
        CheckLogger(slot);
        break;
    case CommandStartLogger:
        StartLoggerDialog(slot);
        break;
    case CommandStopLogger:
        ReportOperationResult(StopLogger(slot), "Check Logger %d ", "Stop Logger Error");
        break;
    case CommandStopAlarm:
        ReportOperationResult(StopAlarm(slot), "Stop Alarm Failed %d", "Stop Alarm Error");
        break;
    case CommandDataDirectly:
        slot.directReading ^= 1;
        PollPosition = static_cast<unsigned>(n);
        // When direct reading has just been switched off, a normal logger check is requested to
        // bring the column up to date.
        if (slot.directReading == 0)
            slot.checkLoggerRequested = 1;
        break;
    case CommandChooseSensor:
        ChooseSensorFile(window, slot);
        break;
    case CommandDownloadData:
        // An empty path means that nothing was written, because the user cancelled or the download
        // failed, so there is nothing to list.
        if (const std::string path = DownloadToDxd(window, n, slot); !path.empty())
            AppendToAutoloadList(path);
        break;
    case CommandAutoload:
        // The same download as above, but the file goes straight to a newly started viewer instead
        // of onto the list.
        if (const std::string path = DownloadToDxd(window, n, slot); !path.empty())
            StartDataViewer(path, slot.sensorFile);
        break;
    case CommandPrintCertificate:
        ShowTransferMarks(window, n, true);
        PrintCertificate(slot);
        ShowTransferMarks(window, n, false);
        break;
    case CommandInfo:
        ShowInfo(window, slot);
        break;
    case CommandLastError:
        ShowLastError(window, n);
        break;
    case CommandShowResistance:
        slot.showResistance ^= 1;
        // The new setting shows only after a refresh, so one is requested.
        CheckLogger(slot);
        break;
    case CommandHumidityCalibration:
        HumidityCalibDialog(window, slot);
        break;
    case CommandScalingCalibration:
        ScalingCalibDialog(window, slot);
        break;
    case CommandScalingUnits:
        ScalingUnitsDialog(window, slot);
        break;
    case CommandTempCalibration:
        TempCalibDialog(window, slot);
        break;
    case CommandTempDefaultCalibration:
        TempDefaultCalibDialog(window, slot);
        break;
    case CommandTempUnits:
        TempUnitsDialog(window, slot);
        break;
    case CommandPassword:
        ServiceLockCommand(window);
        break;
    case CommandServices:
        ServiceMemoryDialog(window, slot);
        break;
    default:
        break;
    }
}

void Command(HWND window, int id)
{
    switch (id) {
    case CommandAutoConfiguration:
        AutosearchCables();
        break;
    case CommandPortConfiguration:
        RunPortConfigDialog();
        // Follows the dialog, since the ports may have been changed in it.
        ShowPortLabels();
        break;
    case CommandLoggerSetup:
        SetupLoggerDialog();
        break;
    case CommandRefresh:
        // Only flags are set here; Poll works through the slots one per tick. An undeclared slot
        // that Poll skips keeps its request until it is declared.
        for (PortSlot& slot : PortSlots) {
            slot.checkCableRequested = 1;
            slot.directReading = 0;
        }
        break;
    case CommandHelp:
    case HelpCommand:
        ShowHelp(window);
        break;
    case CommandExit:
        ExitProgram(window);
        break;
    case CommandAbout:
        ShowAboutBox();
        break;
    case CommandDumpMemory:
        // When set, a download reads the logger's whole memory instead of stopping at the write
        // pointer; the menu's check mark shows the state.
        DumpMemory ^= 1;
        CheckMenuItem(GetMenu(window), CommandDumpMemory, DumpMemory ? MF_CHECKED : MF_UNCHECKED);
        break;
    default:
        // The icons send their control id as the command: PortIconId + 2 opens the popup of slot
        // 2. Other ids are taken as popup commands.
        if (id >= PortIconId && id < PortIconId + PortSlotCount)
            OpenPortPopup(window, id - PortIconId);
        else
            PortCommand(window, id);
        break;
    }
}

}  // namespace

INT_PTR MainDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Compared outside the switch because the number is a variable, not a constant. The test
    // against zero keeps WM_NULL from being taken for a help request.
    if (CommonDialogHelpMessage != 0 && message == CommonDialogHelpMessage) {
        Command(window, CommandHelp);
        return TRUE;
    }
    switch (message) {
    case WM_KEYDOWN:
        // Enter counts as help only while a request made in a menu is pending.
        if (wParam == VK_RETURN && HelpRequests != 0)
            Command(window, HelpCommand);
        return FALSE;
    case WM_INITDIALOG:
        InitMainWindow(window);
        return TRUE;
    case WM_TIMER:
        if (wParam == PollTimer)
            Poll(window);
        return FALSE;
    case WM_COMMAND:
        // A help request made while a menu was open turns whatever comes first into help.
        Command(window, HelpRequests != 0 ? HelpCommand : LOWORD(wParam));
        return FALSE;
    case WM_ENTERIDLE:
        // An open menu runs its own message loop, so F1 is noticed here by its key state, whose
        // high bit means the key is down. The posted Escape closes the menu and the posted F1
        // follows it. HelpRequests marks the request, so that a command arriving first becomes
        // help too.
        if (wParam == MSGF_MENU && (GetKeyState(static_cast<int>(VK_F1)) & 0x8000)) {
            PostMessage(window, WM_KEYDOWN, VK_ESCAPE, 0);
            PostMessage(window, WM_KEYDOWN, VK_F1, 0);
            ++HelpRequests;
        }
        return FALSE;
    case WM_RBUTTONDOWN:
        PostMessage(window, WM_COMMAND, HelpCommand, 0);
        return FALSE;
    case WM_MENUSELECT:
        return DefWindowProc(window, message, wParam, lParam);
    case WM_CLOSE:
        ExitProgram(window);
        return TRUE;
    case WM_DESTROY:
        // Ends the help program with the window, before the quit message ends the message loop.
        HelpViewer(window, nullptr, HelpViewerClose);
        PostQuitMessage(0);
        return FALSE;
    default:
        return FALSE;
    }
}

// The format needs exactly one %d, which receives the result: 5 with "Check Logger %d " reads
// "Check Logger 5 " before translation. Success and a declined confirmation show nothing.
void ReportOperationResult(int result, const char* format, const char* caption)
{
    if (result == 0 || result == UserDeclinedResult)
        return;
    MessageBox(MainWindow, FormatText(Translate(format), result).c_str(), Translate(caption), MB_OK);
}

// Lays out one column per slot: label, icon, picture place and status lines. Ids are a base plus
// the slot number, which the rest of the code relies on to find a slot's controls.
DialogTemplate MainDialogTemplate()
{
    DialogTemplate dialog;
    dialog.name = "ZKDLDLG";
    dialog.className = "ZKDLDLG";
    dialog.caption = "Z-Kel Datalogger Communications";
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    dialog.x = 10;
    dialog.y = 10;
    dialog.cx = 348;
    dialog.cy = 208;
    dialog.font = "Tahoma";
    for (int n = 0; n < PortSlotCount; ++n) {
        dialog.controls.push_back({ControlKind::Static, PortLabelId + n, "COM" + std::to_string(n + 1), LabelX[n], 6,
                                   56, 8, WS_VISIBLE | SS_CENTER});
        dialog.controls.push_back({ControlKind::Icon, PortIconId + n, "ZKDLWICOMENU", IconX[n], 19, 21, 20});
        // Style 0 leaves this control without WS_VISIBLE: it only marks the place where
        // DrawPictureInControl paints.
        dialog.controls.push_back({ControlKind::Picture, PicturePlaceId + n, "", PlaceX[n], 44, 38, 41, 0});
        for (std::size_t line = 0; line < std::size(StatusLineIds); ++line)
            dialog.controls.push_back({ControlKind::Static, StatusLineIds[line] + n, "", LineX[n], StatusLineY[line],
                                       80, 8, WS_VISIBLE | SS_LEFT});
    }
    return dialog;
}
