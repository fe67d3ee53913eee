/*
 * Guards the service functions with a password taken from the environment and runs a hexadecimal
 * editor on a logger's memory. A right password sets ServiceUnlocked and sends the main window the
 * command for the editor; ServiceMemoryDialog then binds the editor to one port slot and resets
 * its state. Navigation, the read timer and the write commands lead to ReadAndShow, which fills
 * the shared header and block from the logger and has ShowDump display them. The write commands
 * check their fields first, then write and read again, so the screen follows the logger. The
 * editor's state sits in file-level variables, so one editor runs at a time.
 */
#include "service_edition.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "dialog_support.h"
#include "language_catalogue.h"
#include "logger_memory.h"
#include "logger_reads.h"
#include "logger_writes.h"
#include "service_reads.h"
#include "text_format.h"

using namespace win;

namespace {

// ---- the password ----------------------------------------------------------------------

// The password is kept scrambled: each character combined with a mask of its position.
constexpr std::uint8_t Mask(int position)
{
    // The cast keeps the low eight bits, so the mask wraps: position 4 gives 240 and position 5
    // gives 277 - 256 = 21. It is applied with exclusive or, so the same call scrambles and
    // restores: 'A' (0x41) at position 0 becomes 0x1D, and 0x1D ^ 0x5C is 0x41 again.
    return static_cast<std::uint8_t>(0x5C + 37 * position);
}

using ScrambledPassword = std::array<std::uint8_t, ServicePasswordLength>;

// Why nothing can unlock, as the password box says it: the setting is missing or has the wrong
// length. Empty when the setting holds a password. The program has no password of its own.
std::string PasswordSettingProblem()
{
    const char* setting = std::getenv(ServicePasswordSetting);
    if (setting == nullptr)
        return FormatText(Translate("Locked: set %s"), ServicePasswordSetting);
    // Reached only with a setting present, which strlen needs. The length counts bytes, so a
    // character stored in several bytes counts several times.
    if (std::strlen(setting) != ServicePasswordLength)
        return FormatText(Translate("%s: %d characters"), ServicePasswordSetting, ServicePasswordLength);
    return {};
}

// The password in force, scrambled; none when the setting is missing or has the wrong length,
// so that nothing unlocks.
bool ServicePassword(ScrambledPassword& password)
{
    // An empty answer proves that the setting exists and has ServicePasswordLength characters; the
    // loop below relies on that and tests nothing itself.
    const std::string problem = PasswordSettingProblem();
    if (!problem.empty()) {
        std::fprintf(stderr, "%s; the service functions stay locked\n", problem.c_str());
        return false;
    }
    const char* setting = std::getenv(ServicePasswordSetting);
    for (int i = 0; i < ServicePasswordLength; ++i)
        password[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(setting[i] ^ Mask(i));
    return true;
}

// Longer than the password, because MatchesServicePassword accepts an entry with more characters
// after the right ones.
constexpr int PasswordEntryLength = 37;
constexpr int PasswordNote = 112;
constexpr int PasswordField = 113;
constexpr int PasswordEnterButton = 301;
constexpr int PasswordCancelButton = 102;

char passwordEntry[PasswordEntryLength + 1] = {};
// Set to 1 by Enter, Cancel and closing alike; whether the lock opens depends on passwordEntry
// alone.
int passwordDone = 0;

// ---- the memory editor -------------------------------------------------------------------

enum : int {
    // Rows are addressed by arithmetic: row r has its address at FirstRowAddress + r and its bytes
    // at FirstRow + r, so the 16 numbers from 501 and from 601 must stay free of other controls.
    // The two headings sit one number below, which lets OpenEditor clear heading and rows in one
    // loop.
    ExitButton = 102,
    AddressField = 103,
    ValuesField = 104,
    LetterList = 105,
    SerialField = 106,
    SensorField = 107,
    EnterButton = 108,
    StopButton = 109,
    WriteButton = 110,
    LocateButton = 111,
    BeginButton = 300,
    UpButton = 301,
    ReadOnceButton = 302,
    ReadOnButton = 303,
    DownButton = 304,
    EndButton = 305,
    AddressHead = 500,
    FirstRowAddress = 501,
    HeaderLine = 599,
    ColumnHead = 600,
    FirstRow = 601,
    // Belongs to no control: OpenEditor and ServiceReadTimer post it to ask for a read. Its high
    // word is 0, like BN_CLICKED, so it passes the same test as a button click.
    ReadCommand = 0x4044,
    ReadTimer = 2,
};

constexpr int Rows = 16;
// Must stay 16 bytes times Rows, or ShowDump would cut rows from beyond the block or leave part of
// it unseen.
constexpr int BlockSize = 256;
// Fifteen rows, not sixteen, so one row stays in view: going down from 0x000 leads to 0x0F0, the
// last row of the page before.
constexpr unsigned PageStep = 240;
constexpr int FallbackMemorySize = 2048;
constexpr UINT ReadIntervalMs = 100;
// Lines up with DumpRow: eight bytes of three characters, the bar and its blank, and eight more
// bytes put the character part at position 24 + 2 + 24 = 50.
constexpr const char* ColumnHeadText =
    "+0 +1 +2 +3 +4 +5 +6 +7 | +8 +9 +A +B +C +D +E +F 0123456789ABCDEF";

// Indexed by the upper four bits of the header's state byte, so all 16 places must be filled.
constexpr const char* IntervalNames[16] = {"0 sec",  "1 sec",  "2 sec",   "5 sec",   "10 sec",   "30 sec",
                                           "1 min",  "2 min",  "5 min",   "10 min",  "30 min",   "1 hour",
                                           "2 hours", "6 hours", "12 hours", "1 day"};

struct NavigationButton {
    int id;
    const char* bitmap;
};
// In the order a click on the editor is tested against them.
constexpr NavigationButton NavigationButtons[] = {
    {ReadOnButton, "BMEMUPDC"}, {EndButton, "BMEMEND"}, {DownButton, "BMEMDN"},
    {UpButton, "BMEMUP"},       {BeginButton, "BMEMBEG"}, {ReadOnceButton, "BMEMUPD"},
};

// Points to the caller's slot; ServiceMemoryDialog must have set it before GetServiceMemorySize or
// a read is called.
PortSlot* editorSlot = nullptr;
unsigned currentAddress = 0;
// Expected to be a power of two, because memorySize - 1 serves as the mask that wraps addresses:
// 2048 gives 0x7FF.
int memorySize = 0;
// Keeps the chain of timer and read going; once it is false the chain breaks at its next link.
bool reading = false;
std::array<std::uint8_t, EditorHeaderSize> editorHeader{};
std::array<std::uint8_t, BlockSize> editorBlock{};
int editorDone = 0;

// Pass the untranslated text, since the catalogue lookup happens here.
void ShowError(const char* text)
{
    MessageBox(MainWindow, Translate(text), Translate("Error"), MB_OK);
}

// The timer is not killed here: when it next fires, ServiceReadTimer kills it, finds reading false
// and posts nothing. A read command already in the queue still runs once, but ReadAndShow then
// arms no new timer.
void StopReading(HWND dialog)
{
    reading = false;
    EnableWindow(GetDlgItem(dialog, StopButton), FALSE);
}

// A hexadecimal number and nothing else but blanks around it.
bool ParseHex(const std::string& text, unsigned long& value)
{
    // After the conversion end shows where strtoul stopped: "7F0 " passes as 0x7F0, "7G" stops at
    // the G and fails, and an empty field leaves end at begin.
    char* end = nullptr;
    const char* begin = text.c_str();
    value = std::strtoul(begin, &end, 16);
    if (end == begin)
        return false;
    while (*end == ' ')
        ++end;
    return *end == '\0';
}

// Letters, digits, punctuation and the space show as themselves in the dump, the rest as dots.
char DumpChar(std::uint8_t byte)
{
    return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

// Goes over the bytes twice: 0x41 appears as "41 " in the first part and as A in the second. The
// character part starts in the same column only for rows of equal length.
std::string DumpRow(std::span<const std::uint8_t> bytes)
{
    std::string row;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        row += FormatText("%02X ", bytes[i]);
        if (i == 7)
            row += "| ";
    }
    for (const std::uint8_t byte : bytes)
        row += DumpChar(byte);
    return row;
}

// The state byte carries the interval in its upper four bits, 0x08 for a wrapped memory and the
// run state below that. For example 0x53 has interval 5, "30 sec", a log count because 0x08 is
// clear, and " stopped" because its low two bits are both set.
std::string HeaderLineText()
{
    const auto& h = editorHeader;
    const char letter = static_cast<char>(h[HeaderOffset::TypeLetter]);
    // The serial number is stored low byte first: 0x39, 0x30 gives 0x3039, which is 12345.
    std::string line = FormatText("%c%05d-%u", letter, h[0] | h[1] << 8, unsigned{h[HeaderOffset::SensorNumber]});
    const std::uint8_t state = h[HeaderOffset::StateByte];
    if (state & 0x08) {
        line += " Wrap/";
    } else {
        // LogCount is given a header of full LoggerHeaderSize, so the editor's bytes are padded
        // with zeros; EditorHeaderSize must not exceed that size.
        std::array<std::uint8_t, LoggerHeaderSize> padded{};
        std::ranges::copy(h, padded.begin());
        line += FormatText(" %lu logs/", static_cast<unsigned long>(LogCount(padded)));
    }
    line += IntervalNames[state >> 4];
    // The 0x04 bit is tested first and wins, so low bits of 0x07 read as delayed, not stopped.
    line += (state & 0x04) ? " delayed" : (state & 0x03) == 0x03 ? " stopped" : " logged";
    const std::uint8_t* start = &h[HeaderOffset::StartTime];
    // The bytes run from year to second, with the year counted from 1900: 124, 3, 9 prints as
    // 9/03/2024.
    line += FormatText(" Start:%d/%02d/%04d ", start[2], start[1], start[0] + 1900);
    line += FormatText(" %d:%02d:%02d", start[3], start[4], start[5]);
    return line;
}

// Also rewrites the identity and address fields, so each successful read replaces what the user
// has typed there.
void ShowDump(HWND dialog)
{
    const char letter = static_cast<char>(editorHeader[HeaderOffset::TypeLetter]);
    // Entry 0 of the list is the dash, so 'A' (65) is entry 1 and 'Z' entry 26; a byte that is no
    // capital letter selects the dash.
    const int entry = letter >= 'A' && letter <= 'Z' ? letter - 64 : 0;
    SendDlgItemMessage(dialog, LetterList, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    SetDialogItemText(dialog, SerialField, FormatText("%04u", unsigned(editorHeader[0] | editorHeader[1] << 8)));
    SetDialogItemText(dialog, SensorField, FormatText("%u", unsigned{editorHeader[HeaderOffset::SensorNumber]}));
    SetDialogItemText(dialog, HeaderLine, HeaderLineText());
    SetDialogItemText(dialog, AddressField, FormatText("%04lX", static_cast<unsigned long>(currentAddress & 0xFFFF)));
    SetDialogItemText(dialog, AddressHead, "");
    SetDialogItemText(dialog, ColumnHead, ColumnHeadText);
    const unsigned mask = static_cast<unsigned>(memorySize - 1);
    for (int row = 0; row < Rows; ++row) {
        // Wraps the row addresses at the end of the memory: with 2048 bytes and a start of 0x7F0,
        // the second row is 0x800 & 0x7FF = 0x000.
        const unsigned address = (currentAddress + 16u * static_cast<unsigned>(row)) & mask;
        SetDialogItemText(dialog, FirstRowAddress + row, FormatText("%04lX", static_cast<unsigned long>(address)));
        SetDialogItemText(dialog, FirstRow + row,
                DumpRow(std::span<const std::uint8_t>(editorBlock).subspan(static_cast<std::size_t>(16 * row), 16)));
    }
}

// After a failed read the old dump stays on the screen, with "Reading Error" in the header line to
// mark it.
void ReadAndShow(HWND dialog)
{
    if (!reading)
        SetDialogItemText(dialog, HeaderLine, "");
    DrawPictureInControl(dialog, PictureControl, BusyPicture, 0);
    const int rc = ReadHeaderAndBlock(*editorSlot, editorHeader, currentAddress, editorBlock, memorySize);
    DrawPictureInControl(dialog, PictureControl, IdlePicture, 0);
    if (rc != 0) {
        MessageBox(dialog, FormatText(Translate("Communication error detected %d"), rc).c_str(),
                   Translate("Start Error"), MB_OK);
        SetDialogItemText(dialog, HeaderLine, "Reading Error");
    } else {
        ShowDump(dialog);
    }
    // Armed only after the read and a possible error box are finished, so a slow link stretches
    // the interval instead of piling up reads.
    if (reading)
        SetTimer(dialog, ReadTimer, ReadIntervalMs, ServiceReadTimer);
}

void Navigate(HWND dialog, int id)
{
    const unsigned mask = static_cast<unsigned>(memorySize - 1);
    switch (id) {
    case BeginButton:
        currentAddress = 0;
        break;
    case UpButton:
        // The unsigned subtraction wraps below zero and the mask brings it back: from 0x000 with
        // 2048 bytes it gives 0x710, a page whose last row is 0x000 again.
        currentAddress = (currentAddress - PageStep) & mask;
        break;
    case DownButton:
        currentAddress = (currentAddress + PageStep) & mask;
        break;
    case EndButton:
        // The start of the last 256 bytes: 0x7FF & ~0xFF is 0x700.
        currentAddress = mask & ~0xFFu;
        break;
    default:  // read once
        break;
    }
    ReadAndShow(dialog);
}

// Only arms the timer; the first read follows when it fires.
void ReadContinuously(HWND dialog)
{
    reading = true;
    EnableWindow(GetDlgItem(dialog, StopButton), TRUE);
    SetTimer(dialog, ReadTimer, ReadIntervalMs, ServiceReadTimer);
}

void LocateCommand(HWND dialog)
{
    unsigned long address = 0;
    if (!ParseHex(DialogItemText(dialog, AddressField), address)) {
        RefuseDialogItem(dialog, AddressField);
        return;
    }
    currentAddress = static_cast<unsigned>(address);
    ReadAndShow(dialog);
}

// The blank-separated hexadecimal numbers of the field, each taken as its low byte; false at
// the first piece that is not a number.
bool ParseValues(const std::string& text, std::vector<std::uint8_t>& values)
{
    const char* p = text.c_str();
    for (;;) {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            return true;
        char* end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 16);
        // A number must end at a blank or at the end of the text. "1 A2 1FF" gives 0x01, 0xA2 and
        // 0xFF, while "1 G" fails with 0x01 already stored, so a caller must drop the values on
        // failure.
        if (end == p || (*end != ' ' && *end != '\0'))
            return false;
        values.push_back(static_cast<std::uint8_t>(value & 0xFF));
        p = end;
    }
}

void WriteValuesCommand(HWND dialog)
{
    StopReading(dialog);
    unsigned long address = 0;
    if (!ParseHex(DialogItemText(dialog, AddressField), address)) {
        RefuseDialogItem(dialog, AddressField);
        return;
    }
    currentAddress = static_cast<unsigned>(address);
    std::vector<std::uint8_t> values;
    // ParseValues accepts an empty field and returns no values, hence the second test.
    if (!ParseValues(DialogItemText(dialog, ValuesField), values) || values.empty()) {
        RefuseDialogItem(dialog, ValuesField);
        return;
    }
    const unsigned long size = static_cast<unsigned long>(GetServiceMemorySize());
    // The address is tested first, so size - address cannot fall below zero, and no sum is formed
    // that could overflow. With 2048 bytes and address 0x7FE, two values fit and three are
    // refused.
    if (address >= size || values.size() > size - address) {
        RefuseDialogItem(dialog, AddressField);
        return;
    }
    DrawPictureInControl(dialog, PictureControl, BusyPicture, 0);
    int written = 0;
    if (WriteMemory(*editorSlot, static_cast<int>(address), written, values) != 0)
        ShowError("Writing memory error");
    // Done after a failed write too, to show what the memory holds now.
    ReadAndShow(dialog);
}

// All three fields are checked before the first write, so a refused field changes nothing in the
// logger.
void EnterIdentityCommand(HWND dialog)
{
    StopReading(dialog);
    const LRESULT entry = SendDlgItemMessage(dialog, LetterList, CB_GETCURSEL, 0, 0);
    // Entry 0 is the dash and CB_ERR, for no selection, is -1; both are refused.
    if (entry < 1 || entry > 26) {
        RefuseDialogItem(dialog, LetterList);
        return;
    }
    BOOL ok = FALSE;
    // The header holds the serial number in 16 bits.
    const UINT serial = GetDlgItemInt(dialog, SerialField, &ok, FALSE);
    if (!ok || serial < 1 || serial > 0xFFFF) {
        RefuseDialogItem(dialog, SerialField);
        return;
    }
    const UINT sensor = GetDlgItemInt(dialog, SensorField, &ok, FALSE);
    if (!ok || sensor > 255) {
        RefuseDialogItem(dialog, SensorField);
        return;
    }
    const auto letter = static_cast<std::uint8_t>(64 + entry);
    const auto serialLow = static_cast<std::uint8_t>(serial & 0xFF);
    const auto serialHigh = static_cast<std::uint8_t>((serial >> 8) & 0xFF);
    const auto sensorByte = static_cast<std::uint8_t>(sensor);

    DrawPictureInControl(dialog, PictureControl, BusyPicture, 0);
    const std::uint8_t serialBytes[2] = {serialLow, serialHigh};
    // Written from the SensorNumber offset on, so the letter's offset must directly follow it.
    const std::uint8_t kindBytes[2] = {sensorByte, letter};
    int written = 0;
    const bool ok1 = WriteMemory(*editorSlot, HeaderOffset::SerialNumber, written, serialBytes) == 0;
    // Skipped when the first write failed, so one failure gives one error box.
    const bool ok2 = ok1 && WriteMemory(*editorSlot, HeaderOffset::SensorNumber, written, kindBytes) == 0;
    if (!ok2) {
        ShowError("Writing memory error");
    } else if (letter == 'C' && editorHeader[HeaderOffset::FirmwareVersion] <= 39) {
        // Older humidity loggers keep their identity in the protected memory as well.
        const std::uint8_t identity[4] = {serialLow, serialHigh, sensorByte, 'C'};
        if (WriteProtected(*editorSlot, 0, identity) != 0)
            ShowError("Writing protected memory error");
    }
    ReadAndShow(dialog);
}

// A click on the editor over one of the navigation buttons acts as that button.
void ClickOnEditor(HWND dialog, LPARAM position)
{
    // LOWORD and HIWORD give unsigned values; the cast to SHORT restores negative coordinates.
    const int x = static_cast<SHORT>(LOWORD(static_cast<WPARAM>(position)));
    const int y = static_cast<SHORT>(HIWORD(static_cast<WPARAM>(position)));
    for (const NavigationButton& button : NavigationButtons) {
        RECT rect;
        // The rectangle comes in screen coordinates and the click in the dialog's own, so both
        // corners are converted before they are compared.
        GetWindowRect(GetDlgItem(dialog, button.id), &rect);
        POINT topLeft{rect.left, rect.top}, bottomRight{rect.right, rect.bottom};
        ScreenToClient(dialog, &topLeft);
        ScreenToClient(dialog, &bottomRight);
        if (x >= topLeft.x && x < bottomRight.x && y >= topLeft.y && y < bottomRight.y) {
            // Called for its effect on memorySize, from which Navigate makes its mask.
            GetServiceMemorySize();
            SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(button.id), 0);
            return;
        }
    }
}

void OpenEditor(HWND dialog)
{
    TranslateWindowTexts(dialog);
    for (int id = ColumnHead; id <= ColumnHead + Rows; ++id)
        SetDialogItemText(dialog, id, "");
    for (int id = AddressHead; id <= AddressHead + Rows; ++id)
        SetDialogItemText(dialog, id, "");
    // The dash must be added first, because the list position serves as the letter's number.
    SendDlgItemMessage(dialog, LetterList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("-"));
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const char text[2] = {letter, '\0'};
        SendDlgItemMessage(dialog, LetterList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendDlgItemMessage(dialog, LetterList, CB_SETCURSEL, 0, 0);
    SetDialogItemText(dialog, SensorField, "");
    // Posted, not sent, so that the read waits until the set-up here is complete.
    PostMessage(dialog, WM_COMMAND, ReadCommand, 0);
    for (const NavigationButton& button : NavigationButtons)
        SendDlgItemMessage(dialog, button.id, BM_SETIMAGE, IMAGE_BITMAP,
                           reinterpret_cast<LPARAM>(LoadBitmap(ProgramInstance, button.bitmap)));
    EnableWindow(GetDlgItem(dialog, StopButton), FALSE);
}

// ---- templates ---------------------------------------------------------------------------

constexpr DWORD TabGroup = WS_VISIBLE | WS_TABSTOP | WS_GROUP;

ControlTemplate Label(const char* text, int x, int y, int cx, int id = -1)
{
    return {ControlKind::Static, id, text, x, y, cx, 8};
}

ControlTemplate Button(int id, const char* text, int x, int y, int cx = 50, DWORD style = TabGroup)
{
    return {ControlKind::Button, id, text, x, y, cx, 14, style};
}

ControlTemplate Field(int id, int x, int y, int cx, DWORD style = TabGroup)
{
    return {ControlKind::Edit, id, "", x, y, cx, 12, style};
}

}  // namespace

// ---- the lock ------------------------------------------------------------------------------

int MatchesServicePassword(const char* entry)
{
    ScrambledPassword password{};
    if (!ServicePassword(password))
        return 0;
    // An entry shorter than the password meets its terminator, which no password character
    // is, and ends the comparison there.
    for (int i = 0; i < ServicePasswordLength; ++i)
        if (static_cast<std::uint8_t>(entry[i]) != (password[static_cast<std::size_t>(i)] ^ Mask(i)))
            return 0;
    // Both sides of the comparison lie between 0 and 255. Without the cast of the entry's
    // character, one above 0x7F could be negative and would not match.
    return 1;
}

int AskServicePassword(HWND mainWindow)
{
    // Cleared first so that Cancel leaves an empty entry, which cannot match.
    std::fill(std::begin(passwordEntry), std::end(passwordEntry), '\0');
    passwordDone = 0;
    RunModalDialog(ProgramInstance, "PASSWDLG", mainWindow, PasswordDlgProc, &passwordDone);
    const int match = MatchesServicePassword(passwordEntry);
    std::fill(std::begin(passwordEntry), std::end(passwordEntry), '\0');
    return match;
}

void ServiceLockCommand(HWND mainWindow)
{
    if (ServiceUnlocked) {
        ServiceUnlocked = 0;
        return;
    }
    ServiceUnlocked = AskServicePassword(mainWindow);
    if (ServiceUnlocked)
        SendMessage(mainWindow, WM_COMMAND, ServiceEditorCommandId, 0);
}

INT_PTR PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        TranslateWindowTexts(dialog);
        if (const std::string problem = PasswordSettingProblem(); !problem.empty())
            SetDlgItemText(dialog, PasswordNote, problem.c_str());
        SetDlgItemText(dialog, PasswordField, "");
        SetFocus(GetDlgItem(dialog, PasswordField));
        // FALSE tells Windows that the focus is already set and must stay there.
        return FALSE;
    case WM_DESTROY:
    case WM_QUIT:
        passwordDone = 1;
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        switch (LOWORD(wParam)) {
        case PasswordEnterButton:
            // The size counts the terminator, so at most PasswordEntryLength characters arrive and
            // the rest is cut off.
            GetDlgItemText(dialog, PasswordField, passwordEntry, sizeof passwordEntry);
            passwordDone = 1;
            return TRUE;
        case PasswordCancelButton:
        case IDCANCEL:
            passwordDone = 1;
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// ---- the memory editor ---------------------------------------------------------------------

void ServiceMemoryDialog(HWND parent, PortSlot& slot)
{
    // The state is reset before the dialog runs, because its procedure already uses it while
    // opening. The slot must live until this function returns.
    editorDone = 0;
    currentAddress = 0;
    reading = false;
    editorSlot = &slot;
    RunModalDialog(ProgramInstance, "QUORSRV", parent, ServiceMemoryDlgProc, &editorDone);
    // An editor closed during continuous reading would otherwise leave the flag set.
    reading = false;
}

int GetServiceMemorySize()
{
    const int size = GetMemorySize(*editorSlot);
    // A size below 1 would give a useless mask, so the fallback takes its place.
    memorySize = size < 1 ? FallbackMemorySize : size;
    return memorySize;
}

void ServiceReadTimer(HWND window, UINT, UINT_PTR id, DWORD)
{
    // Windows timers repeat until killed, so this makes each one fire once; ReadAndShow sets the
    // next.
    KillTimer(window, id);
    if (reading)
        PostMessage(window, WM_COMMAND, ReadCommand, 0);
}

INT_PTR ServiceMemoryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OpenEditor(dialog);
        return TRUE;
    case WM_PAINT:
        DrawPictureInControl(dialog, PictureControl, IdlePicture, 0);
        return FALSE;
    case WM_LBUTTONDOWN:
        ClickOnEditor(dialog, lParam);
        return TRUE;
    case WM_DESTROY:
        editorDone = 1;
        return TRUE;
    case WM_COMMAND:
        break;
    default:
        return FALSE;
    }
    // Edit fields and the list also report through WM_COMMAND, with their code in the high word;
    // this keeps them from acting as buttons.
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case ReadCommand:
        ReadAndShow(dialog);
        return TRUE;
    case BeginButton:
    case UpButton:
    case DownButton:
    case EndButton:
    case ReadOnceButton:
        Navigate(dialog, LOWORD(wParam));
        return TRUE;
    case ReadOnButton:
        ReadContinuously(dialog);
        return TRUE;
    case StopButton:
        StopReading(dialog);
        return TRUE;
    case LocateButton:
        LocateCommand(dialog);
        return TRUE;
    case WriteButton:
        WriteValuesCommand(dialog);
        return TRUE;
    case EnterButton:
        EnterIdentityCommand(dialog);
        return TRUE;
    case ExitButton:
    case IDCANCEL:
        editorDone = 1;
        return TRUE;
    default:
        return FALSE;
    }
}

DialogTemplate PasswordDialogTemplate()
{
    DialogTemplate dialog;
    dialog.name = "PASSWDLG";
    dialog.caption = "Password";
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    dialog.cx = 190;
    dialog.cy = 62;
    dialog.controls = {
        Label("Enter password", 8, 8, 174, PasswordNote),
        Field(PasswordField, 8, 20, 174, TabGroup | ES_PASSWORD),
        Button(PasswordEnterButton, "Enter", 35, 42, 50, TabGroup | BS_DEFPUSHBUTTON),
        Button(PasswordCancelButton, "Cancel", 105, 42),
    };
    return dialog;
}

DialogTemplate ServiceMemoryTemplate()
{
    DialogTemplate dialog;
    dialog.name = "QUORSRV";
    dialog.caption = "Quor Services";
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    dialog.cx = 340;
    dialog.cy = 250;
    // The dump needs a font of fixed width, or its rows would not line up under the column
    // heading.
    dialog.font = "Courier New";
    auto& c = dialog.controls;
    c.push_back({ControlKind::DropDownList, LetterList, "", 6, 6, 30, 120, TabGroup});
    c.push_back(Field(SerialField, 40, 6, 40));
    c.push_back(Label("(Sensor #)", 84, 8, 40));
    c.push_back(Field(SensorField, 126, 6, 24));
    c.push_back(Button(EnterButton, "Enter", 156, 5));
    c.push_back(Label("", 6, 24, 290, HeaderLine));
    c.push_back(Label("", 6, 38, 24, AddressHead));
    c.push_back(Label("", 34, 38, 300, ColumnHead));
    for (int row = 0; row < Rows; ++row) {
        c.push_back(Label("", 6, 48 + 9 * row, 24, FirstRowAddress + row));
        c.push_back(Label("", 34, 48 + 9 * row, 300, FirstRow + row));
    }
    const int y = 48 + 9 * Rows + 6;
    c.push_back(Field(AddressField, 6, y, 30));
    c.push_back(Button(LocateButton, "Locate", 40, y - 1));
    c.push_back(Field(ValuesField, 96, y, 150));
    c.push_back(Button(WriteButton, "Write Values", 250, y - 1, 60));
    // The order on the screen, from left to right. Buttons 20 wide and 22 apart end at 136, just
    // before the stop button at 140.
    const int navigationIds[] = {BeginButton, UpButton, ReadOnceButton, ReadOnButton, DownButton, EndButton};
    for (int i = 0; i < 6; ++i)
        c.push_back({ControlKind::Button, navigationIds[i], "", 6 + 22 * i, y + 20, 20, 16, TabGroup});
    c.push_back(Button(StopButton, "Stop Reading", 140, y + 21, 60));
    c.push_back({ControlKind::Picture, PictureControl, "", 300, 2, 38, 41, 0});
    c.push_back(Button(ExitButton, "Exit", 250, y + 21, 60));
    return dialog;
}
