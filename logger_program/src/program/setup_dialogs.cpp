/*
 * Runs the two dialogs that edit the logging settings, one of which also starts a logger.
 * RunSettingsDialog loads the settings file into the shared Settings, lets the dialog work on them
 * and writes the file back only when the dialog ended with Save. Both procedures fill their fields
 * with ShowSettings, take them back with CollectSettings and leave common messages to
 * CommonMessage, while a DialogIds table supplies the control numbers that differ. The start
 * dialog adds a clock refreshed by a timer and a delayed start, kept in DelayedStart and held
 * between now and a week ahead.
 */
#include "setup_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

#include "dialog_support.h"
#include "language_catalogue.h"
#include "logger_memory.h"
#include "logger_writes.h"
#include "platform/files/replacement_file.h"
#include "port_status.h"
#include "side_files.h"
#include "text_format.h"

using namespace win;

// Outlives the dialog, so a delay chosen once is still there when the start dialog opens again;
// the settings file does not hold it. A chosen time of 0 means that none is picked.
DelayedStartChoice DelayedStart;

namespace {

// Controls both dialogs share.
enum : int {
    // Runs of controls are addressed as first number plus index, so the comments, intervals and
    // durations need unbroken runs, and the second alarm's minutes and limit must directly follow
    // the first's.
    SaveButton = 101, ExitButton = 102,
    FirstComment = 103,  // to 106
    WrapBox = 107,
    FirstInterval = 108,  // radio buttons to 120
    PointsField = 122,
    FirstDuration = 123,  // to 135
    Alarm1Minutes = 139, Alarm2Minutes = 140,
    ResetHourField = 141, ResetMinuteField = 142,
    Alarm1Limit = 143, Alarm2Limit = 144,
};
// Controls of the start dialog alone.
enum : int {
    HeadingText = 2001,
    StartButton = 137, DelayBox = 138, InfoButton = 145,
    FirstStartField = 757,    // day, month, year, hour, minute, second
    FirstCurrentField = 765,  // the same for the current time
    RefreshTimer = 1,
};

// Where the two dialogs keep the controls that differ.
struct DialogIds {
    int alarmValue[2];
    int resetBox;
    // Limits typing only; CollectSettings cuts at CommentLineLength in both dialogs.
    int commentLimit;
};
// Shared code must take these numbers from the table, since the same number means different
// controls: 137 is the first alarm value here but the start button in the start dialog.
constexpr DialogIds SetupIds{{137, 138}, 145, 30};
constexpr DialogIds StartIds{{146, 147}, 148, CommentLineLength};

// Indexed by Settings.intervalIndex, as are the texts below and the radio buttons from
// FirstInterval on, so the three orders must agree.
constexpr int IntervalSeconds[IntervalChoiceCount] = {1, 2, 5, 10, 30, 60, 120, 300, 600, 1800, 3600, 7200, 21600};
constexpr const char* IntervalTexts[IntervalChoiceCount] = {"1 sec", "2 sec", "5 sec", "10 sec", "30 sec",
                                                            "1 min", "2 min", "5 min", "10 min", "30 min",
                                                            "1 hour", "2 hour", "6 hour"};
// The position in this list is the number stored as the limit type, so a new order would change
// the meaning of saved files.
constexpr const char* LimitTexts[3] = {"None", "Min", "Max"};
constexpr long DefaultPoints = 10600;

// What each number field takes: typing stops there, so no number that the field can hold is
// read past its type's range and wrapped.
constexpr int PointsDigits = 9, MinutesDigits = 5, ClockDigits = 2;

// Both ends are allowed values, here and for the minutes below.
constexpr int AlarmValueLow = -200, AlarmValueHigh = 300;
constexpr unsigned AlarmMinutesLow = 1, AlarmMinutesHigh = 65533;
constexpr int WeekDays = 7;

// The arrow buttons of the start time: which field of the time they change and by how much.
struct ArrowButton {
    int id;
    // A pointer to member lets MoveStart change the day, hour, minute or second with one
    // statement.
    int std::tm::*field;
    int amount;
    // Picks the icon and the place above or below the field; the change itself comes from amount,
    // so the two must agree in each entry.
    bool up;
};
// The numbers follow no rule of direction: 850 moves the day up and 750 down, but 752 moves the
// hour up and 852 down. The table is the place that tells them apart.
constexpr ArrowButton Arrows[] = {
    {850, &std::tm::tm_mday, 1, true},  {752, &std::tm::tm_hour, 10, true}, {751, &std::tm::tm_hour, 1, true},
    {754, &std::tm::tm_min, 10, true},  {753, &std::tm::tm_min, 1, true},   {756, &std::tm::tm_sec, 10, true},
    {755, &std::tm::tm_sec, 1, true},   {750, &std::tm::tm_mday, -1, false}, {852, &std::tm::tm_hour, -10, false},
    {851, &std::tm::tm_hour, -1, false}, {854, &std::tm::tm_min, -10, false}, {853, &std::tm::tm_min, -1, false},
    {855, &std::tm::tm_sec, -10, false}, {856, &std::tm::tm_sec, -1, false},
};

// The dialog that runs: its done flag, its slot (start dialog) and the start dialog's state.
int* dialogDone = nullptr;
PortSlot* startSlot = nullptr;
std::time_t lastNow = 0;  // the current time of the last refresh
// True while ShowInfo runs on top of the start dialog; a WM_DESTROY in that time records no
// result.
bool infoBusy = false;

std::tm LocalTime(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

std::time_t Normalised(std::tm local)
{
    // With -1 mktime works out by itself whether summer time applies, which matters when a changed
    // date lands beyond a clock change. It also carries values that are out of range: 23:65
    // becomes 00:05 of the next day. A time it cannot represent gives -1.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// ---- logset.dat --------------------------------------------------------------------------

// A value that cannot be read keeps what it held; the stream then stays where it failed, so
// every later value keeps its own too.
template <typename T>
bool ReadValue(std::istream& in, T& value)
{
    // A failed extraction stores 0 in its target, so the value is read into a variable of its own
    // and copied only on success.
    T read{};
    if (!(in >> read)) {
        in.clear();
        return false;
    }
    value = read;
    return true;
}

void ReadCommentLine(std::istream& in, std::string& line)
{
    line.clear();
    // Reads on to the line's end even when no more characters are kept, so that the next read
    // starts at the next line.
    for (int c = in.get(); c != EOF && c != '\n'; c = in.get())
        if (line.size() < CommentLineLength)
            line += static_cast<char>(c);
}

// ---- the dialogs' fields -----------------------------------------------------------------

// The field's value when its text begins with one in the scanf form; else value stays.
template <typename T>
void ScanItem(HWND dialog, int id, const char* format, T& value)
{
    // The format must fit T exactly, "%g" for a float, "%u" for an unsigned and "%d" for an int,
    // as nothing here checks it. Text after the number is ignored: "12abc" gives 12.
    T read{};
    if (std::sscanf(DialogItemText(dialog, id).c_str(), format, &read) == 1)
        value = read;
}

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// A number of points spans one interval fewer: 10600 points at 1 second last 10599 seconds, shown
// as 2.9 hours. One point or none spans nothing, and the fields are emptied.
void ShowDurations(HWND dialog)
{
    for (int i = 0; i < IntervalChoiceCount; ++i) {
        // In floating point: a long typed number times six hours does not fit a long.
        const std::string text =
            Settings.points > 1 ? FormatDuration(static_cast<double>(Settings.points - 1) * IntervalSeconds[i]) : "";
        SetDlgItemText(dialog, FirstDuration + i, text.c_str());
    }
}

void PointsChanged(HWND dialog)
{
    // This is where the typed points reach the settings; CollectSettings does not read the field.
    // Text without a number gives 0. The limit of nine digits keeps the value within a long of 32
    // bits.
    Settings.points = std::strtol(DialogItemText(dialog, PointsField).c_str(), nullptr, 10);
    ShowDurations(dialog);
}

// A limit type outside the list, as a damaged settings file could give, selects the first entry.
void FillLimitList(HWND dialog, int id, int selected)
{
    for (const char* text : LimitTexts)
        SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate(text)));
    SendDlgItemMessage(dialog, id, CB_SETCURSEL, selected >= 0 && selected <= 2 ? selected : 0, 0);
}

void ShowSettings(HWND dialog, const DialogIds& ids)
{
    TranslateWindowTexts(dialog);
    FillLimitList(dialog, Alarm1Limit, Settings.alarmLimitType[0]);
    FillLimitList(dialog, Alarm2Limit, Settings.alarmLimitType[1]);
    // Setting the text makes the edit field send EN_CHANGE, which CommonMessage passes to
    // PointsChanged; that fills the durations when the dialog opens.
    SetDlgItemInt(dialog, PointsField, static_cast<UINT>(Settings.points), FALSE);
    for (int i = 0; i < 4; ++i) {
        SetDlgItemText(dialog, FirstComment + i, Settings.commentLines[i].c_str());
        SendDlgItemMessage(dialog, FirstComment + i, EM_LIMITTEXT, static_cast<WPARAM>(ids.commentLimit), 0);
    }
    SendDlgItemMessage(dialog, PointsField, EM_LIMITTEXT, PointsDigits, 0);
    SendDlgItemMessage(dialog, Alarm1Minutes, EM_LIMITTEXT, MinutesDigits, 0);
    SendDlgItemMessage(dialog, Alarm2Minutes, EM_LIMITTEXT, MinutesDigits, 0);
    SendDlgItemMessage(dialog, ResetHourField, EM_LIMITTEXT, ClockDigits, 0);
    SendDlgItemMessage(dialog, ResetMinuteField, EM_LIMITTEXT, ClockDigits, 0);
    CheckDlgButton(dialog, WrapBox, Settings.wrapAround ? BST_CHECKED : BST_UNCHECKED);
    for (int a = 0; a < 2; ++a) {
        SetDlgItemText(dialog, ids.alarmValue[a], FormatText("%g", Settings.alarmValue[a]).c_str());
        SetDlgItemText(dialog, Alarm1Minutes + a, FormatText("%u", Settings.alarmMinutes[a]).c_str());
    }
    SetDlgItemText(dialog, ResetHourField, FormatText("%d", Settings.resetHour).c_str());
    SetDlgItemText(dialog, ResetMinuteField, FormatText("%d", Settings.resetMinute).c_str());
    CheckDlgButton(dialog, ids.resetBox, Settings.resetTimeOn ? BST_CHECKED : BST_UNCHECKED);
    // An index out of range leaves all the buttons unchecked, and CollectSettings then keeps that
    // index until the user picks an interval.
    if (Settings.intervalIndex >= 0 && Settings.intervalIndex < IntervalChoiceCount)
        CheckDlgButton(dialog, FirstInterval + Settings.intervalIndex, BST_CHECKED);
    SetFocus(GetDlgItem(dialog, FirstComment));
}

// Takes what the fields hold into the settings; false, with the focus on the first field whose
// value is not allowed, when a check fails (the values read stay taken).
bool CollectSettings(HWND dialog, const DialogIds& ids)
{
    for (int i = 0; i < IntervalChoiceCount; ++i) {
        if (Checked(dialog, FirstInterval + i)) {
            Settings.intervalIndex = i;
            break;
        }
    }
    for (int i = 0; i < 4; ++i) {
        std::string line = DialogItemText(dialog, FirstComment + i).substr(0, CommentLineLength);
        // For a line of nothing but blanks find_last_not_of gives npos, and npos + 1 is 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        Settings.commentLines[i] = line;
    }
    Settings.wrapAround = Checked(dialog, WrapBox);
    for (int a = 0; a < 2; ++a) {
        const LRESULT limit = SendDlgItemMessage(dialog, Alarm1Limit + a, CB_GETCURSEL, 0, 0);
        Settings.alarmLimitType[a] = limit == CB_ERR ? AlarmNone : static_cast<int>(limit);
        ScanItem(dialog, ids.alarmValue[a], "%g", Settings.alarmValue[a]);
        ScanItem(dialog, Alarm1Minutes + a, "%u", Settings.alarmMinutes[a]);
    }
    Settings.resetTimeOn = Checked(dialog, ids.resetBox);
    ScanItem(dialog, ResetHourField, "%d", Settings.resetHour);
    ScanItem(dialog, ResetMinuteField, "%d", Settings.resetMinute);

    // Lets each check set the focus and return false in one statement.
    const auto refuse = [dialog](int id) {
        SetFocus(GetDlgItem(dialog, id));
        return false;
    };
    // An alarm without a limit type is not checked, so values left in its fields do not hold up
    // the dialog.
    for (int a = 0; a < 2; ++a) {
        if (Settings.alarmLimitType[a] == AlarmNone)
            continue;
        // Written so that a value that is no number ("nan" reads as one) is refused too.
        if (!(Settings.alarmValue[a] >= AlarmValueLow && Settings.alarmValue[a] <= AlarmValueHigh))
            return refuse(ids.alarmValue[a]);
        // Five digits can be typed, up to 99999, so the upper limit has to be tested here as well.
        if (Settings.alarmMinutes[a] < AlarmMinutesLow || Settings.alarmMinutes[a] > AlarmMinutesHigh)
            return refuse(Alarm1Minutes + a);
    }
    if (Settings.resetTimeOn) {
        if (Settings.resetHour < 0 || Settings.resetHour > 23)
            return refuse(ResetHourField);
        if (Settings.resetMinute < 0 || Settings.resetMinute > 59)
            return refuse(ResetMinuteField);
    }
    return true;
}

// The first result stands. A WM_DESTROY that follows Save would otherwise replace the 1 with -1,
// and RunSettingsDialog would not write the file.
void EndDialogWith(int result)
{
    if (dialogDone && *dialogDone == 0)
        *dialogDone = result;
}

// What both dialogs do with a message; true when it was theirs.
bool CommonMessage(HWND dialog, UINT message, WPARAM wParam, const DialogIds& ids)
{
    if (message == WM_DESTROY || message == WM_QUIT) {
        if (!infoBusy)
            EndDialogWith(-1);
        return true;
    }
    if (message != WM_COMMAND)
        return false;
    const int id = LOWORD(wParam);
    if (id == PointsField && HIWORD(wParam) == EN_CHANGE) {
        PointsChanged(dialog);
        return true;
    }
    if (id == SaveButton) {
        // When a check fails no result is set, so the dialog stays open for the user to correct
        // the field.
        if (CollectSettings(dialog, ids))
            EndDialogWith(1);
        return true;
    }
    if (id == ExitButton || id == IDCANCEL) {
        EndDialogWith(-1);
        return true;
    }
    return false;
}

// ---- the start time ----------------------------------------------------------------------

void ShowDateTime(HWND dialog, int firstId, std::time_t t)
{
    const std::tm local = LocalTime(t);
    // A tm counts months from 0 and years from 1900, hence the two additions.
    const int values[6] = {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                           local.tm_hour, local.tm_min, local.tm_sec};
    const HWND focus = GetFocus();
    for (int i = 0; i < 6; ++i) {
        const int id = firstId + i;
        if (focus && focus == GetDlgItem(dialog, id))
            continue;  // the user is typing there
        SetDlgItemText(dialog, id, FormatText(i == 2 ? "%04d" : "%02d", values[i]).c_str());
    }
}

// Both the display and StartNow take the time from here, so the logger is given the start that the
// dialog shows. Without a delay that is the time of the last refresh.
std::time_t ShownStart()
{
    return DelayedStart.delay ? DelayedStart.chosen : lastNow;
}

void RefreshTimes(HWND dialog)
{
    lastNow = std::time(nullptr);
    // Because this runs at every tick, a chosen time that has passed moves on with the clock, and
    // a forgotten one (0) becomes now.
    DelayedStart.chosen = KeepStartInRange(DelayedStart.chosen, lastNow);
    ShowDateTime(dialog, FirstCurrentField, lastNow);
    ShowDateTime(dialog, FirstStartField, ShownStart());
}

void SwitchDelayOn(HWND dialog)
{
    // CheckDlgButton sends no click message, so the flag has to be set here together with the box.
    if (!DelayedStart.delay) {
        CheckDlgButton(dialog, DelayBox, BST_CHECKED);
        DelayedStart.delay = 1;
    }
    RefreshTimes(dialog);
}

void MoveStart(HWND dialog, const ArrowButton& arrow)
{
    // A start forgotten a moment ago moves on from now.
    std::tm local = LocalTime(DelayedStart.chosen ? DelayedStart.chosen : std::time(nullptr));
    // The field may leave its range here, such as minute 65 or hour -3; Normalised carries it over
    // into the next larger field.
    local.*arrow.field += arrow.amount;
    DelayedStart.chosen = Normalised(local);
    // The refresh in this call also brings the time back into range, so an arrow cannot move the
    // start before now or past the limit of a week.
    SwitchDelayOn(dialog);
}

// A start-time field left with a number in it.
void StartFieldLeft(HWND dialog, int id)
{
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(dialog, id, &ok, FALSE);
    // An emptied field changes nothing; since it no longer has the focus, the next refresh fills
    // it again.
    if (!ok)
        return;
    const std::time_t chosen = DelayedStart.chosen ? DelayedStart.chosen : std::time(nullptr);
    std::time_t result = -1;
    // The day goes its own way because the number alone does not tell the month. A day of 32 or
    // more falls into the other branch, matches no field there and is ignored.
    if (id == FirstStartField && value < 32) {
        result = StartOnDay(chosen, std::time(nullptr), static_cast<int>(value));
    } else {
        std::tm local = LocalTime(chosen);
        if (id == FirstStartField + 3 && value < 24)
            local.tm_hour = static_cast<int>(value);
        else if (id == FirstStartField + 4 && value < 60)
            local.tm_min = static_cast<int>(value);
        else if (id == FirstStartField + 5 && value < 60)
            local.tm_sec = static_cast<int>(value);
        else
            return;
        result = Normalised(local);
    }
    // The failure value of mktime; the earlier choice then stays in force.
    if (result == -1)
        return;
    DelayedStart.chosen = result;
    SwitchDelayOn(dialog);
}

// The alarm field a start refused because the logger's alarm block cannot hold it, or 0.
int RefusedAlarmField(int startResult)
{
    // Only the start dialog uses the result, so the value fields come from StartIds.
    switch (startResult) {
    case StartErrorAlarm1Value:
        return StartIds.alarmValue[0];
    case StartErrorAlarm1Minutes:
        return Alarm1Minutes;
    case StartErrorAlarm2Value:
        return StartIds.alarmValue[1];
    case StartErrorAlarm2Minutes:
        return Alarm2Minutes;
    default:
        return 0;
    }
}

void StartNow(HWND dialog, PortSlot& slot)
{
    const std::string name = PortDisplayName(slot);
    const std::string question = FormatText(Translate("Start Logger on %s?"), name.c_str());
    if (MessageBox(dialog, question.c_str(), Translate("Start Logger"), MB_YESNO) != IDYES)
        return;
    DrawPictureInControl(dialog, PictureControl, BusyPicture, 0);
    // Stays -1 when StartLogger fails, because CheckLogging is then not called; result carries the
    // error of whichever step failed first.
    int state = -1;
    // ShownStart is asked after the question is answered, so the time the user spent on it is
    // counted as far as the last refresh.
    int result = StartLogger(slot, ShownStart(), Settings.commentLines, Settings.wrapAround != 0,
                             Settings.intervalIndex);
    if (result == 0)
        result = CheckLogging(state, slot, DelayedStart.delay != 0);
    if (result == 0 && state == NotLogging)
        MessageBox(dialog, "The attached P logger has failed to start logging.\n\nPlease try again.", "Error",
                   MB_OK | MB_ICONWARNING);
    else if (result == 0 && state == Logging)
        MessageBox(dialog, "The attached P logger has started logging.", "Confirmation", MB_OK | MB_ICONINFORMATION);
    // Showing the place repaints it, which takes the picture away.
    ShowWindow(GetDlgItem(dialog, PictureControl), SW_SHOW);
    ShowWindow(GetDlgItem(dialog, PictureControl), SW_HIDE);
    // Only this logger's scale tells whether an alarm value fits, and only after the question: a
    // box says that the logger was not started and why, then the field takes the focus.
    if (const int field = RefusedAlarmField(result))
        RefuseDialogItem(dialog, field, slot.lastErrorText, Translate("Start Error"));
    else if (result != 0)
        MessageBox(dialog, FormatText(Translate("Communication error detected %d"), result).c_str(),
                   Translate("Start Error"), MB_OK);
}

void InitStartDialog(HWND dialog)
{
    for (const ArrowButton& arrow : Arrows)
        SendDlgItemMessage(dialog, arrow.id, BM_SETIMAGE, IMAGE_ICON,
                           reinterpret_cast<LPARAM>(LoadIcon(ProgramInstance, arrow.up ? "UP_ARROW" : "DOWN_ARROW")));
    const std::string heading = FormatText(Translate("Start Logger on %s"), PortDisplayName(*startSlot).c_str());
    SetDlgItemText(dialog, HeadingText, heading.c_str());
    CheckDlgButton(dialog, DelayBox, DelayedStart.delay ? BST_CHECKED : BST_UNCHECKED);
    // A time chosen in an earlier run of the dialog is kept; the refresh below moves it up to now
    // if it has passed meanwhile.
    if (DelayedStart.chosen == 0)
        DelayedStart.chosen = std::time(nullptr);
    RefreshTimes(dialog);
    // Without a callback the ticks arrive as WM_TIMER in StartLoggerDlgProc, which also kills the
    // timer when the dialog is destroyed.
    SetTimer(dialog, RefreshTimer, 1000, nullptr);
}

// ---- templates ---------------------------------------------------------------------------

constexpr DWORD Tab = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD TabGroup = WS_VISIBLE | WS_TABSTOP | WS_GROUP;

ControlTemplate Label(const char* text, int x, int y, int cx, int id = -1)
{
    return {ControlKind::Static, id, text, x, y, cx, 8};
}

ControlTemplate Field(int id, int x, int y, int cx, DWORD style = TabGroup)
{
    return {ControlKind::Edit, id, "", x, y, cx, 12, style};
}

DialogTemplate DialogShell(const char* name, const char* caption, int cx, int cy)
{
    DialogTemplate dialog;
    dialog.name = name;
    dialog.caption = caption;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    dialog.cx = cx;
    dialog.cy = cy;
    dialog.font = "Tahoma";
    dialog.pointSize = 8;
    return dialog;
}

// The comments, the points, the intervals with their durations: the same in both dialogs,
// placed from (x, y) and the given width. The rows are as tall as their widgets, no taller.
void AddSettingsControls(DialogTemplate& dialog, int x, int y, int width)
{
    // The local y moves down block by block: 60 for the comments, 14 for the row of points, then a
    // frame of 114. The whole takes 188 units, and the callers place the alarm frame two units
    // below that.
    auto& c = dialog.controls;
    c.push_back({ControlKind::GroupBox, -1, "Comments", x, y, width, 58});
    for (int i = 0; i < 4; ++i) {
        c.push_back(Label(FormatText("Line %d", i + 1).c_str(), x + 6, y + 11 + 12 * i, 26));
        c.push_back(Field(FirstComment + i, x + 34, y + 9 + 12 * i, width - 40));
    }
    y += 60;
    c.push_back({ControlKind::CheckBox, WrapBox, "Wrap  Around", x + 6, y + 1, 70, 10, TabGroup});
    c.push_back(Label("Calculate for", x + 80, y + 2, 56));
    c.push_back(Field(PointsField, x + 138, y, 44));
    c.push_back(Label("points", x + 186, y + 2, 30));
    y += 14;
    c.push_back({ControlKind::GroupBox, -1, "Interval", x, y, 70, 114});
    c.push_back({ControlKind::GroupBox, -1, "Logging Time", x + 74, y, width - 74, 114});
    // Only the first radio button starts a group, so the others belong to it and exclude each
    // other. Thirteen rows of 8 units take 104 of the frame's 114.
    for (int i = 0; i < IntervalChoiceCount; ++i) {
        c.push_back({ControlKind::RadioButton, FirstInterval + i, IntervalTexts[i], x + 6, y + 8 + 8 * i, 58, 8,
                     i == 0 ? TabGroup : WS_VISIBLE});
        c.push_back({ControlKind::Edit, FirstDuration + i, "", x + 80, y + 8 + 8 * i, width - 86, 8,
                     WS_VISIBLE | ES_READONLY});
    }
}

// The frame of the two alarms and the reset time, placed from (x, y) and the given width.
void AddAlarmControls(DialogTemplate& dialog, const DialogIds& ids, int x, int y, int width, const char* title,
                      const char* valueHeading, const char* resetText, bool rowNames)
{
    auto& c = dialog.controls;
    c.push_back({ControlKind::GroupBox, -1, title, x, y, width, 58});
    // Row names need room at the left, so the columns shift by 14 units when they are shown.
    const int left = rowNames ? x + 20 : x + 6;
    c.push_back(Label("Limit type", left, y + 8, 50));
    c.push_back(Label(valueHeading, left + 54, y + 8, 92));
    c.push_back(Label("Time (min)", left + 150, y + 8, 40));
    for (int a = 0; a < 2; ++a) {
        const int row = y + 17 + 13 * a;
        if (rowNames)
            c.push_back(Label(a == 0 ? "A1" : "A2", x + 6, row + 2, 12));
        c.push_back({ControlKind::DropDownList, Alarm1Limit + a, "", left, row, 50, 40, TabGroup});
        c.push_back(Field(ids.alarmValue[a], left + 54, row, 60));
        c.push_back(Field(Alarm1Minutes + a, left + 150, row, 36));
    }
    const int row = y + 44;
    c.push_back({ControlKind::CheckBox, ids.resetBox, resetText, x + 6, row + 1, 100, 10, TabGroup});
    c.push_back(Label("Hour", x + 108, row + 2, 20));
    c.push_back(Field(ResetHourField, x + 130, row, 16));
    c.push_back(Label("Min", x + 150, row + 2, 16));
    c.push_back(Field(ResetMinuteField, x + 168, row, 16));
}

}  // namespace

// ---- public ------------------------------------------------------------------------------

std::string FormatDuration(double seconds)
{
    // Moves to the next larger unit only while that would give more than 1.5, so short spans keep
    // the finer unit: 90 seconds stay seconds, 3600 seconds become 60 minutes and 7200 seconds
    // become 2 hours. The unit is tested first because there is no factor beyond the year.
    constexpr double Factors[] = {60, 60, 24, 365};
    constexpr const char* Singular[] = {" sec  ", " min  ", " hour ", " day  ", " year "};
    constexpr const char* Plural[] = {" sec  ", " min  ", " hours", " days ", " years"};
    double v = seconds;
    int unit = 0;
    while (unit < 4 && v / Factors[unit] > 1.5)
        v /= Factors[unit++];
    std::string text;
    // From 10 up the number is whole and padded with two blanks; below that it has one decimal,
    // and a ".0" turns into two blanks. So "2  " and "2.9" take the same width.
    if (v >= 10) {
        text = FormatText("%0.0lf  ", v);
    } else {
        text = FormatText("%0.1lf", v);
        if (text.size() >= 2 && text.back() == '0')
            text.replace(text.size() - 2, 2, "  ");
    }
    return text + Translate(text == "1  " ? Singular[unit] : Plural[unit]);
}

bool ReadLoggerSettings(const std::string& path, LoggerSettings& settings)
{
    // A file that cannot be opened ends the function before anything is changed, so the caller
    // keeps its settings.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    // Read as the text mode of the file's home system would: line ends of CR LF become LF.
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // After the erase the LF stands at the same position, and the search goes on from there. A CR
    // without an LF stays.
    for (std::size_t at = content.find("\r\n"); at != std::string::npos; at = content.find("\r\n", at))
        content.erase(at, 1);
    std::istringstream in(content);
    in.imbue(std::locale::classic());

    const bool markerRead = ReadValue(in, settings.savedMarker);
    // Takes the line end that the number before it leaves in the stream; without this the first
    // comment line would come out empty.
    in.get();
    for (std::string& line : settings.commentLines)
        ReadCommentLine(in, line);
    // The time at which the dialog was opened, as WriteLoggerSettings puts it down; read only to
    // get past it.
    int opened[6] = {};
    for (int& value : opened)
        ReadValue(in, value);
    ReadValue(in, settings.wrapAround);
    const bool intervalRead = ReadValue(in, settings.intervalIndex);
    ReadValue(in, settings.points);
    // Set before the reads below, so a file that ends here turns the alarms and the reset time off
    // instead of keeping those of an earlier load.
    for (int a = 0; a < 2; ++a) {
        settings.alarmValue[a] = 0;
        settings.alarmMinutes[a] = 1;
        settings.alarmLimitType[a] = AlarmNone;
    }
    settings.resetHour = settings.resetMinute = settings.resetTimeOn = 0;
    ReadValue(in, settings.alarmValue[0]);
    ReadValue(in, settings.alarmValue[1]);
    ReadValue(in, settings.alarmMinutes[0]);
    ReadValue(in, settings.alarmMinutes[1]);
    ReadValue(in, settings.resetHour);
    ReadValue(in, settings.resetMinute);
    ReadValue(in, settings.alarmLimitType[0]);
    ReadValue(in, settings.alarmLimitType[1]);
    ReadValue(in, settings.resetTimeOn);
    // An emptied points field is saved as 0, and such a file comes back with 10600 points.
    if (settings.points <= 1)
        settings.points = DefaultPoints;
    // The file holds both one higher than the program counts them; a value the file did not
    // give is already in the program's count.
    if (markerRead)
        --settings.savedMarker;
    if (intervalRead)
        --settings.intervalIndex;
    return true;
}

bool WriteLoggerSettings(const std::string& path, const LoggerSettings& settings, const std::tm& opened)
{
    std::ostringstream out;
    // A locale with digit grouping could write 10600 as 10,600, which ReadLoggerSettings would
    // take as 10. The order of the values below must also match the order in which that function
    // reads them.
    out.imbue(std::locale::classic());
    const char* const eol = "\r\n";
    out << settings.savedMarker + 1 << eol;
    for (const std::string& line : settings.commentLines)
        out << line << eol;
    // Written as the tm counts them, so March is 2 and the year 2024 is 124.
    out << opened.tm_sec << "  " << opened.tm_min << "  " << opened.tm_hour << "  " << opened.tm_mday << "  "
        << opened.tm_mon << "  " << opened.tm_year << " " << eol;
    out << settings.wrapAround << "  " << settings.intervalIndex + 1 << eol;
    out << settings.points << eol;
    // The stream's default floating form is that of "%g".
    out << static_cast<double>(settings.alarmValue[0]) << ' ' << static_cast<double>(settings.alarmValue[1]) << ' '
        << settings.alarmMinutes[0] << ' ' << settings.alarmMinutes[1] << eol;
    out << settings.resetHour << ' ' << settings.resetMinute << eol;
    out << settings.alarmLimitType[0] << ' ' << settings.alarmLimitType[1] << ' ' << settings.resetTimeOn << eol;

    // Written beside the file and moved over it, so that a failed write leaves the old settings.
    return platform::ReplaceFile(path, out.str());
}

std::time_t KeepStartInRange(std::time_t chosen, std::time_t now)
{
    if (chosen < now)
        return now;
    std::tm limit = LocalTime(now);
    // Seven calendar days, not seven times 86400 seconds, so the limit keeps the clock time across
    // a change to or from summer time. A day such as 29 + 7 = 36 is carried into the next month by
    // Normalised.
    limit.tm_mday += WeekDays;
    const std::time_t latest = Normalised(limit);
    return chosen > latest ? latest : chosen;
}

std::time_t StartOnDay(std::time_t chosen, std::time_t now, int day)
{
    const std::tm today = LocalTime(now);
    std::tm start = LocalTime(chosen);
    start.tm_mday = day;
    // A day number before today's is taken as next month's: on 28 March, 30 stays in March and 3
    // means 3 April. The hour, minute and second stay those already chosen, and the refresh that
    // follows applies the limit of a week.
    start.tm_mon = day >= today.tm_mday ? today.tm_mon : today.tm_mon + 1;
    return Normalised(start);
}

namespace {

void RunSettingsDialog(const char* templateName, DLGPROC procedure)
{
    // The result is not needed: without a file the dialog opens with what Settings already holds.
    // With one, values changed earlier but not saved are replaced by the file's.
    ReadLoggerSettings(SideFilePath(SideFileLoggerSettings), Settings);
    // Taken before the dialog runs, because the file records when it was opened, not when it was
    // saved.
    const std::tm opened = LocalTime(std::time(nullptr));
    int done = 0;
    // The pointer aims at a local variable, so the outer dialog's flag, or null, has to be put
    // back before this function returns.
    int* const outerDone = dialogDone;
    dialogDone = &done;
    RunModalDialog(ProgramInstance, templateName, MainWindow, procedure, &done);
    dialogDone = outerDone;
    // Only Save gives 1. After Exit or closing the file stays as it was, though Settings keeps
    // what was taken from the fields.
    if (done != 1)
        return;
    const std::string path = SideFilePathCreate(SideFileLoggerSettings);
    if (!WriteLoggerSettings(path, Settings, opened))
        MessageBox(MainWindow, FormatText(Translate("Can not open file:%s ?"), path.c_str()).c_str(),
                   Translate("Error"), MB_OK | MB_ICONWARNING);
}

}  // namespace

void SetupLoggerDialog()
{
    RunSettingsDialog("SETUPLOGGER", SetupLoggerDlgProc);
}

void StartLoggerDialog(PortSlot& slot)
{
    // Kept and put back like the done flag, so that a dialog opened inside another does not change
    // the outer one's slot. The slot given must live until the dialog ends.
    PortSlot* const outerSlot = startSlot;
    startSlot = &slot;
    RunSettingsDialog("STARTSETLOG", StartLoggerDlgProc);
    startSlot = outerSlot;
}

INT_PTR SetupLoggerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        ShowSettings(dialog, SetupIds);
        // ShowSettings has already set the focus, and TRUE would let Windows move it.
        return FALSE;
    }
    return CommonMessage(dialog, message, wParam, SetupIds);
}

INT_PTR StartLoggerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // Comes before InitStartDialog, which only fills what this dialog has in addition.
        ShowSettings(dialog, StartIds);
        InitStartDialog(dialog);
        return FALSE;
    }
    // No return here: CommonMessage still has to see the message to record the end of the dialog.
    if (message == WM_DESTROY)
        KillTimer(dialog, RefreshTimer);
    if (message == WM_TIMER && wParam == RefreshTimer) {
        RefreshTimes(dialog);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        // While the information dialog runs, the buttons that could end this one wait.
        if (infoBusy && (id == InfoButton || id == StartButton || id == SaveButton || id == ExitButton))
            return TRUE;
        for (const ArrowButton& arrow : Arrows) {
            if (id == arrow.id && code == BN_CLICKED) {
                MoveStart(dialog, arrow);
                return TRUE;
            }
        }
        // The start fields are read when the focus leaves them, not at each key, so a half-typed
        // number does not move the start. Month and year, at offsets 1 and 2, are read-only and
        // therefore left out.
        if (code == EN_KILLFOCUS && (id == FirstStartField || (id >= FirstStartField + 3 && id <= FirstStartField + 5))) {
            StartFieldLeft(dialog, id);
            return TRUE;
        }
        if (id == DelayBox && code == BN_CLICKED) {
            DelayedStart.delay = Checked(dialog, DelayBox);
            // Forgets the chosen time; the next refresh sets it to now.
            if (!DelayedStart.delay)
                DelayedStart.chosen = 0;
            return TRUE;
        }
        if (id == InfoButton) {
            infoBusy = true;
            ShowInfo(dialog, *startSlot);
            infoBusy = false;
            return TRUE;
        }
        if (id == StartButton) {
            // Starting neither ends the dialog nor writes the settings file, so several tries are
            // possible and saving remains a step of its own.
            if (CollectSettings(dialog, StartIds))
                StartNow(dialog, *startSlot);
            return TRUE;
        }
    }
    return CommonMessage(dialog, message, wParam, StartIds);
}

DialogTemplate SetupLoggerTemplate()
{
    DialogTemplate dialog = DialogShell("SETUPLOGGER", "Setup  Logger", 255, 273);
    AddSettingsControls(dialog, 4, 2, 246);
    // The settings controls reach from 2 to 190, this frame from 192 to 250, and the buttons
    // follow at 256.
    AddAlarmControls(dialog, SetupIds, 4, 192, 246, "Alarm features", "Temperature (C degrees)",
                     "Reset Time ( 24 hours)", false);
    auto& c = dialog.controls;
    c.push_back(Label("(for sen1.sda only)", 70, 192, 80));
    c.push_back({ControlKind::Button, SaveButton, "Save Settings", 140, 256, 56, 12, TabGroup});
    c.push_back({ControlKind::Button, ExitButton, "Exit", 200, 256, 50, 12, TabGroup});
    return dialog;
}

DialogTemplate StartLoggerTemplate()
{
    DialogTemplate dialog = DialogShell("STARTSETLOG", "Start Logger", 296, 270);
    auto& c = dialog.controls;
    c.push_back(Label("Start Logger on COM", 4, 2, 160, HeadingText));
    AddSettingsControls(dialog, 4, 12, 226);
    // The clock column right of the settings: day, month and year above hour, minute and second.
    const int x = 234;
    // These columns serve both clocks: i % 3 picks the column and i / 3 the row, so fields 0 to 2
    // form the date and 3 to 5 the time below it.
    const int columnX[3] = {x, x + 20, x + 40};
    const int columnWidth[3] = {18, 18, 20};
    c.push_back(Label("Current Time", x, 12, 60));
    for (int i = 0; i < 6; ++i)
        c.push_back(Field(FirstCurrentField + i, columnX[i % 3], 22 + (i / 3) * 14, columnWidth[i % 3],
                          WS_VISIBLE | ES_READONLY));
    c.push_back(Label("Start Time", x, 52, 60));
    for (const ArrowButton& arrow : Arrows) {
        // Day above and below the day field; hours, minutes and seconds in pairs of 10 and 1.
        const int column = arrow.field == &std::tm::tm_mday ? 0 : arrow.field == &std::tm::tm_hour ? 0
                           : arrow.field == &std::tm::tm_min ? 1 : 2;
        const bool day = arrow.field == &std::tm::tm_mday;
        // The steps of ten take the left half of the column and the steps of one the right half,
        // each 9 units wide; a day arrow spans both.
        const int half = std::abs(arrow.amount) == 10 ? 0 : 1;
        const int ax = columnX[column] + (day ? 0 : half * 9);
        // Fits the fields placed below: the day field reaches from 72 to 84, with arrows of height
        // 10 at 61 and 85, and the time fields from 108 to 120, with arrows at 97 and 121.
        const int ay = day ? (arrow.up ? 61 : 85) : (arrow.up ? 97 : 121);
        c.push_back({ControlKind::Button, arrow.id, "", ax, ay, day ? 18 : 9, 10, WS_VISIBLE});
    }
    for (int i = 0; i < 6; ++i) {
        // Month and year are only shown, since StartOnDay finds the month from the day.
        const bool typed = i == 0 || i >= 3;
        c.push_back(Field(FirstStartField + i, columnX[i % 3], 72 + (i / 3) * 36, columnWidth[i % 3],
                          typed ? TabGroup | ES_NUMBER : WS_VISIBLE | ES_READONLY));
    }
    c.push_back({ControlKind::CheckBox, DelayBox, "Delay Start", x, 134, 58, 10, TabGroup});
    c.push_back({ControlKind::Picture, PictureControl, "", x - 2, 146, 64, 64, 0});
    AddAlarmControls(dialog, StartIds, 4, 202, 226, "Alarm features (for sen1.sda only)", "Value (deg C, mA etc.)",
                     "Reset Time (24 hrs)", true);
    c.push_back({ControlKind::Button, InfoButton, "Info", x, 204, 58, 12, TabGroup});
    c.push_back({ControlKind::Button, StartButton, "Start Logger", x, 218, 58, 12, TabGroup});
    c.push_back({ControlKind::Button, SaveButton, "Save Settings", x, 232, 58, 12, TabGroup});
    c.push_back({ControlKind::Button, ExitButton, "Exit", x, 246, 58, 12, TabGroup});
    return dialog;
}
