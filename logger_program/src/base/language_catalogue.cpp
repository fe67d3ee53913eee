/*
 * Holds the program's English texts in one shared table, each with the translation a language file
 * gives it, if there is one. Reading a file first empties the translations, then parses it line by
 * line and accepts a pair when the English text is listed, has no translation yet and both texts
 * use matching printf conversions. Translate looks texts up there and falls back to the English.
 * The window, menu and date functions go through it, so the file has to be read before they run.
 */
#include "language_catalogue.h"

#include <fstream>
#include <iterator>
#include <unordered_map>

#include "side_files.h"
#include "text_format.h"

namespace {

// Every text of the program that a language file may translate.
const char* const catalogueTexts[] = {
    "Save Settings", "Exit", "Logging Time", "Calculate for", "Start Time", "Options", "Refresh",
    "Auto configuration", "Port Configuration", "Logger Setup", "Dump Memory", "Help", "About",
    "start logger", "options", "refresh", "auto configuration", "port configuration", "logger setup",
    "check cable", "check logger", "download data", "autoload", "info", "print certificate", "choose sensor",
    "data directly", "start logger comments", "start logger wrap", "start logger interval",
    "start logger delay", "start logger info", "Setup  Logger", "Wrap  Around", "1 sec", "2 sec", "5 sec",
    "10 sec", "30 sec", "1 min", "2 min", "5 min", "10 min", "30 min", "1 hour", "2 hour", "6 hour",
    "Reset Time ( 24 hours)", "Save", "Duration for", "points", "Line 1", "Line 2", "Line 3", "Line 4",
    "Interval", "Comments", "Alarm features", "(for sen1.sda only)", "Value (deg C, mA etc.)", "Time (min)",
    "Hour", "Min", "Limit type", "Ports Configuration", "Ports Declaration", "AutoConfiguration on Start",
    "Com 1", "Com 2", "Com 3", "Com 4", "Cancel", "Ports", " Check  Cable on Start", "Set External Sensor",
    "Transmit speed %", "Start Logger", "Set A Logger", "Delay Start", "Reset Time (24 hrs)", "Info",
    "Start", "Current Time", "Start time", "Start Logger on COM", "Alarm features (for sen1.sda only)",
    "Repeat", "OK", "COM4:", "Querying Logger", "Comments:", "About ZKDLW...",
    "Z-Kel Datalogger Communications", "Z-Kel Datalogger Administration",
    "Z-Kel-Quor Dataloggers Communications", "COM1", "COM2", "COM3", "COM4", "High temperaure",
    "Valid for sen1.sda only!", "Default", "Low temperaure", "Reset time", "C degree", "hour", "min",
    " sec  ", " min  ", " hour ", " day  ", " year ", " hours", " days ", " years", "None", "Max", "0 sec",
    "2 hours", "6 hours", "12 hours", "1 day", "Data Transmission !!!", "Do not (dis)connect",
    "Searching for cable", "No transmission now", "OK to (dis)connect", "Cable NOT detected",
    "Cable detected", "Reading ERROR", " delay start", " is logging", " stopped", "Wrap around / ",
    "%lu logs / ", "Start: %d/%02d/%04d", "    at: %d:%02d:%02d", "Battery: %0.1f V ???",
    "Battery: %0.1f V LOW", "Battery: %0.1f V REPL", "Battery: %0.1f V OK", "Sensor: Sen1.sda", "Sensor: %s",
    "Sensor: Sen%03d.sda", "Sensor file for COM%d", "Can not open file", "Reading Error!", "delayed start",
    "is logging", "stopped", "   (%ld%% memory free)", "Start: %d/%02d/%04d  at: %d:%02d:%02d",
    "Sensor: SEN%03d.sda", "Alarm1 Above %0.2f %s (%u min)", "Alarm1 Below %0.2f %s (%u min)", " TRIGGERED",
    "Alarm2 Above %0.2f %s (%u min)", "Alarm2 Below %0.2f %s (%u min)", "Reset Time (24 hours) %02d:%02d",
    "Wrap Around", "File to store data", "Rewrite file:%s ?", "Can not read logger", "Error",
    "Can not open file:%s ?", "Reading Data", "Error of writing to file", "Reading logger error",
    "!                            CERTIFICATE                                  !\r\n",
    " %s Datalogger Set-up details as at %d.%02d.%04d  %d:%02d:%02d\r\n\r\n",
    " Datalogger No:      %c-%05d-%d\r\n\r\n", " Datalogger is       %s\r\n\r\n",
    " Interval:           %s\r\n\r\n", " Start Time:         Date %d.%02d.%04d Time %d:%02d:%02d\r\n\r\n",
    " Comments:           %s\r\n\r\n", " Battery:            %s\r\n\r\n", " Sensor:             %s\r\n\r\n",
    " Actual readings:    %s\r\n\r\n", "Reading error",
    "Do you want to print FormFeed\nafter printing certificate ?", "delay start", "logging", "  Wrap around",
    "  %lu Logs", "%0.1f V ???", "%0.1f V LOW", "%0.1f V REPL", "%0.1f V OK", "Printer error",
    "Reading memory error", "Get memory size error", "Wrong software version", "Reading comments error",
    "Writing specmemory error", "Writing comments error", "Do you really want to stop logger %d?",
    "Stop Logger", "Do you really want to stop ALARM of logger %d?", "Stop Alarm",
    "Do not connect/disconnect a logger during stop alarm!", "Wrong logger type",
    "Alarm on a logger switched off", "Error of THRES\n", "No external sensor", "T%c%.2f Deg.C",
    "rOhm%c%.2f Om", "100 Ohm Nominal", "Input 1 MOhm", "Start Logger on COM%d", "Start Logger on COM%d ?",
    "Communication error detected %d", "Start Error", "Start communication error",
    "Autosearching for cables", "Autosearching on COM:%d", "Check Logger %d ", "Stop Logger Error",
    "Stop Alarm Failed %d", "Stop Alarm Error", "No error on %s", "Error %d on %s\n", "Check Cable",
    "Check Logger", "Download Data", "Autoload", "Print Certificate", "Last Error", "Choose Sensor",
    "Show Resistance", "Data Directly", "Stop Direct Reading", "Version %s", "Mon", "Tue", "Wed", "Thu",
    "Fri", "Sat", "Sun", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
    "Another Application of ZKDLW group is active",
    "A%d value %g is below the lowest value this logger holds, %s.",
    "A%d value %g is above the highest value this logger holds, %s.",
    "A%d value %g: the ends of this logger's scale are equal, so it holds no alarm value.",
    "A%d time %u min is above the longest time this logger holds, %u min.",
};

// Text -> translation; an empty translation means none.
std::unordered_map<std::string_view, std::string>& Catalogue()
{
    // Built on the first call and kept for the rest of the run. The keys are views of the string
    // literals above, which live as long as the program, so a key must not be made from a
    // temporary string.
    static std::unordered_map<std::string_view, std::string> catalogue = [] {
        std::unordered_map<std::string_view, std::string> table;
        for (const char* text : catalogueTexts)
            table.emplace(text, std::string());
        return table;
    }();
    return catalogue;
}

// The file is read as Windows text mode reads it: CR LF becomes LF, and a line longer than
// 509 characters is cut into pieces, each taken as a line of its own.
constexpr std::size_t LinePieceLength = 509;

// Makes a copy without the CR of each CR LF, then walks it and hands the visitor one piece at a
// time, without its LF. The views point into that local copy, so the visitor must not keep them.
// Empty lines are visited too.
template <typename Visit>
void ForEachLinePiece(const std::string& content, Visit visit)
{
    std::string text;
    text.reserve(content.size());
    // A CR that no LF follows stays in the text.
    for (std::size_t i = 0; i < content.size(); ++i)
        if (!(content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n'))
            text += content[i];
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && end - begin < LinePieceLength && text[end] != '\n')
            ++end;
        visit(std::string_view(text).substr(begin, end - begin));
        // An LF that ended the piece is skipped; after a cut at the limit, the next piece starts
        // at the very next character. A line of 1200 characters gives pieces of 509, 509 and 182,
        // and one of exactly 509 gives no empty piece after it.
        begin = end < text.size() && text[end] == '\n' ? end + 1 : end;
    }
}

// Reads a quoted text from pos (just after its opening quote) up to the closing quote or the
// end of the line, decoding the escapes; answers whether the closing quote was found.
bool ReadQuoted(std::string_view line, std::size_t& pos, std::string& out)
{
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos == line.size())
            return false;  // a backslash at the end of the line is dropped
        const char e = line[pos++];
        // A first digit of 0 to 3 keeps three octal digits within one byte: \374 is 3*64 + 7*8 + 4
        // = 252. A backslash before 4 to 9 falls to the last branch and gives the digit itself.
        if (e >= '0' && e <= '3') {
            // Octal: three digits 0-7; one that the end of the line cuts short is dropped.
            int value = e - '0';
            int digits = 1;
            while (digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7') {
                value = value * 8 + (line[pos++] - '0');
                ++digits;
            }
            // Fewer than three digits are accepted when some other character ends them, so \12
            // followed by x gives byte 10 and then x.
            if (digits < 3 && pos == line.size())
                return false;
            out += static_cast<char>(value);
        } else if (e == 'n') {
            out += '\n';
        } else if (e == 't') {
            out += '\t';
        } else if (e == 'r') {
            out += '\r';
        } else {
            out += e;
        }
    }
    // The text decoded so far stays in out, which lets the caller decide whether an unclosed quote
    // matters.
    return false;
}

void SkipBlanks(std::string_view line, std::size_t& pos)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
}

// Texts are used as printf formats: a translation asks for the arguments of the English text.
// A conversion that writes through its argument or is malformed ('!') is never taken from a
// translation; where the English text holds one (the lone '%' of a label that is never
// formatted), the translation has none in its place.
bool TranslationFormatFits(const std::string& source, const std::string& translation)
{
    std::string wanted = ConversionSignature(source);
    std::erase(wanted, '!');
    // The '!' marks are erased from the English side alone, so a translation that has one can
    // never match. The comparison is exact, because printf takes its arguments by position and
    // type.
    return ConversionSignature(translation) == wanted;
}

}  // namespace

// Expects two quoted texts with blanks allowed before each, and ignores what follows the second. A
// line that starts with anything else, such as a ; remark, is refused. Both outputs are cleared
// first, but after a refusal they may hold part of the line, so use them only when the answer is
// true.
bool ParseLanguageLine(std::string_view line, std::string& source, std::string& translation)
{
    source.clear();
    translation.clear();
    std::size_t pos = 0;
    SkipBlanks(line, pos);
    if (pos == line.size() || line[pos] != '"')
        return false;
    ++pos;
    if (!ReadQuoted(line, pos, source))
        return false;
    SkipBlanks(line, pos);
    if (pos == line.size() || line[pos] != '"')
        return false;
    ++pos;
    // The answer is ignored on purpose: a translation without its closing quote counts up to the
    // end of the piece, whereas the English text must be closed to be looked up.
    ReadQuoted(line, pos, translation);
    return !translation.empty();
}

// Replaces the whole set of translations. They are cleared before the file is opened, so a file
// that cannot be opened leaves the program in English. The keys stay, but pointers that Translate
// gave out earlier must not be used across this call, since the strings behind them change.
void ReadLanguageCatalogue(const std::string& path)
{
    auto& catalogue = Catalogue();
    for (auto& entry : catalogue)
        entry.second.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return;
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string source, translation;
    ForEachLinePiece(content, [&](std::string_view line) {
        if (!ParseLanguageLine(line, source, translation))
            return;
        const auto entry = catalogue.find(source);
        // Texts outside the list are never added. The first accepted translation of a text wins,
        // while one refused by the format check below leaves the entry empty, so a later line can
        // still fill it.
        if (entry == catalogue.end() || !entry->second.empty())
            return;
        if (!TranslationFormatFits(source, translation))
            return;
        entry->second = translation;
    });
}

// With no program folder known, the catalogue is left as it is.
void LoadLanguageFile()
{
    if (!ProgramDir().empty())
        ReadLanguageCatalogue(ProgramDir() + "/zkdlw.lng");
}

// Gives back the very pointer it was passed when there is no translation, null included. The
// result therefore lives either as long as the caller's text or until the catalogue is next read.
const char* Translate(const char* text)
{
    if (!text)
        return text;
    const auto& catalogue = Catalogue();
    const auto entry = catalogue.find(text);
    return entry == catalogue.end() || entry->second.empty() ? text : entry->second.c_str();
}

namespace {

std::string WindowText(win::HWND window)
{
    // The extra character is room for the terminating null that GetWindowText writes; the resize
    // below then cuts the string to the characters really copied.
    std::string text(static_cast<std::size_t>(win::GetWindowTextLength(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(win::GetWindowText(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

win::BOOL TranslateControlText(win::HWND control, win::LPARAM)
{
    const std::string text = WindowText(control);
    // Translate may answer with a pointer into text itself, so text has to live until the window
    // has taken it.
    if (!text.empty())
        win::SetWindowText(control, Translate(text.c_str()));
    // TRUE keeps the enumeration going to the next control.
    return win::TRUE;
}

}  // namespace

// The window's own title is set separately because the enumeration visits its children alone.
// Texts are looked up as the windows show them now, so this has to run while they are still in
// English.
void TranslateWindowTexts(win::HWND window)
{
    win::SetWindowText(window, Translate(WindowText(window).c_str()));
    win::EnumChildWindows(window, TranslateControlText, 0);
}

// Builds nested menus from a flat table, with open as the stack of menus being filled and depth as
// its top. A popup entry pushes a new menu and an end entry pops it; an end entry at depth 0
// finishes. A table thus needs one end for each popup and a last one for itself, or the loop runs
// past its end.
void BuildMenuFromTable(win::HMENU menu, const MenuEntry* table)
{
    if (!menu || !table)
        return;
    // Room for the given menu and four levels of popups below it.
    constexpr int MaxDepth = 5;
    win::HMENU open[MaxDepth] = {menu};
    int depth = 0;
    for (const MenuEntry* entry = table;; ++entry) {
        switch (entry->kind) {
        case MenuEntryPopup:
            if (depth + 1 < MaxDepth) {
                const win::HMENU popup = win::CreatePopupMenu();
                // The popup is attached to its parent while still empty; the entries that follow
                // fill it through the same handle.
                win::AppendMenu(open[depth], win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(popup),
                                Translate(entry->text));
                open[++depth] = popup;
            }
            break;
        case MenuEntryItem:
            win::AppendMenu(open[depth], win::MF_STRING, entry->id, Translate(entry->text));
            break;
        case MenuEntrySeparator:
            win::AppendMenu(open[depth], win::MF_SEPARATOR, 0, nullptr);
            break;
        case MenuEntryGrayed:
            win::AppendMenu(open[depth], win::MF_STRING | win::MF_GRAYED, entry->id, Translate(entry->text));
            break;
        case MenuEntryChecked:
            win::AppendMenu(open[depth], win::MF_STRING | win::MF_CHECKED, entry->id, Translate(entry->text));
            break;
        case MenuEntryEnd:
            if (depth == 0)
                return;
            --depth;
            break;
        default:
            break;
        }
    }
}

// Expects the layout of "Wed Jan  2 02:03:55 1980", with the weekday at offset 0 and the month at
// offset 4. Where no English name stands at an offset, that place is left as it is.
std::string TranslateDateText(const std::string& text)
{
    static const char* const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string result = text;
    // A longer translation runs on over what follows, but never past the end of the text.
    const auto replaceName = [&result](std::size_t pos, const auto& names) {
        if (pos + 3 > result.size())
            return;
        for (const char* name : names) {
            if (result.compare(pos, 3, name) != 0)
                continue;
            const std::string_view translated = Translate(name);
            // Blanking the English name first means a two-letter translation leaves a space, not
            // the third English letter.
            result.replace(pos, 3, "   ");
            // As many characters go in as come out, so the length never changes. "Janvier" at
            // offset 4 fills offsets 4 to 10 of the 24 characters.
            result.replace(pos, std::min(translated.size(), result.size() - pos),
                           translated.substr(0, result.size() - pos));
            return;
        }
    };
    replaceName(0, weekdays);
    replaceName(4, months);
    return result;
}
