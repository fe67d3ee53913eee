/*
 * Turns a record's raw bytes and times into display text and into file and folder names. Bytes are
 * read in two ways: DecodeRecordText tries UTF-8 and then falls back, while BytesAsCharacters maps
 * each byte to one character. A folder name starts from the decoded cell text and is then blanked,
 * made safe, cut and trimmed, in that order. Times are checked by Exists before they are
 * formatted.
 */
#include "record_text.h"

#include <cstring>

#include <wx/datetime.h>
#include <wx/intl.h>
#include <wx/strconv.h>

#include "platform/files/file_name.h"

RecordTime ReadingTime(ZKEL::KalveroRRecord& record)
{
    RecordTime t;
    record.GetReadingTime(&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    return t;
}

RecordTime LoggerTime(ZKEL::KalveroRRecord& record)
{
    RecordTime t;
    record.GetLoggerTime(&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    return t;
}

static bool Exists(const RecordTime& t)
{
    // Year and month are checked first because the number of days below can be asked only for a
    // real month.
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12)
        return false;
    const auto month = static_cast<wxDateTime::Month>(t.month - 1);
    return t.day >= 1 && t.day <= wxDateTime::GetNumberOfDays(month, t.year) && t.hour >= 0 &&
           t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

wxString FormatRecordTime(const RecordTime& t)
{
    // A date such as 31 February gives an empty text here and never reaches the wxDateTime
    // constructor, which expects valid fields.
    if (!Exists(t))
        return wxString();
    const wxDateTime when(static_cast<wxDateTime::wxDateTime_t>(t.day),
                          static_cast<wxDateTime::Month>(t.month - 1), t.year,
                          static_cast<wxDateTime::wxDateTime_t>(t.hour),
                          static_cast<wxDateTime::wxDateTime_t>(t.minute),
                          static_cast<wxDateTime::wxDateTime_t>(t.second));
    return when.Format("%a %b %d %X %Y");
}

wxString DecodeRecordText(const char* bytes)
{
    if (!bytes || !*bytes)
        return wxString();
    // FromUTF8 gives an empty string for invalid UTF-8, so an empty result from bytes that are not
    // empty means another encoding. A lone 0xE9 fails here and becomes "é" through Windows-1252.
    wxString text = wxString::FromUTF8(bytes);
    if (text.empty())
        text = wxString(bytes, wxCSConv(wxFONTENCODING_CP1252));
    if (text.empty())  // a byte that Windows-1252 leaves undefined
        text = BytesAsCharacters(bytes);
    return text;
}

static bool IsLineBreak(wxUniChar c)
{
    return c == '\r' || c == '\n' || c == 0x2028 || c == 0x2029;
}

wxString RecordCellText(const char* bytes)
{
    const wxString text = DecodeRecordText(bytes);
    wxString line;
    for (auto c = text.begin(); c != text.end(); ++c) {
        if (!IsLineBreak(*c)) {
            line += *c;
            continue;
        }
        // A CR LF pair counts as one break, so "a\r\nb" becomes "a b" with a single blank.
        if (*c == '\r' && c + 1 != text.end() && *(c + 1) == '\n')
            ++c;
        // A break at the very end adds nothing: "a\n" gives "a". Of two final breaks the first
        // still leaves its blank.
        if (c + 1 != text.end())
            line += ' ';
    }
    return line;
}

wxString BytesAsCharacters(const char* bytes)
{
    // ISO 8859-1 gives every byte value the character of the same number, so no byte can make this
    // conversion fail; DecodeRecordText relies on that for its last resort.
    return bytes ? wxString(bytes, wxConvISO8859_1) : wxString();
}

wxString MakeSafeFileName(const wxString& text)
{
    wxString safe;
    safe.reserve(text.length());
    for (wxUniChar c : text) {
        // Each character is replaced by exactly one other, so the length in characters stays the
        // same: "a:b<c>" becomes "a-b(c)".
        switch (static_cast<wxChar>(c)) {
        case '\\': case '/': case ':': case '*': case '?': case '|': safe += '-'; break;
        case '"': safe += '\''; break;
        case '<': safe += '('; break;
        case '>': safe += ')'; break;
        default: safe += c;
        }
    }
    return safe;
}

wxString MakeFileName(ZKEL::KalveroRRecord* record)
{
    if (!record)
        return wxString();
    const RecordTime t = ReadingTime(*record);
    const char* serial = record->GetSerialNumber();
    const std::size_t length = std::strlen(serial);
    // Only the last six characters of the serial number are used, or all of a shorter one. Serial
    // 123456789 read on 5 March 2024 gives "240305-456789.dta".
    const char* tail = serial + (length > 6 ? length - 6 : 0);
    return wxString::Format("%02d%02d%02d-", t.year % 100, t.month, t.day) +
           BytesAsCharacters(tail) + ".dta";
}

// A control character (C0, DEL or C1) as a blank: a folder name is one line of visible text.
static wxString ControlsAsBlanks(wxString text)
{
    for (auto c = text.begin(); c != text.end(); ++c)
        if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F))
            *c = ' ';
    return text;
}

wxString SaveFolderName(ZKEL::KalveroRRecord& record)
{
    // RecordCellText has to run before the blanking: it folds CR LF into one blank and drops a
    // final break, where ControlsAsBlanks would turn each character into a blank of its own.
    const wxString safe = MakeSafeFileName(ControlsAsBlanks(RecordCellText(record.GetComment())));
    wxString name = wxString::FromUTF8(platform::CutFileName(safe.utf8_string()));  // cut as it is written
    // Trimming follows the cut because the cut itself can leave a blank at the end.
    name.Trim(true);
    // "." and ".." would name the viewer folder itself or the one above it, and a name of dots
    // and blanks alone names no folder anyone would recognise: such records go with the
    // records without a comment.
    const bool namesNoFolder = name.find_first_not_of(". \t") == wxString::npos;
    return namesNoFolder ? wxString("others") : name;
}

std::vector<StyledText> RecordInformation(ZKEL::KalveroRRecord& record, int index, int count,
                                          ZKEL::KalveroR* reader)
{
    using Colour = StyledText::Colour;
    std::vector<StyledText> info;
    info.push_back({Colour::Plain, wxString::Format(_("Selected Record: %d of %d\n"), index + 1, count)});
    for (int line = 0; line < 4; ++line) {
        // A null or empty comment line comes back as an empty string and is left out, so the blue
        // entries can number from none to four.
        const wxString comment = BytesAsCharacters(record.GetCommentLine(line));
        if (!comment.empty())
            info.push_back({Colour::Blue, comment + "\n"});
    }
    if (record.IsAlarm(reader))
        info.push_back({Colour::Red, _("Alarm Warning\n")});
    // A threshold the record does not hold shows as its marker value (-273).
    float low = 0, high = 0;
    record.GetLowTemperatureAlarm(&low);
    record.GetHighTemperatureAlarm(&high);
    wxString details = _("Serial Number: ") + BytesAsCharacters(record.GetSerialNumber()) + "\n";
    details += wxString::Format(_(L"Alarm Thresholds: %.1f\u00B0C to %.1f\u00B0C\n"), low, high);
    // A time that does not exist formats as an empty text, which leaves its label with nothing
    // after it.
    details += _("Reader Time: ") + FormatRecordTime(ReadingTime(record)) + "\n";
    details += _("Logger Time: ") + FormatRecordTime(LoggerTime(record));
    info.push_back({Colour::Plain, details});
    return info;
}
