/*
 * Reads loggers and turns their headers into the text shown in a main window column or in the
 * information dialog. UpdatePortStatus decides per slot whether to clear the column, read the
 * logger or show it idle. Column and dialog both go through ReadLoggerInfo, LoggerFeatureTest and
 * DescribeLogger, so they describe a logger alike. Where a decoder accepts the header its values
 * are preferred, otherwise the header's own fields are used. Reads block the window, so progress
 * texts are painted beforehand. ShowInfo passes the slot to the dialog procedure through
 * file-level pointers that are valid only while it runs.
 */
#include "port_status.h"

#include <array>

#include "dialog_support.h"
#include "language_catalogue.h"
#include "logger_decoder.h"
#include "logger_memory.h"
#include "logger_reads.h"
#include "reading_conversions.h"
#include "text_format.h"
#include "platform/clock/clock.h"

using namespace win;

// The first six characters of the id described last, by a column or by the dialog.
// UpdatePortStatus empties it first, so it stays empty after a visit that described no logger.
std::string CurrentShortLoggerId;

namespace {

// Controls of the information dialog.
enum InfoControl {
    InfoOk = 101,
    InfoPort = 102,
    InfoState = 103,
    InfoAlarm1 = 104,
    InfoLogs = 105,
    InfoStart = 106,
    InfoBattery = 107,
    InfoSensor = 108,
    InfoReading = 109,
    InfoRepeat = 110,
    // First of four consecutive ids, 111 to 114, one for each comment line; that is why the second
    // alarm starts at 115.
    InfoComment1 = 111,
    InfoAlarm2 = 115,
    InfoResetTime = 116,
};
// Posted by the dialog to itself, so that it shows before the logger is read.
constexpr int InfoQueryCommand = 1000;
// A logger that reports itself stopped without a stop command may still be finishing one.
constexpr int InfoSecondReadDelayMs = 3500;

// Both version limits are inclusive. The voltages fall from t0 to t2 and part the four states of
// BatteryState.
struct BatteryRow {
    int firstVersion;
    int lastVersion;
    float t0, t1, t2;
};
constexpr BatteryRow batteryRows[] = {
    {50, 59, 4.0f, 3.3f, 3.1f},
    {40, 49, 4.0f, 3.3f, 3.1f},
    {20, 39, 6.9f, 4.7f, 4.4f},  // taken for every other version
};

const BatteryRow& BatteryRowOf(int version)
{
    // Only the first two rows are searched; the last is the fallback, and its own limits are not
    // tested. Version 45 finds the 40-49 row, version 65 gets the last one. A new row must go
    // before the fallback, with the 2 here and the index below adjusted.
    for (const BatteryRow& row : std::span(batteryRows).first(2))
        if (version >= row.firstVersion && version <= row.lastVersion)
            return row;
    return batteryRows[2];
}

// The older families' battery: 640 / raw volts, a raw value of 0 taken as 255.
double BatteryVolts(std::uint8_t raw)
{
    // A raw 200 gives 640 / 200 = 3.2 V. The replacement of 0 avoids a division by zero and gives
    // about 2.5 V.
    return 2.5 / (raw != 0 ? raw : 255) * 256;
}

const char* StateText(const LoggerHeader& h)
{
    // Tested first, so a pending start is shown whatever IsStopped says. The texts begin with a
    // blank because DescribeLogger appends them to the logger id.
    if (h.DelayedStartPending())
        return " delay start";
    return h.IsStopped() ? " stopped" : " is logging";
}

void Cut(std::string& line)
{
    // Shortens only; a line that fits is not padded.
    if (line.size() > DescriptionLineLength)
        line.resize(DescriptionLineLength);
}

void ClearColumn(HWND window, int p)
{
    // The two transmission lines are cleared too, so ShowIdle has to come after this call, not
    // before. The picture is not text and stays.
    ClearItems(window, {ColumnStartTime + p, ColumnLoggerId + p, ColumnStartDate + p, ColumnLogs + p,
                        ColumnSensor + p, ColumnBattery + p, ColumnTransmission1 + p, ColumnTransmission2 + p,
                        ColumnReading + p});
}

void ShowIdle(HWND window, int p)
{
    SetDialogItemText(window, ColumnTransmission1 + p, Translate("No transmission now"));
    SetDialogItemText(window, ColumnTransmission2 + p, Translate("OK to (dis)connect"));
    DrawPictureInControl(window, ColumnPicture + p, IdlePicture, 1);
}

// Reads the logger on a slot the poll or the download asked about; the busy picture and the
// transmission lines stay while the slot reads directly, as the next visit reads again.
void ReadIntoColumn(HWND window, int p, PortSlot& slot, int flags)
{
    DrawPictureInControl(window, ColumnPicture + p, BusyPicture, 1);
    SetDialogItemText(window, ColumnTransmission1 + p, Translate("Data Transmission !!!"));
    SetDialogItemText(window, ColumnTransmission2 + p, Translate("Do not (dis)connect"));
    // The read blocks the window: the marks must be on the screen while it runs.
    UpdateWindow(window);

    std::array<std::uint8_t, LoggerHeaderSize> header{};
    slot.lastError = ReadLoggerInfo(slot, header);
    if (slot.lastError != 0) {
        // Ends direct reading after a failure, so that the following visits do not run into the
        // same failing read unless one is requested.
        slot.directReading = 0;
        ClearColumn(window, p);
        SetDialogItemText(window, ColumnReading + p, Translate("Reading ERROR"));
        ShowIdle(window, p);
        return;
    }
    if (!LoggerFeatureTest(header)) {
        ClearColumn(window, p);
        ShowIncompatible(window, header);
        return;
    }
    // Only the colon bit of the poll's flags is passed on to the formatting.
    const std::string reading = FormatCurrentReading(slot, flags & StatusColonPhase, header);
    LoggerDescription description;
    DescribeLogger(description, header);
    SetDialogItemText(window, ColumnLoggerId + p, description[0]);
    SetDialogItemText(window, ColumnLogs + p, description[1]);
    SetDialogItemText(window, ColumnStartDate + p, description[2]);
    SetDialogItemText(window, ColumnStartTime + p, FormatText(Translate("    %s"), description[3].c_str()));
    SetDialogItemText(window, ColumnBattery + p, description[4]);
    SetDialogItemText(window, ColumnSensor + p, SensorText(header, slot));
    SetDialogItemText(window, ColumnReading + p, reading);
    if (!slot.directReading)
        ShowIdle(window, p);
}

// ---- the information dialog --------------------------------------------------------------

PortSlot* infoSlot = nullptr;
// Null outside ShowInfo. The dialog procedure uses both pointers unchecked, so the dialog must be
// opened through ShowInfo.
int* infoDone = nullptr;

// The alarm settings of a new-layout logger, from its header with the alarm block.
void ShowAlarms(HWND dialog, PortSlot& slot)
{
    std::array<std::uint8_t, LoggerHeaderWithAlarmsSize> bytes{};
    // Nothing else in the loop changes position, so ReadMemoryChunk has to advance it. The
    // comparison with 0 marks the first chunk for it.
    int position = 0;
    while (position < LoggerHeaderWithAlarmsSize) {
        if (const int code = ReadMemoryChunk(slot, position, bytes, LoggerHeaderWithAlarmsSize, position == 0,
                                             nullptr);
            code != 0) {
            SetDialogItemText(dialog, InfoAlarm1, FormatText("Error reading memory %d", code));
            return;
        }
    }
    AlarmSettings alarms;
    LoggerDecoder* decoder = nullptr;
    // The decoder is tried on the full header with the alarm block; if it is not created, the same
    // bytes are decoded directly.
    if (DecoderCreate(decoder, bytes) == DecoderCreated)
        DecoderAlarms(decoder, alarms);
    else
        DecodeAlarmSettings(alarms, bytes);
    DecoderDestroy(decoder);
    SetDialogItemText(dialog, InfoAlarm1, AlarmText(alarms.alarm[0]));
    SetDialogItemText(dialog, InfoAlarm2, AlarmText(alarms.alarm[1]));
    // Without a daily reset the line stays blank, as QueryLogger cleared it.
    if (alarms.dailyReset)
        SetDialogItemText(dialog, InfoResetTime,
                FormatText(Translate("Reset Time (24 hours) %02d:%02d"), alarms.resetHour, alarms.resetMinute));
}

void ShowLogger(HWND dialog, PortSlot& slot, std::span<const std::uint8_t> header)
{
    const LoggerHeader h = LoggerHeader::FromBytes(header);
    const bool newLayout = IsNewLayoutVersion(h.FirmwareVersion);
    CommentLines lines;
    // Read before anything is shown: on failure only the state line changes, and the other lines
    // stay blank from QueryLogger.
    if (ReadComments(slot, lines, newLayout) != 0) {
        SetDialogItemText(dialog, InfoState, Translate("Reading Error!"));
        return;
    }
    for (int i = 0; i < 4; ++i)
        SetDlgItemText(dialog, InfoComment1 + i, lines[static_cast<std::size_t>(i)].data());
    // A fixed 1 replaces the colon phase, since the dialog shows a single reading and is not
    // redrawn by the poll.
    SetDialogItemText(dialog, InfoReading, FormatCurrentReading(slot, 1, header));

    LoggerDescription description;
    DescribeLogger(description, header);
    // A logger in wrap mode gets no free-memory figure. The text is added after DescribeLogger has
    // cut its lines, so this one may be longer than DescriptionLineLength.
    if (newLayout && !h.WrapMode())
        description[0] += FormatText(Translate("   (%ld%% memory free)"),
                                     static_cast<long>(FreeMemoryPercent(LoggerMemorySize(header), h.WritePointer)));
    SetDialogItemText(dialog, InfoState, description[0]);
    SetDialogItemText(dialog, InfoLogs, description[1]);
    SetDialogItemText(dialog, InfoStart, FormatText("%s  %s", description[2].c_str(), description[3].c_str()));
    SetDialogItemText(dialog, InfoBattery, description[4]);
    SetDialogItemText(dialog, InfoSensor, SensorText(header, slot));
    // Last, because it reads the logger once more; all other lines are already filled if that
    // fails.
    if (newLayout)
        ShowAlarms(dialog, slot);
}

void QueryLogger(HWND dialog, PortSlot& slot)
{
    DrawPictureInControl(dialog, PictureControl, BusyPicture, 0);
    SetDialogItemText(dialog, InfoPort, FormatText("COM%d:", slot.comNumber));
    // The port and state lines are left out, as they are written just before and after. A Repeat
    // therefore shows nothing from the previous query.
    ClearItems(dialog, {111, 112, 113, 114, 109, 105, 106, 107, 108, 104, 115, 116});
    SetDialogItemText(dialog, InfoState, Translate("Querying Logger"));
    // Paints the texts now, because the read, and perhaps the wait, keep the window from
    // repainting.
    UpdateWindow(dialog);

    std::array<std::uint8_t, LoggerHeaderSize> header{};
    int result = ReadLoggerInfo(slot, header);
    const LoggerHeader h = LoggerHeader::FromBytes(header);
    // Reads again after a failure, or when the logger is stopped and the low two bits of its
    // command byte are 0: 0x04 qualifies, 0x01 does not. The failure test comes first, so the
    // header fields do not matter after a failed read.
    if (result != 0 || ((h.CommandByte & 0x03) == 0 && h.IsStopped())) {
        platform::CurrentClock().Sleep(InfoSecondReadDelayMs);
        // The second result replaces the first, even a good one. The header is refilled but h is
        // not, so the code below uses only header.
        result = ReadLoggerInfo(slot, header);
    }
    if (result != 0)
        SetDialogItemText(dialog, InfoState, Translate("Reading Error!"));
    else if (!LoggerFeatureTest(header))
        ShowIncompatible(dialog, header);
    else
        ShowLogger(dialog, slot, header);

    // Showing the place repaints it, which takes the busy picture away.
    const HWND place = GetDlgItem(dialog, PictureControl);
    ShowWindow(place, SW_SHOW);
    ShowWindow(place, SW_HIDE);
}

}  // namespace

float BatteryThreshold(int version, int which)
{
    const BatteryRow& row = BatteryRowOf(version);
    switch (which) {
    case 0:
        return row.t0;
    case 1:
        return row.t1;
    case 2:
        return row.t2;
    default:
        // Marks an index other than 0 to 2; no real threshold is negative.
        return -1;
    }
}

int BatteryState(double volts, int version)
{
    // Version 45 has 4.0, 3.3 and 3.1 V: 4.2 V gives 2, 3.5 V gives 0, 3.2 V gives 1 and 3.0 V
    // gives 3. Exactly 4.0 V is still 0, as only this first comparison excludes its limit.
    if (volts > BatteryThreshold(version, 0))
        return 2;
    if (volts >= BatteryThreshold(version, 1))
        return 0;
    return volts >= BatteryThreshold(version, 2) ? 1 : 3;
}

std::string BatteryText(double volts, int state)
{
    switch (state) {
    case 0:
        return FormatText(Translate("Battery: %0.1f V OK"), volts);
    case 1:
        return FormatText(Translate("Battery: %0.1f V LOW"), volts);
    case 3:
        return FormatText(Translate("Battery: %0.1f V REPL"), volts);
    default:
        return FormatText(Translate("Battery: %0.1f V ???"), volts);
    }
}

void DescribeLogger(LoggerDescription& description, std::span<const std::uint8_t> header)
{
    const LoggerHeader h = LoggerHeader::FromBytes(header);
    // These header values are the starting point, and a decoder then overwrites them. Without one
    // they are shown as they stand.
    bool wrapped = h.WrapFlag != 0;
    long count = LogCount(header);
    double volts = BatteryVolts(h.BatteryRaw);
    int state = BatteryState(volts, h.FirmwareVersion);

    LoggerDecoder* decoder = nullptr;
    if (DecoderCreate(decoder, header) == DecoderCreated) {
        DecoderLoggerId(decoder, description[0]);
        int decoderWrapped = 0;
        DecoderWrapped(decoder, decoderWrapped);
        wrapped = decoderWrapped != 0;
        DecoderSampleCount(decoder, count);
        // A battery byte of 0 gives no voltage from the decoder; it then shows as the older
        // families show it, 255 taken for 0.
        DecoderBattery(decoder, volts, state);
        DecoderDestroy(decoder);
    } else {
        // The serial number is padded to five digits: letter X, serial 123 and sensor 4 give
        // "X00123-4 ".
        description[0] = FormatText("%c%05u-%u ", h.TypeLetter, static_cast<unsigned>(h.SerialNumber),
                                    static_cast<unsigned>(h.SensorNumber));
    }
    // Taken before the state text is appended, which would otherwise get into an id shorter than
    // six characters.
    CurrentShortLoggerId = description[0].substr(0, 6);

    // A wrapped memory shows no number of logs. The trailing slash leads on to the interval
    // appended below.
    description[1] = wrapped ? std::string(Translate("Wrap around / "))
                             : FormatText(Translate("%lu logs / "), static_cast<unsigned long>(count));
    description[0] += Translate(StateText(h));
    description[1] += Translate(IntervalName(h.IntervalIndex()));
    // StartTime holds year since 1900, month, day, hour, minute and second: 104, 5, 7 gives
    // "Start: 7/05/2004".
    description[2] = FormatText(Translate("Start: %d/%02d/%04d"), h.StartTime[2], h.StartTime[1], 1900 + h.StartTime[0]);
    description[3] = FormatText(Translate("at: %d:%02d:%02d"), h.StartTime[3], h.StartTime[4], h.StartTime[5]);
    description[4] = BatteryText(volts, state);
    // Cutting comes last, when each line has all its parts.
    for (std::string& line : description)
        Cut(line);
}

std::string SensorFileName(const std::string& path)
{
    // The colon counts as a separator, so "C:sen1.sda" also gives "sen1.sda". A path ending in a
    // separator gives an empty name.
    const std::size_t separator = path.find_last_of(":\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string SensorText(std::span<const std::uint8_t> header, const PortSlot& slot)
{
    LoggerDecoder* decoder = nullptr;
    if (DecoderCreate(decoder, header) == DecoderCreated) {
        SensorInformation info;
        std::string name;
        // The first channel's name stands for the logger. It is copied into a string before the
        // decoder is destroyed, as the pointer may not outlive it. A decoder without a name gives
        // an empty text, not the header's sensor number.
        if (DecoderSensorInfo(decoder, info) == DecoderOk && info.channels > 0 && info.names && info.names[0])
            name = info.names[0];
        DecoderDestroy(decoder);
        return name;
    }
    const int sensor = header[HeaderOffset::SensorNumber];
    if (sensor == 1)
        return Translate("Sensor: Sen1.sda");
    // Sensor 26 shows the file chosen for the slot; other numbers build the name themselves, 7
    // giving "SEN007.sda".
    if (sensor == 26)
        return FormatText(Translate("Sensor: %s"), SensorFileName(slot.sensorFile).c_str());
    return FormatText(Translate("Sensor: SEN%03d.sda"), sensor);
}

std::string AlarmText(const AlarmEntry& alarm)
{
    // The empty text blanks the alarm's line in the dialog.
    if (alarm.kind == AlarmKindNone)
        return {};
    const std::string value = FormatValueWithUnit(alarm.value, alarm.unit);
    std::string text = FormatText(Translate(alarm.kind == AlarmKindAbove ? "Alarm1 Above %s (%u min)"
                                                                         : "Alarm1 Below %s (%u min)"),
                                  value.c_str(), static_cast<unsigned>(alarm.minutes));
    if (alarm.triggered)
        text += Translate(" TRIGGERED");
    return text;
}

std::string PortDisplayName(const PortSlot& slot)
{
    return FormatText("%s%d", slot.linkType == UsbAdaptorLink ? "USB-COM:" : "COM", slot.comNumber);
}

void ClearItems(HWND window, std::initializer_list<int> ids)
{
    for (const int id : ids)
        SetDlgItemText(window, id, "");
}

void UpdatePortStatus(HWND window, int p, PortSlot& slot, int flags)
{
    CurrentShortLoggerId.clear();
    slot.lastError = 0;
    // An undeclared slot is never contacted, even when a check is requested or a read is forced.
    if (!slot.declared) {
        ClearColumn(window, p);
        return;
    }
    // Any one of the three causes a read, and it takes precedence over a requested cable check.
    // The request marks are only tested here, not cleared.
    if (slot.directReading || slot.checkLoggerRequested || (flags & StatusForceRead)) {
        ReadIntoColumn(window, p, slot, flags);
        return;
    }
    ClearColumn(window, p);
    ShowIdle(window, p);
    if (slot.checkCableRequested) {
        const bool present = DetectLink(slot) != 0;
        // A missing cable is recorded as error 1 in the slot, besides being shown.
        slot.lastError = present ? 0 : 1;
        SetDialogItemText(window, ColumnReading + p, Translate(present ? "Cable detected" : "Cable NOT detected"));
    } else {
        SetDialogItemText(window, ColumnReading + p, "");
    }
}

INT_PTR InfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        TranslateWindowTexts(dialog);
        SetFocus(dialog);
        // Posted rather than called, so the procedure returns first and the slow query runs from
        // the message loop. Repeat takes the same route.
        PostMessage(dialog, WM_COMMAND, InfoQueryCommand, 0);
        // FALSE tells the system that the focus has been set here and must not be moved to the
        // first control.
        return FALSE;
    case WM_CLOSE:
        *infoDone = 1;
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case InfoOk:
        case IDOK:
        case IDCANCEL:
            *infoDone = 1;
            return TRUE;
        case InfoRepeat:
            PostMessage(dialog, WM_COMMAND, InfoQueryCommand, 0);
            return TRUE;
        case InfoQueryCommand:
            QueryLogger(dialog, *infoSlot);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

void ShowInfo(HWND window, PortSlot& slot)
{
    int done = 0;
    // The previous pointers are kept and put back, so that a call made while another information
    // dialog is open does not disturb the outer one. infoDone points to a local variable and must
    // not stay set after the return.
    PortSlot* const outerSlot = infoSlot;
    int* const outerDone = infoDone;
    infoSlot = &slot;
    infoDone = &done;
    RunModalDialog(ProgramInstance, "INFO", window, InfoDialogProc, &done);
    infoSlot = outerSlot;
    infoDone = outerDone;
}

DialogTemplate InfoDialogTemplate()
{
    DialogTemplate info;
    // Must match the name ShowInfo passes to RunModalDialog.
    info.name = "INFO";
    info.caption = "Info";
    info.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    info.cx = 260;
    info.cy = 214;
    const auto line = [](int id, int y) { return ControlTemplate{ControlKind::Static, id, "", 8, y, 200, 8}; };
    // The result lines start empty and are filled by QueryLogger. The picture place has style 0
    // and so starts hidden; it only marks where the busy picture is drawn.
    info.controls = {
        {ControlKind::Static, InfoPort, "", 8, 6, 60, 8},
        line(InfoState, 18),
        line(InfoLogs, 30),
        line(InfoStart, 42),
        line(InfoBattery, 54),
        line(InfoSensor, 66),
        line(InfoReading, 78),
        line(InfoAlarm1, 90),
        line(InfoAlarm2, 102),
        line(InfoResetTime, 114),
        {ControlKind::Static, 0, "Comments:", 8, 128, 60, 8},
        line(InfoComment1, 140),
        line(InfoComment1 + 1, 150),
        line(InfoComment1 + 2, 160),
        line(InfoComment1 + 3, 170),
        {ControlKind::Picture, PictureControl, "", 212, 6, 38, 41, 0},
        {ControlKind::Button, InfoRepeat, "Repeat", 60, 190, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
        {ControlKind::Button, InfoOk, "OK", 150, 190, 50, 14, WS_VISIBLE | WS_TABSTOP},
    };
    return info;
}
