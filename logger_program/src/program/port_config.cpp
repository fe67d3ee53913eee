/*
 * Holds the port settings in PortSlots and two globals, and moves them between the configuration
 * file, the dialog and the cable search. ReadPortConfig lays down defaults and then overlays what
 * the file yields; WritePortConfig goes through the same list of integers, so both agree on the
 * order. The dialog procedure copies its controls into the settings on Save and only raises flags,
 * and RunPortConfigDialog writes the file once the dialog has ended. AutosearchCables rebuilds the
 * slots from the cables that answer, and after that places the USB adaptor.
 */
#include "port_config.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <locale>
#include <sstream>

#include "cable_link.h"
#include "cable_timing.h"
#include "dialog_support.h"
#include "language_catalogue.h"
#include "logger_reads.h"
#include "platform/files/replacement_file.h"
#include "platform/usb/adaptor_port.h"
#include "port_slots.h"
#include "port_status.h"
#include "sensor_files.h"
#include "side_files.h"

using namespace win;

int AutoConfigOnStart = 1;
int TransmitSpeed = 100;

namespace {

constexpr int AutoConfigBox = 115;
constexpr int SpeedEdit = 120;
// Per-slot ids are base plus slot number, so each base needs four free ids after it: 103-106,
// 107-110, 111-114, then 116-119, 121-124 and 125-128. The single controls 115 and 120 sit in the
// gaps.
constexpr int DeclaredBox = 103;     // + slot
constexpr int CheckCableBox = 107;   // + slot
constexpr int ChooseSensorBox = 111; // + slot
constexpr int SensorFileEdit = 116;  // + slot
constexpr int ComNumberEdit = 121;   // + slot
constexpr int LinkTypeList = 125;    // + slot
constexpr int SaveButton = 101;
constexpr int CancelButton = 102;

// Two globals plus four values for each of four slots: 2 + 4 * 4 = 18. ConfigIntegers fills an
// array of this size without checking, so another slot or field needs a larger count.
constexpr int ConfigIntegerCount = 18;
constexpr int LowestSpeed = 20;
constexpr int HighestSpeed = 100;
constexpr int HighestAdaptorCom = 256;

int dialogDone = 0;
// Tells Save from Cancel after the dialog has closed, since both end it through dialogDone.
int dialogSaved = 0;
int dialogBusy = 0;  // a file dialog of the sensor choice is open

// The values of the file's first line, in its order.
std::array<int*, ConfigIntegerCount> ConfigIntegers()
{
    // Pointers, so that reading and writing share one order. That order is the file format: the
    // two globals, a declared/check pair for each slot, then all link types, then all COM numbers.
    // Changing it makes existing files read into the wrong settings.
    std::array<int*, ConfigIntegerCount> values{};
    int i = 0;
    values[i++] = &AutoConfigOnStart;
    values[i++] = &TransmitSpeed;
    for (PortSlot& slot : PortSlots) {
        values[i++] = &slot.declared;
        values[i++] = &slot.checkCableOnStart;
    }
    for (PortSlot& slot : PortSlots)
        values[i++] = &slot.linkType;
    for (PortSlot& slot : PortSlots)
        values[i++] = &slot.comNumber;
    return values;
}

// Slot n gets COM n + 1. TransmitSpeed is not touched, so it keeps its initial 100 or the value
// set last when the file does not supply one.
void ApplyDefaults()
{
    AutoConfigOnStart = 1;
    for (int n = 0; n < PortSlotCount; ++n) {
        PortSlot& slot = PortSlots[n];
        slot.declared = 0;
        slot.checkCableOnStart = 0;
        slot.linkType = SerialCableLink;
        slot.comNumber = n + 1;
        slot.sensorFile = "sen1.sda";
    }
}

// The file is written with CR LF line ends; a line is taken without them.
bool ReadLine(std::istream& in, std::string& line)
{
    // Fails only when nothing is left to read: an empty line succeeds as an empty string, and a
    // last line without a line end still counts.
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// The numbers of the first line only: a short or damaged line never reaches into the sensor
// file lines below it. The first value that does not read ends the numbers.
void ReadConfigIntegers(const std::string& line)
{
    std::istringstream numbers(line);
    // The classic locale keeps digit grouping of the user's locale out of the numbers;
    // WritePortConfig does the same.
    numbers.imbue(std::locale::classic());
    for (int* value : ConfigIntegers()) {
        // Read into a temporary because a failed extraction stores 0 in its target. With "1 80 1
        // x" the first three values are taken and the fourth keeps its default.
        int read = 0;
        if (!(numbers >> read))
            return;
        *value = read;
    }
}

HWND MainControl(int id)
{
    return GetDlgItem(MainWindow, id);
}

void InitPortConfigDialog(HWND dialog)
{
    TranslateWindowTexts(dialog);
    dialogBusy = 0;
    CheckDlgButton(dialog, AutoConfigBox, AutoConfigOnStart != 0 ? BST_CHECKED : BST_UNCHECKED);
    for (int n = 0; n < PortSlotCount; ++n) {
        const PortSlot& slot = PortSlots[n];
        CheckDlgButton(dialog, DeclaredBox + n, slot.declared ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, CheckCableBox + n, slot.checkCableOnStart ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(dialog, SensorFileEdit + n, slot.sensorFile.c_str());
        SetDlgItemInt(dialog, ComNumberEdit + n, static_cast<UINT>(slot.comNumber), FALSE);
        SendDlgItemMessage(dialog, LinkTypeList + n, CB_RESETCONTENT, 0, 0);
        SendDlgItemMessage(dialog, LinkTypeList + n, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate("Com")));
        SendDlgItemMessage(dialog, LinkTypeList + n, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate("Usb-Com")));
        // Entry 0 is the serial cable, and every other link type selects entry 1. Save stores the
        // selected index as the link type, so the order of the two strings must agree with the
        // link type values.
        SendDlgItemMessage(dialog, LinkTypeList + n, CB_SETCURSEL, slot.linkType != SerialCableLink ? 1 : 0, 0);
    }
    SetDlgItemInt(dialog, SpeedEdit, static_cast<UINT>(TransmitSpeed), TRUE);
    SetFocus(dialog);
}

void ChooseSensorFor(HWND dialog, int n)
{
    // While the file choice is open, the dialog procedure swallows commands, so Save or Cancel
    // cannot end the dialog underneath it.
    dialogBusy = 1;
    // The box serves as a push button: its tick is removed at once and carries no setting.
    CheckDlgButton(dialog, ChooseSensorBox + n, BST_UNCHECKED);
    ChooseSensorFile(dialog, PortSlots[n]);
    dialogBusy = 0;
    // Save does not read this field. The slot itself holds the file name, and the field is
    // refreshed from it.
    SetDlgItemText(dialog, SensorFileEdit + n, PortSlots[n].sensorFile.c_str());
}

void SavePortConfigDialog(HWND dialog)
{
    for (int n = 0; n < PortSlotCount; ++n) {
        PortSlot& slot = PortSlots[n];
        slot.declared = IsDlgButtonChecked(dialog, DeclaredBox + n) == BST_CHECKED;
        slot.checkCableOnStart = IsDlgButtonChecked(dialog, CheckCableBox + n) == BST_CHECKED;
        // No success flag is asked for, so an empty or non-numeric field gives 0.
        slot.comNumber = static_cast<int>(GetDlgItemInt(dialog, ComNumberEdit + n, nullptr, FALSE));
        slot.linkType = static_cast<int>(SendDlgItemMessage(dialog, LinkTypeList + n, CB_GETCURSEL, 0, 0));
    }
    AutoConfigOnStart = IsDlgButtonChecked(dialog, AutoConfigBox) == BST_CHECKED;
    const int speed = static_cast<int>(GetDlgItemInt(dialog, SpeedEdit, nullptr, TRUE));
    // Entries outside the range are pulled in without a message: 150 becomes 100, 5 becomes 20,
    // and an empty field reads as 0 and also becomes 20.
    TransmitSpeed = std::clamp(speed, LowestSpeed, HighestSpeed);
    SetTransmitSpeed(TransmitSpeed);
    dialogSaved = 1;
    dialogDone = 1;
}

// The adaptor's COM number from its port name: "COM" and 1 to 256, nothing after; 0 when the
// name is not usable. The name had to fit the 7 bytes the lookup has room for.
int AdaptorComNumber(const std::string& portName)
{
    // The room includes the terminating zero, which leaves six characters, just enough for
    // "COM256". The lower limit guarantees at least one character after the first three, so the
    // pointer arithmetic below stays inside the name.
    constexpr std::size_t NameRoom = 7;
    if (portName.size() + 1 > NameRoom || portName.size() <= 3)
        return 0;
    const char* first = portName.data() + 3;
    const char* last = portName.data() + portName.size();
    int number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    // The number must use up the whole rest of the name: "COM12" gives 12, while "COM12x", "COM0"
    // and "COM257" give 0.
    if (error != std::errc() || end != last || number < 1 || number > HighestAdaptorCom)
        return 0;
    return number;
}

void DeclareAdaptorSlot(const std::string& sysfsRoot)
{
    const int number = AdaptorComNumber(platform::FindAdaptorPort(sysfsRoot));
    if (number == 0)
        return;
    // A slot already on this COM number is taken first, even if declared, so that two slots do not
    // end up on one port. Adaptor COM3 thus goes to the slot set to 3; COM7, matching none, goes
    // to the first undeclared slot. With all slots declared and no match, nothing changes.
    for (int n = 0; n < PortSlotCount; ++n) {
        if (PortSlots[n].comNumber == number) {
            DeclareUsbPort(n, number);
            return;
        }
    }
    for (int n = 0; n < PortSlotCount; ++n) {
        if (PortSlots[n].declared == 0) {
            DeclareUsbPort(n, number);
            return;
        }
    }
}

}  // namespace

void ReadPortConfig()
{
    // Defaults come first, so each early return below leaves a complete configuration.
    ApplyDefaults();
    std::ifstream file(SideFilePath(SideFilePortConfiguration), std::ios::binary);
    if (!file.is_open())
        return;
    std::string line;
    if (!ReadLine(file, line))
        return;
    ReadConfigIntegers(line);
    // One line per slot, in slot order. Slots whose line is missing keep the default sensor file.
    for (PortSlot& slot : PortSlots) {
        if (!ReadLine(file, line))
            return;
        slot.sensorFile = line;
    }
}

void WritePortConfig()
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // Empty before the first number only, so the line has no blank at either end. The defaults
    // give "1 100" at a speed of 100, eight zeros, four serial link types and "1 2 3 4".
    const char* separator = "";
    for (const int* value : ConfigIntegers()) {
        text << separator << *value;
        separator = " ";
    }
    text << "\r\n";
    for (const PortSlot& slot : PortSlots)
        text << slot.sensorFile << "\r\n";

    // Written beside the file and moved over it, so that a failed write keeps the old settings.
    const std::string path = SideFilePathCreate(SideFilePortConfiguration);
    if (platform::ReplaceFile(path, text.str()))
        return;
    // Not made, or not written whole (a full disk): the values stay in memory only.
    MessageBox(MainWindow, path.c_str(), Translate("Can not open file"), MB_OK);
}

INT_PTR PortConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        InitPortConfigDialog(dialog);
        return TRUE;
    case WM_COMMAND: {
        if (dialogBusy)
            return TRUE;
        const int id = LOWORD(wParam);
        // Ids 111 to 114 become slots 0 to 3.
        if (id >= ChooseSensorBox && id < ChooseSensorBox + PortSlotCount)
            ChooseSensorFor(dialog, id - ChooseSensorBox);
        else if (id == SaveButton)
            SavePortConfigDialog(dialog);
        else if (id == IDCANCEL || id == CancelButton)
            dialogDone = 1;
        return TRUE;
    }
    // A dialog that goes away by another route must also raise the flag RunModalDialog was given.
    case WM_DESTROY:
    case WM_QUIT:
        dialogDone = 1;
        return TRUE;
    default:
        return FALSE;
    }
}

void RunPortConfigDialog()
{
    // The flag outlives a run of the dialog; without this reset, Cancel after an earlier Save
    // would write the file again.
    dialogSaved = 0;
    dialogBusy = 0;
    RunModalDialog(ProgramInstance, "PORTCFG", MainWindow, PortConfigDlgProc, &dialogDone);
    if (dialogSaved)
        WritePortConfig();
}

DialogTemplate PortConfigTemplate()
{
    DialogTemplate dialog;
    dialog.name = "PORTCFG";
    dialog.caption = "Ports Configuration";
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    dialog.x = 20;
    dialog.y = 20;
    dialog.cx = 346;
    dialog.cy = 151;
    dialog.font = "Tahoma";
    dialog.controls = {
        {ControlKind::CheckBox, AutoConfigBox, "AutoConfiguration on Start", 10, 8, 120, 10, WS_VISIBLE | WS_TABSTOP},
        {ControlKind::Static, 0, "Transmit speed %", 160, 9, 70, 8},
        {ControlKind::Edit, SpeedEdit, "100", 232, 7, 30, 12, WS_VISIBLE | WS_TABSTOP | WS_BORDER},
        {ControlKind::Static, 0, "Ports Declaration", 10, 36, 130, 8},
        {ControlKind::Static, 0, " Check  Cable on Start", 160, 36, 80, 8},
        {ControlKind::Static, 0, "Set External Sensor", 250, 36, 90, 8},
    };
    // One hand-placed row per slot. A further slot without its own value here would get y = 0.
    const int rows[PortSlotCount] = {53, 73, 92, 111};
    for (int n = 0; n < PortSlotCount; ++n) {
        const int y = rows[n];
        const std::string port = "Port " + std::to_string(n + 1);
        dialog.controls.insert(
            dialog.controls.end(),
            {
                {ControlKind::CheckBox, DeclaredBox + n, port, 10, y, 40, 10, WS_VISIBLE | WS_TABSTOP | BS_LEFTTEXT},
                {ControlKind::DropDownList, LinkTypeList + n, "", 56, y - 1, 56, 40, WS_VISIBLE | WS_TABSTOP},
                {ControlKind::Edit, ComNumberEdit + n, "", 116, y - 1, 26, 12, WS_VISIBLE | WS_TABSTOP | WS_BORDER},
                {ControlKind::CheckBox, CheckCableBox + n, "", 190, y, 10, 10, WS_VISIBLE | WS_TABSTOP},
                {ControlKind::CheckBox, ChooseSensorBox + n, "", 250, y, 10, 10, WS_VISIBLE | WS_TABSTOP},
                {ControlKind::Edit, SensorFileEdit + n, "", 264, y - 1, 76, 12, WS_VISIBLE | WS_BORDER | ES_READONLY},
            });
    }
    dialog.controls.insert(dialog.controls.end(),
                           {
                               {ControlKind::Button, SaveButton, "Save", 110, 130, 50, 14, WS_VISIBLE | WS_TABSTOP},
                               {ControlKind::Button, CancelButton, "Cancel", 186, 130, 50, 14, WS_VISIBLE | WS_TABSTOP},
                           });
    return dialog;
}

void ShowPortLabels()
{
    for (int n = 0; n < PortSlotCount; ++n)
        SetDlgItemText(MainWindow, PortLabelId + n, PortDisplayName(PortSlots[n]).c_str());
}

void AutosearchCables(const std::string& sysfsRoot)
{
    // Paired with the ShowWaitBox(1, nullptr) at the end; a return added in between would miss
    // that second call.
    ShowWaitBox(0, Translate("Autosearching for cables"));
    for (int n = 0; n < PortSlotCount; ++n) {
        ShowWindow(MainControl(PortIconId + n), SW_HIDE);
        // Showing and hiding the place erases the picture drawn over it.
        ShowWindow(MainControl(PicturePlaceId + n), SW_SHOW);
        ShowWindow(MainControl(PicturePlaceId + n), SW_HIDE);
    }
    for (PortSlot& slot : PortSlots) {
        // Closed before the reset, because assigning a fresh PortSlot discards what the slot knew
        // of its port, along with its sensor file.
        CloseCablePort(slot);
        slot = PortSlot{};
    }
    for (int n = 0; n < PortSlotCount; ++n) {
        PortSlot& slot = PortSlots[n];
        // Slot n is tried on the COM number the configuration gives it by default.
        slot.comNumber = n + 1;
        // A slot that answers is declared and its port is not closed here; the others are closed
        // again.
        if (DetectLink(slot) == 1)
            slot.declared = 1;
        else
            CloseCablePort(slot);
        // Made the opposite of declared, so that the two differ at this point whatever the test
        // found.
        slot.shownDeclared = 1 - slot.declared;
    }
    for (int n = 0; n < PortSlotCount; ++n)
        if (PortSlots[n].declared)
            ShowWindow(MainControl(PortIconId + n), SW_SHOW);
    // Runs after the serial tests, as it chooses by the COM numbers and declared marks they leave.
    DeclareAdaptorSlot(sysfsRoot);
    AutosearchCountdown = 4;
    // Changed in memory only; the file keeps its old value until the next WritePortConfig.
    AutoConfigOnStart = 0;
    ShowWaitBox(1, nullptr);
}

// Overwrites a serial declaration without closing its port or writing the file. The slot number is
// not checked and must be 0 to 3.
void DeclareUsbPort(int slot, int comNumber)
{
    PortSlots[slot].declared = 1;
    PortSlots[slot].linkType = UsbAdaptorLink;
    PortSlots[slot].comNumber = comNumber;
    ShowWindow(MainControl(PortIconId + slot), SW_SHOW);
}
