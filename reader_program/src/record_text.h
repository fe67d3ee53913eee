// Texts made from records: list cells, file and folder names, the record information.
#ifndef KALVEROR_RECORD_TEXT_H
#define KALVEROR_RECORD_TEXT_H

#include <vector>

#include <wx/string.h>

#include "libkalv.h"

// A date and time as records give it: year, month 1-12, day, hour, minute, second.
struct RecordTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

RecordTime ReadingTime(ZKEL::KalveroRRecord& record);
RecordTime LoggerTime(ZKEL::KalveroRRecord& record);

// "%a %b %d %X %Y" in the local time zone; empty for a date that does not exist (a damaged
// record can hold month 13 or 31 February), which the toolkit would assert on.
wxString FormatRecordTime(const RecordTime& time);

// A record text decoded as UTF-8; bytes that are not UTF-8 are taken as Windows-1252, the
// encoding the reader's comment editor writes on a PC.
wxString DecodeRecordText(const char* bytes);

// A record text as a cell of the record list shows it: decoded as above, on one line. The toolkit
// starts a new line at a CR, an LF (a CR LF pair makes one break) and the Unicode line and
// paragraph separators, and a cell is one line high: a break inside the text shows as a blank, and
// one that ends it as nothing (a PC writes CR LF line ends, and the comment lines are split at their
// LF).
wxString RecordCellText(const char* bytes);

// Each byte one character of the same code, as the information text shows record texts.
wxString BytesAsCharacters(const char* bytes);

// Hyphens and look-alikes in place of the characters a file name cannot hold.
wxString MakeSafeFileName(const wxString& text);

// "YYMMDD-" + the serial number's last six characters + ".dta"; empty for no record.
wxString MakeFileName(ZKEL::KalveroRRecord* record);

// The folder a record is saved in below the viewer folder: its first comment line on one line as
// its cell shows it, with a blank for every other control character, made safe, cut
// to the longest name a folder may have (255 bytes in UTF-8, whole characters), without trailing
// blanks; records without one, or with one of nothing but dots and blanks, share the folder
// "others". The name is always one folder directly below the viewer folder.
wxString SaveFolderName(ZKEL::KalveroRRecord& record);

// One run of the information text in one colour: the text control's own, or blue or red as
// marks (the record's comment lines, its alarm).
struct StyledText {
    enum class Colour { Plain, Blue, Red };
    Colour colour;
    wxString text;
};

// The details of records[index] shown when exactly one row is selected.
std::vector<StyledText> RecordInformation(ZKEL::KalveroRRecord& record, int index, int count,
                                          ZKEL::KalveroR* reader);

#endif
