/*
 * Runs the dialogs that calibrate a logger's humidity constants, its scale ends and its display
 * units. A runner stores the slot, clears a done flag and opens a template by name; the dialog
 * procedure posts itself a first read and then turns button clicks into commands. Reads fill the
 * shared CalibrationBlock. A set command reads the logger again, changes bytes in that block,
 * writes them and reads once more to show what the logger now holds. Analog and temperature
 * loggers share one procedure and one set of commands, told apart by a UnitsRule, while humidity
 * has its own.
 */
#include "calibration_dialogs.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "dialog_support.h"
#include "language_catalogue.h"
#include "logger_reads.h"
#include "logger_writes.h"
#include "reading_conversions.h"
#include "text_format.h"

using namespace win;

// Holds the bytes of the last read and is also the source of the writes. A command has to refill
// it before editing, or bytes of a logger connected earlier could go out with the change.
std::array<std::uint8_t, LoggerHeaderWithAlarmsSize> CalibrationBlock{};

namespace {

// Controls every calibration dialog has.
enum : int {
    ExitButton = 102,
    LoggerIdText = 201,
};
// The humidity dialog.
enum : int {
    CalculateButton = 101,
    HighTemperatureField = 103,
    SetDefaultsButton = 104,
    LowTemperatureField = 105,
    MeasuredLowField = 106,
    MeasuredHighField = 107,
    RealLowField = 108,
    RealHighField = 109,
    LowConstantField = 110,
    HighConstantField = 111,
    SetButton = 112,
    HumidityReadingText = 113,
    HumidityReadButton = 114,
};
// The scaling and temperature dialogs.
enum : int {
    ScaleReadButton = 101,
    DefaultButton = 103,
    NewValue1Field = 105,
    OldValue1Field = 113,
    NewValue2Field = 114,
    OldValue2Field = 115,
    ScaleReadingText = 202,
    SetValuesButton = 301,
    SetUnitsButton = 302,
};
// Unit controls of the 'A'/'V' units dialog.
enum : int {
    NoneRadio = 123,
    VoltRadio = 124,
    MilliampRadio = 125,
    TwoBox = 126,
    PercentBox = 127,
};

// Fifth byte of the scale: two bytes for the low end, two for the high end, then this one. Bits 0
// and 1 hold signs, the bits above them units.
constexpr int ScaleByte = HeaderOffset::ScaleConstants + 4;  // flags and units
// Bit 0 marks a negative low end and bit 1 a negative high end, as the stored ends are magnitudes.
constexpr std::uint8_t NegativeEnds = 0x03;
// The raw readings at which the scale takes its low and its high end value, 1820 steps apart.
constexpr int LowRaw = 114;
constexpr int HighRaw = 1934;
constexpr float RawSpan = HighRaw - LowRaw;
constexpr float MaxScaleEnd = 32767;  // stored as 0x7F 0xFF, the largest two bytes can hold
constexpr float DefaultLowConstant = 0.16f;
constexpr float DefaultHighConstant = 0.78f;
constexpr float HumidityConstantScale = 10000;

// The temperature dialogs' unit radio buttons by the code they keep in bits 2-5.
struct UnitRadio {
    std::uint8_t code;
    int control;
};
constexpr UnitRadio TemperatureUnits[] = {{0, 108}, {1, 109}, {2, 110}};

// The caller's slot, not owned here. Reads and writes go through it, so a runner must have set it
// before any of them is called.
PortSlot* calibrationSlot = nullptr;
// The procedures end a dialog by setting its flag to 1; the runners reset it to 0, as it is still
// 1 from the last dialog.
int humidityDone = 0;
int scaleDone = 0;
// The humidity dialog's constants being edited, and whether it has any.
bool humidityValuesPresent = false;
// Kept as numbers apart from the fields, so Set writes the last read, calculated or default values
// and not text typed into the constant fields since.
float humidityLow = 0;
float humidityHigh = 0;

// The field's number in the scanf form; a field that holds none gets the bell and the focus.
bool ScanField(HWND dialog, int id, const char* format, float& value)
{
    // Text after the number is accepted, which Calculate relies on: its own output "0.1600 ~" in a
    // constant field reads back as 0.16. An empty field gives no match and is refused.
    if (std::sscanf(DialogItemText(dialog, id).c_str(), format, &value) == 1)
        return true;
    RefuseDialogItem(dialog, id);
    return false;
}

void ShowError(HWND owner, const char* text, const char* caption = "Error")
{
    // Both strings are translated here, so callers pass the untranslated text.
    MessageBox(owner, Translate(text), Translate(caption), MB_OK);
}

void ShowBusy(HWND dialog)
{
    DrawPictureInControl(dialog, PictureControl, BusyPicture, 0);
}

// Showing the picture's place repaints it, which takes the busy picture away.
void HideBusy(HWND dialog)
{
    const HWND place = GetDlgItem(dialog, PictureControl);
    // The place is hidden at rest, and showing it first is what forces the repaint.
    ShowWindow(place, SW_SHOW);
    ShowWindow(place, SW_HIDE);
}

void SetCheck(HWND dialog, int id, bool checked)
{
    CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

int Word(int offset)
{
    // High byte first, unlike the logger id below: bytes 0x06, 0x40 give 0x0640 = 1600.
    return CalibrationBlock[static_cast<std::size_t>(offset)] << 8 | CalibrationBlock[static_cast<std::size_t>(offset) + 1];
}

// ---- the family reads ---------------------------------------------------------------------

struct FamilyTest {
    // Both versions belong to the accepted range.
    std::uint8_t lowVersion, highVersion;
    const char* versionText;
    bool (*letterFits)(char letter);
    int readingText;
};

constexpr FamilyTest HumidityTest{28, 30, "This logger cannot be calibrated. (wrong logger version)",
                                  [](char c) { return c == 'C'; }, HumidityReadingText};
constexpr FamilyTest AnalogTest{50, 59, "Wrong logger version", [](char c) { return c == 'A' || c == 'V'; },
                                ScaleReadingText};
constexpr FamilyTest TemperatureTest{50, 59, "Wrong logger version", [](char c) { return c == 'P'; },
                                     ScaleReadingText};

// Reads the block and shows the logger id; true when the logger belongs to the family.
bool ReadFamilyBlock(HWND dialog, bool quiet, const FamilyTest& test)
{
    // Cleared before the read, so that a failure does not leave the id and reading of the logger
    // before on show.
    SetDialogItemText(dialog, LoggerIdText, "");
    SetDialogItemText(dialog, test.readingText, "");
    if (ReadLoggerInfoBlock(dialog, quiet) != 0) {
        SetDialogItemText(dialog, LoggerIdText, Translate("Reading error"));
        return false;
    }
    const auto& b = CalibrationBlock;
    const char letter = static_cast<char>(b[HeaderOffset::TypeLetter]);
    // The number is stored low byte first: letter P, bytes 0x39, 0x30 and sensor 2 give "P12345-2
    // ". The id is shown before the tests, so a refused logger can still be identified.
    SetDialogItemText(dialog, LoggerIdText,
            FormatText("%c%05d-%d ", letter, b[0] | b[1] << 8, b[HeaderOffset::SensorNumber]));
    const std::uint8_t version = b[HeaderOffset::FirmwareVersion];
    if (version < test.lowVersion || version > test.highVersion) {
        ShowError(MainWindow, test.versionText);
        return false;
    }
    if (!test.letterFits(letter)) {
        ShowError(MainWindow, "Wrong logger type");
        return false;
    }
    return true;
}

void ShowHumidityConstants(HWND dialog, const char* format)
{
    // The format tells the origin: calculated and default constants carry a tilde, those read from
    // the logger do not.
    SetDialogItemText(dialog, LowConstantField, FormatText(format, humidityLow));
    SetDialogItemText(dialog, HighConstantField, FormatText(format, humidityHigh));
}

// How a scaling family keeps its display units in the scale byte.
struct UnitsRule {
    FamilyTest test;
    std::uint8_t kept;                     // the bits of the scale byte the units leave alone
    void (*show)(HWND, std::uint8_t);      // sets the unit controls from a scale byte
    std::uint8_t (*fromControls)(HWND);    // the unit bits the controls choose
};

void ShowAnalogUnits(HWND dialog, std::uint8_t scale)
{
    // A scale byte of 0x4C sets the percent box, leaves the 2 box clear and has unit (0x4C >> 2) &
    // 7 = 3, the mA button. Units other than 3 and 4 are shown as None.
    SetCheck(dialog, PercentBox, scale & 0x40);
    SetCheck(dialog, TwoBox, scale & 0x20);
    const int unit = (scale >> 2) & 0x07;
    SetCheck(dialog, MilliampRadio, unit == 3);
    SetCheck(dialog, VoltRadio, unit == 4);
    SetCheck(dialog, NoneRadio, unit != 3 && unit != 4);
}

std::uint8_t AnalogUnitsChosen(HWND dialog)
{
    // The reverse of ShowAnalogUnits: unit 3 shifted by two bits is 0x0C, unit 4 is 0x10.
    std::uint8_t units = Checked(dialog, MilliampRadio) ? 0x0C : Checked(dialog, VoltRadio) ? 0x10 : 0;
    if (Checked(dialog, PercentBox))
        units |= 0x40;
    if (Checked(dialog, TwoBox))
        units |= 0x20;
    return units;
}

void ShowTemperatureUnits(HWND dialog, std::uint8_t scale)
{
    // Four bits of code, so 0x08 means code 2. A code outside the table falls back to the first
    // button, and one button is set in any case.
    const int code = (scale >> 2) & 0x0F;
    bool found = false;
    for (const UnitRadio& radio : TemperatureUnits) {
        SetCheck(dialog, radio.control, radio.code == code);
        found = found || radio.code == code;
    }
    if (!found)
        SetCheck(dialog, TemperatureUnits[0].control, true);
}

std::uint8_t TemperatureUnitsChosen(HWND dialog)
{
    // Stops before index 0, since the first unit has code 0 and is also the answer when no button
    // is checked.
    for (int i = static_cast<int>(std::size(TemperatureUnits)) - 1; i > 0; --i)
        if (Checked(dialog, TemperatureUnits[i].control))
            return static_cast<std::uint8_t>(TemperatureUnits[i].code << 2);
    return 0;
}

// The kept mask has to be the complement of the bits fromControls can return. Analog units use
// bits 2 to 6, which leaves 0x83; temperature units use bits 2 to 5, which leaves 0xC3.
constexpr UnitsRule AnalogRule{AnalogTest, 0x83, ShowAnalogUnits, AnalogUnitsChosen};
constexpr UnitsRule TemperatureRule{TemperatureTest, 0xC3, ShowTemperatureUnits, TemperatureUnitsChosen};

int ReadScaleFamily(HWND dialog, bool quiet, const UnitsRule& rule)
{
    if (!ReadFamilyBlock(dialog, quiet, rule.test))
        return 0;
    // A quiet read serves a write that follows: it fills the block but leaves the reading empty
    // and the unit controls as the user set them.
    if (quiet)
        return 1;
    // Eleven bits: the low three of byte 7 above byte 6. Bytes 0x13 and 0x20 give 3 << 8 | 0x20 =
    // 800.
    const int raw = (CalibrationBlock[7] & 0x07) << 8 | CalibrationBlock[6];
    SetDialogItemText(dialog, ScaleReadingText, FormatText("%0.2f", RawToValue(CalibrationBlock, raw)));
    rule.show(dialog, CalibrationBlock[ScaleByte]);
    return 1;
}

// ---- the humidity dialog ----------------------------------------------------------------

void CalculateCommand(HWND dialog)
{
    HumidityCalibrationPoints p{};
    const struct {
        int id;
        float* value;
    } fields[] = {
        {LowConstantField, &p.lowConstant},   {HighConstantField, &p.highConstant},
        {LowTemperatureField, &p.lowTemperature}, {HighTemperatureField, &p.highTemperature},
        {MeasuredLowField, &p.measuredLow},    {MeasuredHighField, &p.measuredHigh},
        {RealLowField, &p.realLow},            {RealHighField, &p.realHigh},
    };
    // Stops at the first field without a number. The points are gathered in p, so until all eight
    // are read the constants being edited stay unchanged.
    for (const auto& field : fields)
        if (!ScanField(dialog, field.id, "%f", *field.value))
            return;
    const HumidityConstants result = CalculateHumidityConstants(p);
    humidityLow = result.low;
    humidityHigh = result.high;
    humidityValuesPresent = true;
    ShowHumidityConstants(dialog, "%.04f ~");
}

void SetDefaultsCommand(HWND dialog)
{
    // Changes only the values on show; the logger gets them when Set is pressed.
    humidityLow = DefaultLowConstant;
    humidityHigh = DefaultHighConstant;
    humidityValuesPresent = true;
    ShowHumidityConstants(dialog, "%.04f ~");
}

// The constant in ten-thousandths, rounded; false when it has no 16-bit form.
bool ConstantWord(float constant, int& word)
{
    // 0.16 gives 1600.5 and so 1600; 6.5535 gives the largest word, 65535.
    const float scaled = constant * HumidityConstantScale + 0.5f;
    // Written as a negated range test so that a NaN, for which every comparison is false, is
    // refused as well.
    if (!(scaled >= 0 && scaled < 65536))
        return false;
    word = static_cast<int>(scaled);
    return true;
}

void PutWord(int offset, int word)
{
    CalibrationBlock[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(word >> 8);
    CalibrationBlock[static_cast<std::size_t>(offset) + 1] = static_cast<std::uint8_t>(word);
}

std::span<const std::uint8_t> BlockBytes(int offset, int length)
{
    // A view into CalibrationBlock, not a copy: it shows later changes, and offset + length must
    // stay within the block.
    return std::span<const std::uint8_t>(CalibrationBlock).subspan(static_cast<std::size_t>(offset),
                                                                   static_cast<std::size_t>(length));
}

void SetHumidityCommand(HWND dialog)
{
    if (!humidityValuesPresent) {
        ShowError(dialog, "No values to set");
        return;
    }
    // A calculation from unusable measurements gives constants the logger cannot hold.
    int low = 0, high = 0;
    if (!ConstantWord(humidityLow, low) || !ConstantWord(humidityHigh, high)) {
        ShowError(MainWindow, "Value out of range");
        return;
    }
    // The words are converted before this point, so values out of range are refused without any
    // transfer.
    ShowBusy(dialog);
    // Must come before the PutWord calls, because it refills the block. Being quiet, it leaves
    // humidityLow and humidityHigh alone, though it empties their fields.
    if (!ReadHumidityLogger(dialog, true)) {
        HideBusy(dialog);
        return;
    }
    PutWord(HeaderOffset::ScaleConstants, low);
    PutWord(HeaderOffset::ScaleConstants + 2, high);
    int written = 0;
    // Five bytes: the two new words and the scale byte just read, which goes back unchanged.
    if (WriteMemoryControl(*calibrationSlot, HeaderOffset::ScaleConstants, written,
                           BlockBytes(HeaderOffset::ScaleConstants, 5), -1) != 0) {
        // This read shows the constants the logger really holds and also takes the busy picture
        // away.
        ReadHumidityLogger(dialog, false);
        ShowError(MainWindow, "Writing memory error");
        return;
    }
    constexpr std::uint8_t ProtectedConstants = 4;
    // The same four constant bytes go to protected memory as well, but only after the ordinary
    // write has succeeded.
    if (WriteProtected(*calibrationSlot, ProtectedConstants, BlockBytes(HeaderOffset::ScaleConstants, 4)) != 0)
        ShowError(MainWindow, "Writing protected memory error");
    ReadHumidityLogger(dialog, false);
}

// ---- the scaling and temperature dialogs ------------------------------------------------

// Writes block bytes from offset with the calibration command, then shows what the logger holds.
void WriteScaleBytes(HWND dialog, const UnitsRule& rule, int offset, int length)
{
    int written = 0;
    const int rc = WriteMemoryControl(*calibrationSlot, offset, written, BlockBytes(offset, length),
                                      CommandCalibrationChanged);
    // Read back even after a failed write, so the dialog shows the logger's state before the error
    // box appears. Not being quiet, the read also removes the busy picture left by QuietRead.
    ReadScaleFamily(dialog, false, rule);
    if (rc != 0)
        ShowError(MainWindow, "Writing memory error");
}

bool QuietRead(HWND dialog, const UnitsRule& rule)
{
    // After success the busy picture stays up, so the caller has to end with WriteScaleBytes or
    // HideBusy.
    ShowBusy(dialog);
    if (ReadScaleFamily(dialog, true, rule))
        return true;
    HideBusy(dialog);
    return false;
}

void SetNewValuesCommand(HWND dialog, const UnitsRule& rule)
{
    float new1 = 0, old1 = 0, new2 = 0, old2 = 0;
    if (!ScanField(dialog, NewValue1Field, "%g", new1) || !ScanField(dialog, OldValue1Field, "%g", old1) ||
        !ScanField(dialog, NewValue2Field, "%g", new2) || !ScanField(dialog, OldValue2Field, "%g", old2))
        return;
    // Equal old values would give the same raw reading twice and so a division by zero below.
    // Equal new values would make a scale with both ends the same.
    if (old1 == old2) {
        RefuseDialogItem(dialog, OldValue2Field);
        return;
    }
    if (new1 == new2) {
        ShowError(MainWindow, "Values too close");
        SetFocus(GetDlgItem(dialog, NewValue2Field));
        return;
    }
    if (!QuietRead(dialog, rule))
        return;

    // Taken before the sign bits are cleared, because RawToValue gets the whole block and the
    // signs belong to the present scale.
    const float low = RawToValue(CalibrationBlock, LowRaw);
    const float high = RawToValue(CalibrationBlock, HighRaw);
    std::uint8_t& scale = CalibrationBlock[ScaleByte];
    scale &= static_cast<std::uint8_t>(~NegativeEnds);
    // The old values' raw readings; the half is part of the logger's scale, not a rounding.
    float r1 = LowRaw, r2 = HighRaw;
    // With a scale from 0 to 182, ten raw steps make one unit: old values 0 and 100 give r1 =
    // 114.5 and r2 = 1114.5. If both ends are equal the old values cannot be placed, and r1 and r2
    // stay at the scale's ends, so new1 and new2 become the new ends themselves.
    if (low != high) {
        r1 = (old1 - low) * RawSpan / (high - low) + 114.5f;
        r2 = (old2 - low) * RawSpan / (high - low) + 114.5f;
    }
    const float d = r2 - r1;
    // The line through (r1, new1) and (r2, new2), taken at both ends of the scale. Changing 0 to 1
    // and 100 to 101 in that example gives -0.5 * 100 / 1000 + 1 = 0.95 for the low end and 1819.5
    // * 100 / 1000 + 1 = 182.95 for the high end.
    float newLow = (LowRaw - r1) * (new2 - new1) / d + new1;
    float newHigh = (HighRaw - r1) * (new2 - new1) / d + new1;
    // Old values less than one raw step apart cannot fix a line. The negated test refuses a NaN
    // too, and the ends computed above are then not used.
    if (!(std::fabs(d) >= 1)) {
        ShowError(MainWindow, "Values too close");
        HideBusy(dialog);
        return;
    }
    // EncodeScaleEnd takes magnitudes only, so the sign moves into the scale byte: -40 is stored
    // as 40 with bit 0 set.
    if (newLow < 0) {
        newLow = -newLow;
        scale |= 0x01;
    }
    if (newHigh < 0) {
        newHigh = -newHigh;
        scale |= 0x02;
    }
    // The low end stays below the largest end: the logger takes 32767 only as its high end.
    if (!(newLow < MaxScaleEnd && newHigh <= MaxScaleEnd)) {
        ShowError(MainWindow, "Value out of range");
        HideBusy(dialog);
        return;
    }
    // The scale byte changed through the reference above goes out as the fifth byte of the same
    // write, so ends and signs reach the logger together.
    const auto lowBytes = EncodeScaleEnd(newLow);
    const auto highBytes = EncodeScaleEnd(newHigh);
    CalibrationBlock[32] = lowBytes[0];
    CalibrationBlock[33] = lowBytes[1];
    CalibrationBlock[34] = highBytes[0];
    CalibrationBlock[35] = highBytes[1];
    WriteScaleBytes(dialog, rule, HeaderOffset::ScaleConstants, 5);
}

void SetDefaultCommand(HWND dialog, const UnitsRule& rule)
{
    if (MessageBox(dialog, Translate("Set Logger to Default?"), Translate("Set to Default"), MB_YESNO) != IDYES)
        return;
    if (!QuietRead(dialog, rule))
        return;
    // Only the signs and the four end bytes become zero; the unit bits stay as read and are
    // written back with them.
    CalibrationBlock[ScaleByte] &= static_cast<std::uint8_t>(~NegativeEnds);
    for (int i = 0; i < 4; ++i)
        CalibrationBlock[static_cast<std::size_t>(HeaderOffset::ScaleConstants + i)] = 0;
    WriteScaleBytes(dialog, rule, HeaderOffset::ScaleConstants, 5);
}

void SetUnitsCommand(HWND dialog, const UnitsRule& rule)
{
    // The choice is taken from the controls before the logger is read, and the read bits it does
    // not cover are kept. Changing a temperature scale byte of 0x05 to F gives (0x05 & 0xC3) |
    // 0x08 = 0x09, so the negative low end survives.
    const std::uint8_t units = rule.fromControls(dialog);
    if (!QuietRead(dialog, rule))
        return;
    rule.show(dialog, units);
    CalibrationBlock[ScaleByte] = static_cast<std::uint8_t>((CalibrationBlock[ScaleByte] & rule.kept) | units);
    WriteScaleBytes(dialog, rule, ScaleByte, 1);
}

INT_PTR ScaleDlgProc(const UnitsRule& rule, HWND dialog, UINT message, WPARAM wParam)
{
    if (message == WM_INITDIALOG) {
        TranslateWindowTexts(dialog);
        SetFocus(dialog);
        // Posted, not called, so the read starts only after initialisation has returned. The high
        // word of ScaleReadButton is 0, which is BN_CLICKED, so it passes as a click.
        PostMessage(dialog, WM_COMMAND, ScaleReadButton, 0);
        // FALSE tells the dialog manager to leave the focus where SetFocus put it.
        return FALSE;
    }
    if (message == WM_DESTROY || message == WM_QUIT) {
        scaleDone = 1;
        return TRUE;
    }
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case ScaleReadButton:
        ReadScaleFamily(dialog, false, rule);
        return TRUE;
    case SetValuesButton:
        SetNewValuesCommand(dialog, rule);
        return TRUE;
    case DefaultButton:
        SetDefaultCommand(dialog, rule);
        return TRUE;
    case SetUnitsButton:
        SetUnitsCommand(dialog, rule);
        return TRUE;
    case ExitButton:
    case IDCANCEL:
        scaleDone = 1;
        return TRUE;
    default:
        return FALSE;
    }
}

void RunScaleDialog(HWND parent, PortSlot& slot, const char* templateName, DLGPROC procedure)
{
    scaleDone = 0;
    calibrationSlot = &slot;
    RunModalDialog(ProgramInstance, templateName, parent, procedure, &scaleDone);
}

// ---- templates ---------------------------------------------------------------------------

constexpr DWORD Tab = WS_VISIBLE | WS_TABSTOP;
// WS_GROUP starts a new group, which ends a run of radio buttons before this control.
constexpr DWORD TabGroup = WS_VISIBLE | WS_TABSTOP | WS_GROUP;

ControlTemplate Label(const char* text, int x, int y, int cx, int id = -1)
{
    // The id -1 is for texts the code does not address; the id and reading labels pass their own.
    return {ControlKind::Static, id, text, x, y, cx, 8};
}

ControlTemplate Field(int id, int x, int y, int cx = 40)
{
    return {ControlKind::Edit, id, "", x, y, cx, 12, TabGroup};
}

ControlTemplate Button(int id, const char* text, int x, int y, int cx = 60)
{
    return {ControlKind::Button, id, text, x, y, cx, 14, TabGroup};
}

ControlTemplate BusyPlace(int x, int y)
{
    // The style is 0, without WS_VISIBLE, so the place starts hidden, the state HideBusy returns
    // it to.
    return {ControlKind::Picture, PictureControl, "", x, y, 38, 41, 0};
}

DialogTemplate Shell(const char* name, const char* caption, int cx, int cy)
{
    DialogTemplate dialog;
    // The name has to be the one the runner passes to RunModalDialog.
    dialog.name = name;
    dialog.caption = caption;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    dialog.cx = cx;
    dialog.cy = cy;
    return dialog;
}

// The read button, the logger id and the reading, at the top of the scaling dialogs.
void AddLoggerRow(DialogTemplate& dialog)
{
    auto& c = dialog.controls;
    c.push_back(Button(ScaleReadButton, "Read Logger", 6, 6));
    c.push_back(Label("", 72, 9, 70, LoggerIdText));
    c.push_back(Label("", 146, 9, 60, ScaleReadingText));
    c.push_back(BusyPlace(212, 4));
}

DialogTemplate ScaleValuesTemplate(const char* name, const char* caption, const char* note, const char* defaultText)
{
    DialogTemplate dialog = Shell(name, caption, 256, 132);
    AddLoggerRow(dialog);
    auto& c = dialog.controls;
    // A null note or defaultText leaves that control out, as in the dialog that calibrates from
    // measurements, which has no default button.
    if (note)
        c.push_back(Label(note, 6, 28, 200));
    c.push_back(Label("Change value 1 from", 6, 48, 80));
    c.push_back(Field(OldValue1Field, 88, 46));
    c.push_back(Label("to", 134, 48, 12));
    c.push_back(Field(NewValue1Field, 150, 46));
    c.push_back(Label("Change value 2 from", 6, 66, 80));
    c.push_back(Field(OldValue2Field, 88, 64));
    c.push_back(Label("to", 134, 66, 12));
    c.push_back(Field(NewValue2Field, 150, 64));
    c.push_back(Button(SetValuesButton, "Set new values", 6, 110));
    if (defaultText)
        c.push_back(Button(DefaultButton, defaultText, 72, 110, 70));
    c.push_back(Button(ExitButton, "Exit", 190, 110));
    return dialog;
}

DialogTemplate UnitsTemplate(const char* name, const UnitRadio* radios, const char* const* texts, int count,
                             bool analogBoxes)
{
    DialogTemplate dialog = Shell(name, "Z-KEL Calib  - Set Units", 256, 110);
    AddLoggerRow(dialog);
    auto& c = dialog.controls;
    c.push_back({ControlKind::GroupBox, -1, "Units", 6, 30, 120, 54});
    // texts runs parallel to radios and needs count entries. Only the first button opens a group,
    // so the buttons belong together for the arrow keys and for automatic unchecking.
    for (int i = 0; i < count; ++i)
        c.push_back({ControlKind::RadioButton, radios[i].control, texts[i], 12, 40 + 13 * i, 60, 10,
                     i == 0 ? TabGroup : Tab});
    if (analogBoxes) {
        c.push_back({ControlKind::CheckBox, TwoBox, "2", 140, 40, 40, 10, TabGroup});
        c.push_back({ControlKind::CheckBox, PercentBox, "%", 140, 53, 40, 10, TabGroup});
    }
    c.push_back(Button(SetUnitsButton, "Set Units", 6, 90));
    c.push_back(Button(ExitButton, "Exit", 190, 90));
    return dialog;
}

DialogTemplate HumidityTemplate()
{
    DialogTemplate dialog = Shell("CALCHCAL", "Humidity Calibration", 270, 196);
    auto& c = dialog.controls;
    c.push_back(Button(HumidityReadButton, "Read Logger", 6, 6));
    c.push_back(Label("", 72, 9, 70, LoggerIdText));
    c.push_back(Label("", 146, 9, 110, HumidityReadingText));
    c.push_back(BusyPlace(226, 24));
    const struct {
        const char* text;
        int id;
    } inputs[] = {
        {"Measured low humidity", MeasuredLowField},
        {"Measured high humidity", MeasuredHighField},
        {"Temperature at low humidity deg.C", LowTemperatureField},
        {"Temperature at high humidity deg.C", HighTemperatureField},
        {"Real hunidity low", RealLowField},
        {"Real humidity high", RealHighField},
    };
    // Six rows of 16 units take y from 30 to 126, which puts the constants at 132 and 148, clear
    // of the buttons at 176. A further row would need a taller dialog.
    int y = 30;
    for (const auto& input : inputs) {
        c.push_back(Label(input.text, 6, y + 2, 130));
        c.push_back(Field(input.id, 140, y));
        y += 16;
    }
    c.push_back(Label("Low Calibration Constant", 6, y + 8, 130));
    c.push_back(Field(LowConstantField, 140, y + 6, 60));
    c.push_back(Label("High Calibration Constant", 6, y + 24, 130));
    c.push_back(Field(HighConstantField, 140, y + 22, 60));
    c.push_back(Button(SetDefaultsButton, "Set Defaults", 6, 176));
    c.push_back(Button(CalculateButton, "Calculate", 70, 176));
    c.push_back(Button(SetButton, "Set", 134, 176));
    c.push_back(Button(ExitButton, "Exit", 204, 176));
    return dialog;
}

}  // namespace

// ---- runners ------------------------------------------------------------------------------

void HumidityCalibDialog(HWND parent, PortSlot& slot)
{
    humidityDone = 0;
    // Constants left from an earlier dialog must not be set on this logger; a read, Calculate or
    // Set Defaults makes them present again.
    humidityValuesPresent = false;
    calibrationSlot = &slot;
    RunModalDialog(ProgramInstance, "CALCHCAL", parent, HumidityCalibDlgProc, &humidityDone);
}

void ScalingCalibDialog(HWND parent, PortSlot& slot)
{
    RunScaleDialog(parent, slot, "CALIBSCMAV", ScalingCalibDlgProc);
}

void ScalingUnitsDialog(HWND parent, PortSlot& slot)
{
    // The values and the units dialog share a procedure, since the template decides which buttons,
    // and so which commands, the user has.
    RunScaleDialog(parent, slot, "CALIBMAVUNITS", ScalingCalibDlgProc);
}

void TempCalibDialog(HWND parent, PortSlot& slot)
{
    RunScaleDialog(parent, slot, "CALIBTEMP", TempCalibDlgProc);
}

void TempDefaultCalibDialog(HWND parent, PortSlot& slot)
{
    RunScaleDialog(parent, slot, "CALIBSCTEMP", TempCalibDlgProc);
}

void TempUnitsDialog(HWND parent, PortSlot& slot)
{
    RunScaleDialog(parent, slot, "CALIBTEMPUNITS", TempCalibDlgProc);
}

// ---- reads --------------------------------------------------------------------------------

int ReadLoggerInfoBlock(HWND dialog, bool quiet)
{
    if (!quiet)
        ShowBusy(dialog);
    int position = 0;
    int rc = 0;
    // The loop relies on ReadMemoryChunk moving position forward; the first chunk is flagged by
    // position 0. An error ends it, and the block can then hold a mix of new and older bytes.
    while (rc == 0 && position < LoggerHeaderWithAlarmsSize)
        rc = ReadMemoryChunk(*calibrationSlot, position, CalibrationBlock, LoggerHeaderWithAlarmsSize, position == 0,
                             nullptr);
    if (!quiet)
        HideBusy(dialog);
    // Shown for quiet reads too: quiet concerns only the busy picture here.
    if (rc != 0)
        MessageBox(dialog, FormatText(Translate("Error reading memory %d"), rc).c_str(), Translate("Reading error"),
                   MB_OK);
    return rc;
}

int ReadHumidityLogger(HWND dialog, bool quiet)
{
    // The fields are emptied even for a quiet read, so SetHumidityCommand has to finish with a
    // full read that fills them again.
    SetDialogItemText(dialog, LowConstantField, "");
    SetDialogItemText(dialog, HighConstantField, "");
    if (!ReadFamilyBlock(dialog, quiet, HumidityTest))
        return 0;
    if (quiet)
        return 1;
    humidityValuesPresent = true;
    // This replaces constants that were calculated but not yet set. A word of 1600 becomes 0.16.
    humidityLow = static_cast<float>(Word(HeaderOffset::ScaleConstants)) / HumidityConstantScale;
    humidityHigh = static_cast<float>(Word(HeaderOffset::ScaleConstants + 2)) / HumidityConstantScale;
    ShowHumidityConstants(dialog, "%0.4f");
    const auto& b = CalibrationBlock;
    const HumidityReading reading = ComputeHumidity(b[5], b[6], b[7], b);
    SetDialogItemText(dialog, HumidityReadingText, FormatText("T %.2f C  H %.2f %%", reading.temperature, reading.humidity));
    return 1;
}

int ReadScalingLogger(HWND dialog, bool quiet)
{
    return ReadScaleFamily(dialog, quiet, AnalogRule);
}

int ReadTempLogger(HWND dialog, bool quiet)
{
    return ReadScaleFamily(dialog, quiet, TemperatureRule);
}

// ---- calculations -------------------------------------------------------------------------

HumidityConstants CalculateHumidityConstants(const HumidityCalibrationPoints& p)
{
    // Temperature factors for the two points, both about 0.9845 at the preset 18 degrees.
    const float cL = 1.0f / (1.0546f - 0.00216f * p.lowTemperature);
    const float cH = 1.0f / (1.0546f - 0.00216f * p.highTemperature);
    const float spread = p.highConstant - p.lowConstant;
    // Turns the measured humidities back into sensor readings with the constants in use when they
    // were taken. With constants 0.16 and 0.78 at 18 degrees, 84.3 % gives about 133.7.
    const float xL = 2.56f * p.measuredLow * cL * spread + 256.0f * p.lowConstant - 39.0f;
    const float xH = 2.56f * p.measuredHigh * cH * spread + 256.0f * p.lowConstant - 39.0f;
    const float yL = 2.56f * p.realLow * cL;
    const float yH = 2.56f * p.realHigh * cH;
    // The new constants must satisfy x + 39 = y * (high - low) + 256 * low at both points.
    // Subtracting q times the high equation from the low one removes high - low and leaves low;
    // the high equation then gives high. If real and measured values agree, the old constants come
    // back apart from rounding. A real high humidity of zero, or q equal to 1, divides by zero,
    // and ConstantWord refuses the result.
    const float q = yL / yH;
    const float low = ((39.0f * (1.0f - q) + xL - q * xH) / 256.0f) / (1.0f - q);
    const float high = (xH + 39.0f) / yH - (256.0f / yH - 1.0f) * low;
    return {low, high};
}

std::array<std::uint8_t, 2> EncodeScaleEnd(float value)
{
    // The fraction is cut off, not rounded. The value must not be negative or above 32767, as
    // SetNewValuesCommand makes sure.
    const int hundredths = static_cast<int>(static_cast<double>(value) * 100);
    const int whole = static_cast<int>(value);
    // Bit 7 of the first byte tells the two forms apart. Up to 255.99 it is set and hundredths are
    // kept: 12.5 gives 0xB2, 0x0C. Larger values lose their fraction and become a 15-bit number:
    // 300.7 gives 0x01, 0x2C.
    if (hundredths <= 25599)
        return {static_cast<std::uint8_t>(0x80 | hundredths % 100), static_cast<std::uint8_t>(whole & 0xFF)};
    return {static_cast<std::uint8_t>((whole >> 8) & 0x7F), static_cast<std::uint8_t>(whole & 0xFF)};
}

// ---- dialog procedures ----------------------------------------------------------------------

INT_PTR HumidityCalibDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        TranslateWindowTexts(dialog);
        SetFocus(dialog);
        // Measured and real values are preset alike, so Calculate on unchanged points gives back
        // the constants in the fields, apart from rounding.
        SetDialogItemText(dialog, LowTemperatureField, "18");
        SetDialogItemText(dialog, HighTemperatureField, "18");
        SetDialogItemText(dialog, MeasuredLowField, "2");
        SetDialogItemText(dialog, MeasuredHighField, "84.3");
        SetDialogItemText(dialog, RealLowField, "2");
        SetDialogItemText(dialog, RealHighField, "84.3");
        PostMessage(dialog, WM_COMMAND, HumidityReadButton, 0);
        return FALSE;
    }
    if (message == WM_DESTROY || message == WM_QUIT) {
        humidityDone = 1;
        return TRUE;
    }
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case HumidityReadButton:
        ReadHumidityLogger(dialog, false);
        return TRUE;
    case SetDefaultsButton:
        SetDefaultsCommand(dialog);
        return TRUE;
    case CalculateButton:
        CalculateCommand(dialog);
        return TRUE;
    case SetButton:
        SetHumidityCommand(dialog);
        return TRUE;
    case ExitButton:
    case IDCANCEL:
        // Closing only sets the flag; constants that were calculated but not set are dropped
        // without a question.
        humidityDone = 1;
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR ScalingCalibDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    return ScaleDlgProc(AnalogRule, dialog, message, wParam);
}

INT_PTR TempCalibDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    return ScaleDlgProc(TemperatureRule, dialog, message, wParam);
}

std::vector<DialogTemplate> CalibrationDialogTemplates()
{
    // Order here is the order on screen. UnitsTemplate uses only the controls; the codes match the
    // units that ShowAnalogUnits tests.
    constexpr UnitRadio AnalogRadios[] = {{0, NoneRadio}, {4, VoltRadio}, {3, MilliampRadio}};
    constexpr const char* AnalogTexts[] = {"None", "V", "mA"};
    constexpr const char* TemperatureTexts[] = {"None", "C", "F"};
    return {
        HumidityTemplate(),
        ScaleValuesTemplate("CALIBSCMAV", "Calibration/Scaling", nullptr, "Reset to Defaults"),
        UnitsTemplate("CALIBMAVUNITS", AnalogRadios, AnalogTexts, 3, true),
        ScaleValuesTemplate("CALIBTEMP", "Z-KEL Calib  - Calibrate from Measurements",
                            "The logger is calibrated directly from measurements", nullptr),
        ScaleValuesTemplate("CALIBSCTEMP", "Z-KEL Calib  - Calibration from Default",
                            "The logger is calibrated from the default values stored in the logger", "Set Default"),
        UnitsTemplate("CALIBTEMPUNITS", TemperatureUnits, TemperatureTexts, 3, false),
    };
}
