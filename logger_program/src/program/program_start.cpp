/*
 * Starts the program, pumps its messages and shuts it down. AppMain loads the language, gives way
 * to a running instance, reads the configuration, then creates the main window, its poll timer and
 * the download buffer, and stays in RunMessageLoop until GetMessage returns false. ExitProgram
 * raises the shared ProgramExiting flag and releases timer and ports before it destroys the
 * window. The About box runs a nested loop of its own, which AboutDlgProc ends through aboutDone.
 * Dialog, picture and accelerator names asked for here must match those in the table that
 * ProgramResources builds.
 */
#include "program_start.h"

#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "cable_link.h"
#include "calibration_dialogs.h"
#include "cable_timing.h"
#include "dialog_support.h"
#include "language_catalogue.h"
#include "main_window.h"
#include "platform/serial/serial_port.h"
#include "platform/win/backend.h"
#include "port_config.h"
#include "port_slots.h"
#include "port_status.h"
#include "service_edition.h"
#include "setup_dialogs.h"
#include "side_files.h"
#include "text_format.h"

using namespace win;

// Entry 0 is also the fallback of TitleOfEdition, so an edition number that matches neither later
// entry gets its title.
const EditionTitle EditionTitles[3] = {
    {CommunicationsEdition, "Z-Kel Datalogger Communications"},
    {CalibrationEdition, "Z-KEL CALIB  - Calibration and Scaling of Logger"},
    {ServiceEdition, "Z-Kel-Quor Dataloggers Communications"},
};

std::string VersionFilePath;
int ProgramExiting = 0;
HICON UpArrowIcon = nullptr;
HICON DownArrowIcon = nullptr;
HBITMAP MemoryEditorBitmaps[6] = {};

namespace {

#include "logger_program/resources/b1870.xpm"
#include "logger_program/resources/b1880.xpm"
#include "logger_program/resources/bmembeg.xpm"
#include "logger_program/resources/bmemdn.xpm"
#include "logger_program/resources/bmemend.xpm"
#include "logger_program/resources/bmemup.xpm"
#include "logger_program/resources/bmemupd.xpm"
#include "logger_program/resources/bmemupdc.xpm"
#include "logger_program/resources/down_arrow.xpm"
#include "logger_program/resources/up_arrow.xpm"
#include "logger_program/resources/zkdlwico.xpm"
#include "logger_program/resources/zkdlwicomenu.xpm"

constexpr const char* AnotherInstanceText = "Another Application of ZKDLW group is active";
constexpr int AboutClock = 101;
constexpr int AboutOk = 102;
constexpr int AboutVersion = 103;
constexpr UINT_PTR AboutClockTimer = 1;
constexpr UINT AboutClockStepMs = 250;
constexpr std::size_t VersionTextLength = 11;

// The position here is the index in MemoryEditorBitmaps, and each name must be an image key in
// ProgramResources.
const char* const MemoryEditorBitmapNames[6] = {"BMEMBEG", "BMEMUP", "BMEMDN", "BMEMEND", "BMEMUPD", "BMEMUPDC"};

// Set by AboutDlgProc and tested by the loop in ShowAboutBox, because CreateDialog returns at once
// and the box has no modal loop of its own.
int aboutDone = 0;

DialogTemplate AboutBoxTemplate()
{
    DialogTemplate dialog;
    dialog.name = "ABOUT";
    dialog.caption = "About ZKDLW...";
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    dialog.x = 40;
    dialog.y = 40;
    dialog.cx = 153;
    dialog.cy = 94;
    dialog.font = "Tahoma";
    // The clock and version texts start empty; ShowAboutBox and AboutDlgProc fill them in by
    // control id.
    dialog.controls = {
        {ControlKind::Static, AboutClock, "", 0, 4, 153, 8, WS_VISIBLE | SS_CENTER},
        {ControlKind::Icon, 0, "ZKDLWICO", 8, 18, 21, 20},
        {ControlKind::Static, AboutVersion, "", 40, 24, 105, 8, WS_VISIBLE | SS_LEFT},
        {ControlKind::Static, 0, "Ostrevia", 0, 44, 153, 8, WS_VISIBLE | SS_CENTER},
        {ControlKind::Static, 0, std::string(52, '-'), 0, 56, 153, 8, WS_VISIBLE | SS_CENTER},
        {ControlKind::Button, AboutOk, "OK", 51, 72, 50, 14, WS_VISIBLE | WS_TABSTOP},
    };
    return dialog;
}

// Another instance of any edition: the first found is brought forward; one of another edition
// (or an earlier instance we are told of) is named in a message. True when this one must end.
bool AnotherInstanceRuns(int edition, HINSTANCE previous, int showCommand)
{
    for (const EditionTitle& entry : EditionTitles) {
        // The search goes by the translated title, the same text AppMain gives its main window, so
        // both sides must pass it through Translate.
        const HWND found = FindWindow(nullptr, Translate(entry.title));
        if (!found)
            continue;
        ShowWindow(found, showCommand);
        SetForegroundWindow(found);
        if (entry.edition != edition)
            MessageBox(nullptr, Translate(AnotherInstanceText), nullptr, MB_OK);
        return true;
    }
    if (previous) {
        MessageBox(nullptr, Translate(AnotherInstanceText), nullptr, MB_OK);
        return true;
    }
    return false;
}

// Turns each slot's settings into its start state: a cable check wanted at start becomes a pending
// request, and the shown state is made the opposite of the declared one (0 gives 1, 1 gives 0).
void PrepareSlots()
{
    bool anyDeclared = false;
    for (PortSlot& slot : PortSlots) {
        slot.checkCableRequested = slot.checkCableOnStart;
        // Every slot counts as changed for its first poll visit.
        slot.shownDeclared = 1 - slot.declared;
        anyDeclared = anyDeclared || slot.declared;
    }
    // Help comes up only when nothing is set up; one declared slot, or automatic configuration, is
    // enough to suppress it.
    ShowHelpAtStart = AutoConfigOnStart == 0 && !anyDeclared;
}

void LoadPictures(HINSTANCE instance)
{
    IdlePicture = LoadBitmap(instance, "B1870");
    BusyPicture = LoadBitmap(instance, "B1880");
    UpArrowIcon = static_cast<HICON>(LoadImage(instance, "UP_ARROW", IMAGE_ICON, 8, 9));
    DownArrowIcon = static_cast<HICON>(LoadImage(instance, "DOWN_ARROW", IMAGE_ICON, 8, 9));
    for (int i = 0; i < 6; ++i)
        MemoryEditorBitmaps[i] = LoadBitmap(instance, MemoryEditorBitmapNames[i]);
}

const char* TitleOfEdition(int edition)
{
    for (int i = 2; i >= 1; --i)
        if (EditionTitles[i].edition == edition)
            return EditionTitles[i].title;
    return EditionTitles[0].title;
}

// A port the user mapped wrongly would otherwise show only as a communication error, so each
// entry of the port map that cannot be used is named once, with its reason.
void ReportUnusablePortMap()
{
    const std::vector<platform::ComMapProblem> problems = platform::ComMapProblems();
    if (problems.empty())
        return;
    std::string text = "These entries of the port map KALV_COM_MAP cannot be used:\n";
    for (const platform::ComMapProblem& problem : problems)
        text += "\n\"" + problem.entry + "\": " + problem.reason;
    text += "\n\nAn entry is COMn=device, the device any path to a terminal this user may open (a link too).";
    // The main window owns this message, so AppMain calls the function only after creating that
    // window.
    MessageBox(MainWindow, text.c_str(), "Error", MB_OK | MB_ICONWARNING);
}

// Edges included; a window that is gone has no rectangle.
bool InsideWindow(HWND window, POINT point)
{
    RECT rect;
    // The test of GetWindowRect comes first because rect is not filled in when the call fails.
    // Both rectangle and message point are in screen coordinates, so no conversion is needed.
    return GetWindowRect(window, &rect) && point.x >= rect.left && point.x <= rect.right && point.y >= rect.top &&
           point.y <= rect.bottom;
}

void RunMessageLoop()
{
    MSG msg;
    while (GetMessage(&msg)) {
        if (msg.message == WM_LBUTTONUP) {
            // A click on a port icon works even while the icon is hidden.
            for (int n = PortSlotCount - 1; n >= 0; --n) {
                if (InsideWindow(GetDlgItem(MainWindow, PortIconId + n), msg.pt)) {
                    // The click is replaced by the icon's command, so n = 2 sends PortIconId + 2
                    // to the main window and the control under the pointer gets no button-up.
                    msg = MSG{MainWindow, WM_COMMAND, static_cast<WPARAM>(PortIconId + n), 0, msg.time, msg.pt};
                    break;
                }
            }
        }
        // Once ExitProgram has run, mouse moves are dropped before they can reach a window.
        if (ProgramExiting && msg.message == WM_MOUSEMOVE)
            continue;
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1)
            PostMessage(MainWindow, WM_COMMAND, HelpCommand, 0);
        // A key the accelerator table consumes has already become a command and must not be
        // dispatched a second time.
        if (!TranslateAccelerator(MainWindow, MainAccelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

std::string ClockText()
{
    // asctime_r needs 26 bytes: 24 characters, a newline and the terminator, so 32 are enough. If
    // the local time cannot be had, the text stays empty.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&now, &local))
        asctime_r(&local, text);
    return TranslateDateText(text);
}

// The version file's first line, at most 11 characters; the last text read stays.
const std::string& VersionText()
{
    // This default serves until a line has been read; a missing or empty file leaves the current
    // text as it is. The file is opened again on each call, so a changed file shows the next time
    // the box opens.
    static std::string version = "Z-KELW 11.x";
    if (std::FILE* file = std::fopen(VersionFilePath.c_str(), "rb")) {
        // One byte more than the text for the terminator; fgets stops after 11 characters even
        // when the line is longer.
        char line[VersionTextLength + 1];
        if (std::fgets(line, sizeof line, file)) {
            version = line;
            // The file is read in binary mode, so a line may end in both a carriage return and a
            // newline.
            while (!version.empty() && (version.back() == '\n' || version.back() == '\r'))
                version.pop_back();
        }
        std::fclose(file);
    }
    return version;
}

// The version from its last blank on (the blank kept); the whole text without one.
std::string VersionNumber(const std::string& version)
{
    // Scans from the end down to index 1, so a blank in the very first place does not count.
    // "Z-KELW 11.x" has its blank at index 6 and gives " 11.x"; an empty text skips the loop and
    // comes back empty.
    for (std::size_t i = version.size(); i-- > 1;)
        if (version[i] == ' ')
            return version.substr(i);
    return version;
}

}  // namespace

int AppMain(int edition, HINSTANCE instance, HINSTANCE previous, const char*, int showCommand)
{
    EditionMode = edition;
    // Must come before the instance check, which compares and shows translated texts.
    LoadLanguageFile();
    if (AnotherInstanceRuns(edition, previous, showCommand))
        return 1;
    if (!RegisterClass(WNDCLASS{"ZKDLDLG", LoadIcon(instance, "ZKDLWICO")})) {
        MessageBox(nullptr, Translate(AnotherInstanceText), nullptr, MB_OK);
        return 1;
    }
    FileDialogOpen = 0;
    ReadPortConfig();
    // Follows ReadPortConfig so that the speed passed on is the one in force after the
    // configuration has been read.
    SetTransmitSpeed(TransmitSpeed);
    AutosearchCountdown = 0;
    StartupTicks = 0;
    DumpMemory = 0;
    ProgramExiting = 0;
    PrepareSlots();
    HelpFilePath = ProgramDir() + (edition == CalibrationEdition ? "/zkcal.htb" : "/z-kelwh.htb");
    VersionFilePath = ProgramDir() + "/z-kelw.ver";
    ProgramInstance = instance;
    // The handles are loaded before the main window exists, so MainDlgProc finds them set from its
    // first message.
    LoadPictures(instance);

    MainWindow = CreateDialog(instance, "ZKDLDLG", nullptr, MainDlgProc);
    if (!MainWindow)
        return 0;
    MainAccelerators = LoadAccelerators(instance, "1");
    ShowWindow(MainWindow, showCommand);
    UpdateWindow(MainWindow);
    // A later start of the program finds this instance by this title.
    SetWindowText(MainWindow, Translate(TitleOfEdition(EditionMode)));
    ShowPortLabels();
    SetTimer(MainWindow, PollTimer, PollIntervalMs, nullptr);
    // Common dialogs send this registered message to their owner window when their Help button is
    // pressed.
    CommonDialogHelpMessage = RegisterWindowMessage("commdlg_help");
    try {
        // The whole buffer is allocated before the message loop, so a lack of memory ends the
        // program at start.
        DownloadBuffer.assign(DownloadBufferSize, 0);
    } catch (const std::bad_alloc&) {
        MessageBox(nullptr, "Not enough memory", nullptr, MB_OK);
        return 0;
    }
    ReportUnusablePortMap();
    // The question appears only when automatic configuration is on, and the search begins only on
    // Yes, once window, timer and buffer are ready.
    if (AutoConfigOnStart &&
        MessageBox(MainWindow, "Start automatic port configuration?", "Question", MB_YESNO | MB_ICONQUESTION) == IDYES)
        AutosearchCables();

    RunMessageLoop();
    DownloadBuffer.clear();
    // clear alone keeps the capacity; this asks for the memory itself to be given back.
    DownloadBuffer.shrink_to_fit();
    MainWindow = nullptr;
    return 0;
}

void ExitProgram(HWND window)
{
    // The flag goes up first, then the timer stops before the ports close, so that no new poll is
    // timed against a port already closed.
    ProgramExiting = 1;
    KillTimer(MainWindow, PollTimer);
    for (PortSlot& slot : PortSlots)
        CloseCablePort(slot);
    DestroyWindow(window);
}

void ShowAboutBox()
{
    const HWND box = CreateDialog(ProgramInstance, "ABOUT", MainWindow, AboutDlgProc);
    // A previous box has left the flag at 1; without this reset the loop below would end before
    // showing anything.
    aboutDone = 0;
    if (!box)
        return;
    // The clock's text is checked whenever the box wakes; the timer wakes it between inputs.
    SetTimer(box, AboutClockTimer, AboutClockStepMs, nullptr);
    std::string shown;
    bool closeKeyDown = false;  // Esc or Enter has gone down since the box opened
    while (!aboutDone) {
        const std::string now = ClockText();
        // The timer wakes the loop about four times a second while the text changes once, so the
        // control is written only on a change, which spares needless repainting.
        if (now != shown) {
            SetDlgItemText(box, AboutClock, now.c_str());
            shown = now;
        }
        MSG msg;
        if (!PeekMessage(&msg, PM_REMOVE)) {
            // Sleeps until the next message arrives; without it the loop would spin while the box
            // is idle.
            WaitMessage();
            continue;
        }
        // Only a key pressed while the box is open closes it: the Enter that chose it from the
        // menu bar comes up once the box shows, and must not take it away unread.
        const bool closeKey = msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN;
        closeKeyDown = closeKeyDown || (msg.message == WM_KEYDOWN && closeKey);
        const bool closing = msg.message == WM_KEYUP && closeKey && closeKeyDown;
        // A message refused here is neither dispatched nor allowed to close the box.
        if (!RouteDialogLoopMessage(box, msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        // Dispatching may already have destroyed the box, hence the check. WM_QUIT is sent
        // straight to AboutDlgProc and not posted, so it sets aboutDone without ending the main
        // message loop.
        if (closing && IsWindow(box))
            SendMessage(box, WM_QUIT, 0, 0);
    }
    DestroyWindow(box);
}

INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        const std::string& version = VersionText();
        TranslateWindowTexts(dialog);
        SetDlgItemText(dialog, AboutVersion,
                       FormatText(Translate("Version %s"), VersionNumber(version).c_str()).c_str());
        // Returning FALSE after setting the focus keeps the system from moving it to the first
        // control.
        SetFocus(dialog);
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == AboutOk) {
            aboutDone = 1;
            EndDialog(dialog, 0);
        }
        return TRUE;
    // Destruction by any other route must also raise the flag, or ShowAboutBox would go on waiting
    // for a box that no longer exists.
    case WM_DESTROY:
    case WM_QUIT:
        aboutDone = 1;
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

std::vector<DialogTemplate> ProgramDialogs()
{
    std::vector<DialogTemplate> dialogs{MainDialogTemplate(),    AboutBoxTemplate(),      PortConfigTemplate(),
                                        WaitBoxTemplate(),       ProgressBoxTemplate(),   InfoDialogTemplate(),
                                        SetupLoggerTemplate(),   StartLoggerTemplate(),   PasswordDialogTemplate(),
                                        ServiceMemoryTemplate()};
    // The calibration templates are added whatever the edition, since the table is built without
    // looking at EditionMode.
    for (DialogTemplate& calibration : CalibrationDialogTemplates())
        dialogs.push_back(std::move(calibration));
    return dialogs;
}

const ResourceTable& ProgramResources()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The accelerator table "1" is the one AppMain loads.
    static const ResourceTable table{
        .dialogs = ProgramDialogs(),
        .images =
            {
                {"B1870", b1870_xpm},
                {"B1880", b1880_xpm},
                {"BMEMBEG", bmembeg_xpm},
                {"BMEMUP", bmemup_xpm},
                {"BMEMDN", bmemdn_xpm},
                {"BMEMEND", bmemend_xpm},
                {"BMEMUPD", bmemupd_xpm},
                {"BMEMUPDC", bmemupdc_xpm},
                {"UP_ARROW", up_arrow_xpm},
                {"DOWN_ARROW", down_arrow_xpm},
                {"ZKDLWICO", zkdlwico_xpm},
                {"ZKDLWICOMENU", zkdlwicomenu_xpm},
            },
        .accelerators = {{"1", {{FVIRTKEY, static_cast<WORD>(VK_F1), HelpCommand}}}},
    };
    return table;
}
