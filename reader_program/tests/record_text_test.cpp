/*
 * Checks the functions that turn a record's raw bytes and times into text for file names, folder
 * names, list cells and the information panel. Most tests are tables of input and expected output.
 * The texts share a decoding step, UTF-8 first and Windows-1252 otherwise, but differ in how they
 * treat line breaks, tabs and blanks, so similar inputs appear in several tables with different
 * results. Fake records built from a RecordSpec supply the fields.
 */
#include "record_text.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace {

// Repeats a character of several bytes, which the count constructor of std::string cannot do.
std::string Repeat(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

TEST(MakeSafeFileName, ReplacesEveryUnsafeCharacter)
{
    // Each character is replaced on its own, so the length stays the same: "//::" gives four
    // dashes, not one. Double quotes become single ones and angle brackets become round ones.
    const std::pair<wxString, wxString> cases[] = {
        {"a/b:c*d?e|f\\g", "a-b-c-d-e-f-g"},
        {"//::", "----"},
        {"say \"hi\" <now>", "say 'hi' (now)"},
        {"Freezer 3", "Freezer 3"},
        {"", ""},
        {wxString::FromUTF8("K\xC3\xBChlraum"), wxString::FromUTF8("K\xC3\xBChlraum")},
    };
    for (const auto& [text, safe] : cases)
        EXPECT_EQ(MakeSafeFileName(text), safe) << text;
}

TEST(MakeFileName, DateAndSerialTail)
{
    // The name is the reading date as two-digit year, month and day, then the last six characters
    // of the serial number: 2012-03-05 with "21000000ABCDEF" gives "120305-ABCDEF.dta".
    fake::RecordSpec spec;
    spec.serial = "21000000ABCDEF";
    spec.reading = {2012, 3, 5, 14, 3, 9};
    fake::Record record(spec);
    EXPECT_EQ(MakeFileName(&record), "120305-ABCDEF.dta");

    spec.serial = "F21";  // shorter than six: all of it
    spec.reading = {2009, 12, 31, 0, 0, 0};
    fake::Record shortSerial(spec);
    EXPECT_EQ(MakeFileName(&shortSerial), "091231-F21.dta");

    // A null record is allowed and gives an empty name.
    EXPECT_EQ(MakeFileName(nullptr), "");
}

TEST(SaveFolderName, CommentLineMadeSafeAndTrimmedAtItsEnd)
{
    // Blanks at the start are kept and those at the end are cut; text of only dots and blanks
    // becomes "others". In the length cases, 150 two-byte characters are 300 bytes, and 127 of
    // them fill 254, because a 128th would need byte 256. With 254 letters and a tail, the cut at
    // 255 leaves one blank, which is then removed.
    const std::pair<std::string, wxString> cases[] = {
        {"Cold store 1/2: ok?", "Cold store 1-2- ok-"},
        {"  Truck 7   ", "  Truck 7"},
        {"", "others"},
        {"    ", "others"},
        // Never the viewer folder itself nor one above it.
        {".", "others"},
        {"..", "others"},
        {"...", "others"},
        {" .. ", "others"},
        {"\t. .", "others"},
        {"a/..", "a-.."},
        {"../x", "..-x"},
        {".hidden", ".hidden"},
        // One line of visible text: a break or another control character shows as a blank.
        {"lone\rCR inside", "lone CR inside"},
        {"CR\r\nLF", "CR LF"},
        {"Shelf 3\r", "Shelf 3"},
        {"Tab\there", "Tab here"},
        {"LS\xE2\x80\xA8PS\xE2\x80\xA9.", "LS PS ."},
        {"bell\x07" "DEL\x7F" "NEL\xC2\x85" "end", "bell DEL NEL end"},
        {"\r\n\t", "others"},
        // Cut to the longest name a folder may have: 255 bytes, whole characters only, and no
        // blank left at the cut.
        {std::string(300, 'L'), std::string(255, 'L')},
        {Repeat("\xC3\xA9", 150), wxString::FromUTF8(Repeat("\xC3\xA9", 127))},
        {std::string(254, 'L') + "   tail", std::string(254, 'L')},
    };
    for (const auto& [comment, folder] : cases) {
        fake::RecordSpec spec;
        // The folder is named after the first comment line alone.
        spec.comments[0] = comment;
        fake::Record record(spec);
        EXPECT_EQ(SaveFolderName(record), folder) << comment;
    }
}

TEST(DecodeRecordText, Utf8ElseWindows1252)
{
    EXPECT_EQ(DecodeRecordText("Truck 7"), "Truck 7");
    // The literal is split before the C, which would otherwise be taken as a further hex digit of
    // the escape.
    EXPECT_EQ(DecodeRecordText("5 \xC2\xB0" "C"), wxString::FromUTF8("5 \xC2\xB0" "C"));
    // Not UTF-8: a degree sign and a euro sign as a PC editor writes them.
    EXPECT_EQ(DecodeRecordText("5\xB0 \x80"), wxString(L"5\u00B0 \u20AC"));
    EXPECT_EQ(DecodeRecordText("\x81x"), wxString(L"\u0081x"));  // undefined in Windows-1252
    EXPECT_EQ(DecodeRecordText(""), "");
    EXPECT_EQ(DecodeRecordText(nullptr), "");
}

TEST(RecordCellText, OneLineWithABlankForEachBreakInside)
{
    // CR LF counts as one break and gives one blank, so "a\r\n\r\nb" gets two. A break at the end
    // vanishes, but blanks around the text and tabs stay, unlike in a folder name.
    const std::pair<const char*, wxString> cases[] = {
        {"CR\r\nLF", "CR LF"},
        {"Shelf 3\r", "Shelf 3"},  // the rest of a PC's line end
        {"a\rb\nc", "a b c"},
        {"a\r\n\r\nb", "a  b"},
        {"a\n\rb", "a  b"},  // LF CR is two breaks
        {"LS\xE2\x80\xA8PS\xE2\x80\xA9.", "LS PS ."},
        {"\r", ""},
        {"\r\n", ""},
        {" x \r\n", " x "},
        {"Route \xB0\r", wxString(L"Route \u00B0")},  // still decoded as the other texts are
        {"Tab\tkept", "Tab\tkept"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& [bytes, cell] : cases)
        EXPECT_EQ(RecordCellText(bytes), cell) << (bytes ? bytes : "(null)");
}

TEST(FormatRecordTime, ValidDatesFormatted)
{
    // The time given has no weekday, so the formatter has to work it out from the date.
    EXPECT_EQ(FormatRecordTime({2012, 3, 5, 14, 3, 9}), "Mon Mar 05 14:03:09 2012");
    EXPECT_EQ(FormatRecordTime({2012, 2, 29, 0, 0, 0}), "Wed Feb 29 00:00:00 2012");
}

TEST(FormatRecordTime, DatesThatDoNotExistGiveAnEmptyText)
{
    // Most cases put one field outside its range. The two February dates have fields that are each
    // plausible and fail only together: 2011 is no leap year, and no February has 31 days.
    const RecordTime cases[] = {
        {2012, 0, 5, 1, 1, 1}, {2012, 13, 5, 1, 1, 1}, {2011, 2, 29, 1, 1, 1}, {2012, 2, 31, 1, 1, 1},
        {2012, 3, 0, 1, 1, 1}, {2012, 3, 5, 25, 1, 1}, {2012, 3, 5, 1, 60, 1}, {2012, 3, 5, 1, 1, 60},
        {0, 0, 0, 0, 0, 0},
    };
    for (const RecordTime& t : cases)
        EXPECT_EQ(FormatRecordTime(t), "") << t.year << "-" << t.month << "-" << t.day << " " << t.hour;
}

// Puts the runs back together, so a test can compare the text without depending on where it was
// split.
wxString Joined(const std::vector<StyledText>& runs)
{
    wxString all;
    for (const StyledText& run : runs)
        all += run.text;
    return all;
}

TEST(RecordInformation, LinesInOrderWithTheirColours)
{
    fake::RecordSpec spec;
    spec.serial = "21000000ABCDEF";
    spec.comments[0] = "Truck 7";
    spec.comments[2] = "Route \xB0";  // shown byte by byte
    spec.alarm = true;
    spec.low = -273.0f;  // a disabled threshold shows its marker
    spec.high = 8.5f;
    fake::Record record(spec);

    // The index counts from 0 and the text from 1, so 1 of 3 reads "2 of 3".
    const std::vector<StyledText> runs = RecordInformation(record, 1, 3, nullptr);

    using Colour = StyledText::Colour;
    // Stops here on a wrong count, because the lines below index the runs. The eight lines of text
    // come in five runs, so some lines of one colour share a run.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].colour, Colour::Plain);
    EXPECT_EQ(runs[1].colour, Colour::Blue);
    EXPECT_EQ(runs[2].colour, Colour::Blue);
    EXPECT_EQ(runs[3].colour, Colour::Red);
    EXPECT_EQ(runs[4].colour, Colour::Plain);
    // The two times come from the defaults of RecordSpec, as this test sets neither. The second
    // comment line is not set either and leaves no empty line.
    EXPECT_EQ(Joined(runs), wxString(L"Selected Record: 2 of 3\n"
                                     L"Truck 7\n"
                                     L"Route \u00B0\n"
                                     L"Alarm Warning\n"
                                     L"Serial Number: 21000000ABCDEF\n"
                                     L"Alarm Thresholds: -273.0\u00B0C to 8.5\u00B0C\n"
                                     L"Reader Time: Mon Mar 05 14:03:09 2012\n"
                                     L"Logger Time: Thu Mar 01 08:00:00 2012"));
}

TEST(RecordInformation, NoAlarmLineWithoutAlarm)
{
    // The default spec has no alarm, so the search for the line must come back empty.
    fake::Record record(fake::RecordSpec{});
    EXPECT_EQ(Joined(RecordInformation(record, 0, 1, nullptr)).Find("Alarm Warning"), wxNOT_FOUND);
}

}  // namespace
