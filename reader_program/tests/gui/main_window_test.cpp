// The main window driven through its controls, with the library's objects faked.
#include <gmock/gmock.h>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "../fakes.h"
#include "multisave_dialog.h"
#include "gui_fixture.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The fixture keeps one fake world and a library built over it. A test sets up the world first,
// then opens the frame with the library and drives its controls. What the world holds may also
// change between two downloads, as the failed download test does.
class MainWindowTest : public GuiTest {
protected:
    // Three records that sort differently by every column, on a reader drive.
    void ThreeRecords(bool lastMonthExists = false)
    {
        // The same path stands in both lists: the drive exists and a reader answers there.
        world.drives = {"/media/r/"};
        world.readerAt = {"/media/r/"};
        world.records.resize(3);
        auto& r = world.records;
        // The readings are given as year, month, day, hour, minute, second. With lastMonthExists
        // this one is a single second later than that of record 2, 10:00:00 against 09:59:59, so a
        // sort by time has to compare down to the seconds.
        r[0].serial = "B2", r[0].reading = {2012, 3, 5, 10, 0, 0}, r[0].comments[0] = "truck";
        r[1].serial = "B", r[1].reading = {2011, 12, 31, 23, 59, 59}, r[1].alarm = true;
        r[1].comments[0] = "Truck", r[1].comments[1] = "Route \xB0";
        // By default the month is 13, which gives a reading time that cannot be shown. Tests that
        // sort by time pass true, so that all three times are valid.
        r[2].serial = "C", r[2].reading = {2012, lastMonthExists ? 3 : 13, 5, 9, 59, 59};
    }

    void Download()
    {
        Press(ID_DOWNLOAD_READER);
        Settle();
    }

    fake::World world;
    // Declared after world, which it is built from, so world is constructed before it and
    // destroyed after it.
    fake::Library library{world};
};

TEST_F(MainWindowTest, StartsWithTitlesAndButtonStates)
{
    OpenFrame(library);
    wxListView* list = frame->recordList;
    std::vector<wxString> titles;
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        wxListItem item;
        // The mask tells GetColumn which fields are wanted; the title is read from the text field.
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(column, item);
        titles.push_back(item.GetText());
    }
    EXPECT_THAT(titles, ElementsAre("Serial Number", "Time of Reading", "Alarm", "Line 1", "Line 2", "Line 3", "Line 4"));
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(Info(), "");
    for (int id : {ID_SELECT_ALL, ID_SAVE, ID_AUTOLOAD})
        EXPECT_FALSE(Enabled(id)) << id;
    for (int id : {ID_CHECK_READER, ID_DOWNLOAD_READER, ID_RESET_READER, ID_PORT_CONFIGURATION, ID_HELP, ID_ABOUT, ID_EXIT})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_EQ(static_cast<wxButton*>(frame->FindWindow(ID_PORT_CONFIGURATION))->GetLabel(), "Port Configuration");
    // No viewer and no help book here: one warning each, and the window opens all the same.
    EXPECT_EQ(log->Count(wxLOG_Warning), 2);
    EXPECT_EQ(log->Count(wxLOG_Error), 0);
}

TEST_F(MainWindowTest, DownloadFillsTheListInReaderOrder)
{
    ThreeRecords();
    world.progressBase = 0;  // as the reader over the adaptor counts
    OpenFrame(library);
    Download();

    // RowOrder gives the download position of the record in each row, from the top row down.
    EXPECT_THAT(RowOrder(), ElementsAre(0, 1, 2));
    EXPECT_EQ(Cell(0, SerialColumn), "B2");
    EXPECT_EQ(Cell(0, TimeColumn), "Mon Mar 05 10:00:00 2012");
    EXPECT_EQ(Cell(2, TimeColumn), "");  // month 13 does not exist: an empty cell, no assert
    EXPECT_EQ(Cell(1, AlarmColumn), "*");
    EXPECT_EQ(Cell(0, AlarmColumn), "");
    // Column 4 is the second comment line: serial number, time and alarm take columns 0 to 2, and
    // the first comment line is column 3.
    EXPECT_EQ(Cell(1, 4), wxString(L"Route \u00B0"));  // not UTF-8: taken as Windows-1252
    EXPECT_EQ(Cell(2, 3), "");
    // MatchesRegex has to match the whole text, so any further line after the summary would fail
    // here.
    EXPECT_THAT(Info().utf8_string(), testing::MatchesRegex("Downloaded 3 records in [0-9]+\\.[0-9] seconds"));
    // Having records is enough for Select All, while Save also needs a selected row, and a
    // download leaves none selected.
    EXPECT_TRUE(Enabled(ID_SELECT_ALL));
    EXPECT_FALSE(Enabled(ID_SAVE));
}

TEST_F(MainWindowTest, EmptyReaderShowsOnlyTheSummary)
{
    world.drives = {"/media/r/"};
    world.readerAt = {"/media/r/"};
    OpenFrame(library);
    Download();
    EXPECT_THAT(Info().utf8_string(), testing::MatchesRegex("Downloaded 0 records in [0-9]+\\.[0-9] seconds"));
    EXPECT_FALSE(Enabled(ID_SELECT_ALL));
}

// A long first comment line widens its column only so far that the lines after it stay in
// view; the serial number and the time are never cut.
TEST_F(MainWindowTest, LongCommentLineLeavesTheOtherLinesInView)
{
    ThreeRecords(true);
    std::string longLine;
    // Each piece carries the length reached so far, so the pieces differ: the first is 20
    // characters long, the next starts with the text at 20, then 41, and so on. The loop passes
    // 258 and stops at 280, and the resize cuts the text to exactly 260.
    while (longLine.size() < 260)
        longLine += "Cold chain check " + std::to_string(longLine.size()) + ", ";
    longLine.resize(260);
    world.records[0].comments[0] = longLine;
    world.records[0].comments[1] = "Line two";
    world.records[1].serial = "0640000001000000";  // longer than the column's first width holds
    OpenFrame(library);
    Download();

    wxListView* list = frame->recordList;
    // Only the column's width is limited. The cell still holds the whole line.
    EXPECT_EQ(Cell(0, FirstCommentColumn), longLine);
    int lineTwoEnd = 0;
    for (int column = 0; column <= FirstCommentColumn + 1; ++column)
        lineTwoEnd += list->GetColumnWidth(column);
    EXPECT_LE(lineTwoEnd, list->GetClientSize().x) << "\"Line 2\" out of view";
    // The comparison is strict: a column exactly as wide as its text fails too.
    for (int column : {SerialColumn, TimeColumn})
        for (long row = 0; row < 3; ++row)
            EXPECT_GT(list->GetColumnWidth(column), list->GetTextExtent(Cell(row, column)).x) << column << " " << row;
    Screenshot(wxFileName(wxGetCwd(), "kalveror_long_comment.png").GetFullPath());
}

TEST_F(MainWindowTest, ColumnClicksSortTheRealList)
{
    ThreeRecords(true);
    OpenFrame(library);
    Download();
    // The first click sorts upwards: record 1 is from 2011, record 2 from 09:59:59 and record 0
    // from 10:00:00 on the same day. Each further click on the same column turns the order round.
    ClickColumn(TimeColumn);
    EXPECT_THAT(RowOrder(), ElementsAre(1, 2, 0));
    ClickColumn(TimeColumn);
    EXPECT_THAT(RowOrder(), ElementsAre(0, 2, 1));
    ClickColumn(TimeColumn);
    EXPECT_THAT(RowOrder(), ElementsAre(1, 2, 0));
    ClickColumn(AlarmColumn);
    // Only the top row is checked, because records 0 and 2 both have no alarm and the column does
    // not order them.
    EXPECT_EQ(RowOrder().front(), 1);
    ClickColumn(SerialColumn);
    EXPECT_THAT(RowOrder(), ElementsAre(1, 0, 2));

    // A new download shows reader order again, and the last sort's direction carries on.
    Download();
    EXPECT_THAT(RowOrder(), ElementsAre(0, 1, 2));
    // The last sort before the download was upwards by serial number, so this click counts as a
    // second one on that column and sorts downwards: C, B2, B.
    ClickColumn(SerialColumn);
    EXPECT_THAT(RowOrder(), ElementsAre(2, 0, 1));
}

TEST_F(MainWindowTest, SelectingOneRowShowsItsRecord)
{
    ThreeRecords(true);
    OpenFrame(library);
    Download();
    ClickColumn(TimeColumn);  // the record of download position 1 is now the top row
    frame->recordList->Select(0);
    Settle();

    // The position shown is the download position counted from 1, not the row: the record at
    // position 1 reads "2 of 3" although it is in the top row. The single byte B0 of the comment
    // comes out as the two UTF-8 bytes C2 B0.
    EXPECT_THAT(Info().utf8_string(), testing::StartsWith("Selected Record: 2 of 3\nTruck\nRoute \xC2\xB0\nAlarm Warning\n"));
    EXPECT_THAT(Info().utf8_string(), HasSubstr("Serial Number: B\n"));
    EXPECT_TRUE(Enabled(ID_SAVE));
    EXPECT_FALSE(Enabled(ID_AUTOLOAD));  // no viewer

    // On the white of the light theme blue reads as it is, red a little darker; plain text has the
    // text control's own colour.
    wxTextAttr style;
    // One past the start of the word lies inside it, clear of the boundary where the style
    // changes. "Truck" starts at 24, after the 23 characters of the first line and its line break,
    // so the style is read at 25.
    ASSERT_TRUE(frame->infoText->GetStyle(Info().Find("Truck") + 1, style));
    EXPECT_EQ(style.GetTextColour(), wxColour(0, 0, 255));
    ASSERT_TRUE(frame->infoText->GetStyle(Info().Find("Alarm Warning") + 1, style));
    EXPECT_EQ(style.GetTextColour(), wxColour(238, 0, 0));
    ASSERT_TRUE(frame->infoText->GetStyle(Info().Find("Serial Number") + 1, style));
    EXPECT_FALSE(style.GetTextColour().IsOk()) << "a colour of its own";
}

TEST_F(MainWindowTest, SelectAllOfNineDisablesAutoloadAndActivationDoesNothing)
{
    TempFolder viewerFolder("kalveror viewer");
    WriteFile(viewerFolder / "z-kelw", "#!/bin/sh\n");
    wxConfigBase::Get()->Write(ViewerDirectoryKey, wxString::FromUTF8(viewerFolder.path().string()));
    world.drives = {"/media/r/"};
    world.readerAt = {"/media/r/"};
    world.records.resize(9);
    OpenFrame(library);
    Download();

    Press(ID_SELECT_ALL);
    Settle();
    EXPECT_EQ(frame->recordList->GetSelectedItemCount(), 9);
    EXPECT_EQ(Info(), "9 records selected\n");
    EXPECT_TRUE(Enabled(ID_SAVE));
    EXPECT_FALSE(Enabled(ID_AUTOLOAD));

    // The event is made by hand and sent straight to the list's handlers, so no double click has
    // to be simulated.
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, ID_RECORD_LIST);
    activate.SetEventObject(frame->recordList);
    frame->recordList->ProcessWindowEvent(activate);
    // temp-1.dta is the first file an autoload writes, as AutoloadTest shows, so its absence means
    // that the activation converted nothing.
    EXPECT_FALSE(std::filesystem::exists(viewerFolder / "temp-1.dta"));
}

TEST_F(MainWindowTest, FailedDownloadIsReportedAndTheNextOneConnectsAgain)
{
    ThreeRecords();
    world.downloadFailsAfter = 2;
    OpenFrame(library);
    Download();
    EXPECT_EQ(frame->recordList->GetItemCount(), 2);  // what arrived stays
    EXPECT_EQ(Info(), "");
    ASSERT_EQ(log->Count(wxLOG_Error), 1);
    EXPECT_THAT(log->messages.back().text.utf8_string(), HasSubstr("A communications error has occured."));

    // A value of -1 turns the failure off. Clearing world.log, the fake library's record of calls
    // and not the log of messages, makes its first entry belong to the second download.
    world.downloadFailsAfter = -1;
    world.log.clear();
    Download();
    EXPECT_EQ(frame->recordList->GetItemCount(), 3);
    EXPECT_EQ(world.log.front(), "detective");  // a new connection, not the failed reader
}

TEST_F(MainWindowTest, NoReaderIsReported)
{
    OpenFrame(library);
    Download();
    EXPECT_EQ(log->Count(wxLOG_Error), 1);
    EXPECT_EQ(frame->recordList->GetItemCount(), 0);
}

// The data viewer stand-in writes each argument it receives on a line of its own.
class AutoloadTest : public MainWindowTest {
protected:
    // A skip in the base SetUp ends only that function, so the derived one has to ask IsSkipped
    // before it opens a frame.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (IsSkipped())
            return;
        // The quoted "$@" keeps an argument with spaces whole, and $0 is the script's own path, so
        // the output lands in z-kelw.args beside it, the file argsFile names.
        WriteFile(viewer / "z-kelw", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
        std::filesystem::permissions(viewer / "z-kelw", std::filesystem::perms::owner_all);
        wxConfigBase::Get()->Write(ViewerDirectoryKey, folder);
        ThreeRecords();
        OpenFrame(library);
        Download();
    }

    // The spaces and quotation marks in the name would break a command line that did not quote its
    // arguments properly. The two members below are initialised from this one, so it has to stay
    // first.
    TempFolder viewer{"kalveror \"viewer\" folder"};
    wxString folder = wxString::FromUTF8(viewer.path().string());
    std::string argsFile = viewer / "z-kelw.args";
};

TEST_F(AutoloadTest, ViewerGetsEachTemporaryFileAsOneArgument)
{
    // Selected from the bottom up, so that the files can be seen to follow the order of the rows
    // and not that of the selection.
    frame->recordList->Select(2);
    frame->recordList->Select(0);
    Settle();
    EXPECT_TRUE(Enabled(ID_AUTOLOAD));
    Press(ID_AUTOLOAD);
    // The viewer is a process of its own, and the shell creates its output file before writing to
    // it. Waiting for two line ends, rather than for the file, makes sure both arguments are
    // there.
    ASSERT_TRUE(WaitFor([&] { return std::ranges::count(ReadFile(argsFile), '\n') == 2; }));
    EXPECT_EQ(ReadFile(argsFile), viewer / "temp-1.dta\n" + viewer / "temp-2.dta\n");
    // Top row first: the record of row 0, then row 2.
    EXPECT_EQ(ReadFile(viewer / "temp-1.dta"), "B2\n");
    EXPECT_EQ(ReadFile(viewer / "temp-2.dta"), "C\n");
}

TEST_F(AutoloadTest, FailedConversionIsReportedAndStartsNothing)
{
    // Counted from 0, so the first file is converted and the second, temp-2.dta, fails.
    world.convertFailsAt = 1;
    Press(ID_SELECT_ALL);
    Settle();
    Press(ID_AUTOLOAD);
    Settle();
    ASSERT_EQ(log->Count(wxLOG_Error), 1);
    EXPECT_THAT(log->messages.back().text.utf8_string(), HasSubstr("temp-2.dta"));
    // A viewer started by mistake would need a moment to write its file; checked at once, the
    // absence would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(argsFile));
}

// Whatever a first comment line holds, the multi-save writes below the viewer folder, in a folder
// whose name is one line, and the preview names the folder each file is written in.
TEST_F(MainWindowTest, MultiSaveKeepsEveryRecordInsideTheViewerFolder)
{
    // The viewer folder lies one level down, so a file that escaped through ".." would still land
    // in this temporary folder, where the search below finds it.
    TempFolder above{"kalveror above the viewer"};
    const std::filesystem::path viewer = above.path() / "viewer";
    std::filesystem::create_directory(viewer);
    WriteFile(viewer / "z-kelw", "");
    wxConfigBase::Get()->Write(ViewerDirectoryKey, wxString::FromUTF8(viewer.string()));
    // Pairs a first comment line with the folder expected for it. Lines that are empty or only
    // dots, with or without spaces around them, share "others"; a slash becomes a hyphen, and a
    // line break or tab one space, CR LF together included. The 299 M's with a two-byte letter
    // make 301 bytes, of which 255 remain.
    const struct {
        std::string comment;
        std::string folder;
    } cases[] = {{"", "others"},     {".", "others"},    {"..", "others"}, {"...", "others"},
                 {" .. ", "others"}, {"a/..", "a-.."}, {"../x", "..-x"},
                 // A first line longer than a name may be: the folder takes what fits.
                 {std::string(300, 'L'), std::string(255, 'L')},
                 {std::string(299, 'M') + "\xC3\xA9", std::string(255, 'M')},
                 {"lone\rCR", "lone CR"}, {"CR\r\nLF", "CR LF"}, {"tab\there", "tab here"},
                 {"LS\xE2\x80\xA8PS", "LS PS"}};
    world.drives = {"/media/r/"};
    world.readerAt = {"/media/r/"};
    std::set<std::string> expected;
    for (const auto& c : cases) {
        fake::RecordSpec& record = world.records.emplace_back();
        // The record is already in the list, so the numbers start at CASE11. Each serial number is
        // different, which keeps the files that share the folder "others" apart.
        record.serial = "CASE" + std::to_string(10 + world.records.size());
        record.comments[0] = c.comment;
        expected.insert(c.folder + "/120305-" + record.serial + ".dta");
    }
    OpenFrame(library);
    Download();
    Press(ID_SELECT_ALL);
    Settle();
    std::set<std::string> previewed;
    // The answer has to be in place before Save is pressed, because the press does not return
    // until the modal dialog is closed.
    DialogAnswers answers({InLoop<MultisaveDialog>([&](MultisaveDialog& dialog) {
        for (const SavePreview::Folder& folder : PreviewOf(dialog).folders)
            for (const wxString& file : folder.files)
                previewed.insert((folder.name + "/" + file).utf8_string());
        Click(dialog, wxID_OK);
    })});
    Press(ID_SAVE);

    EXPECT_EQ(previewed, expected);
    std::set<std::string> saved;
    // The walk starts above the viewer folder but names files relative to it, so a stray file
    // would show up with a leading ".." and break the comparison.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(above.path()))
        if (entry.is_regular_file() && entry.path().filename() != "z-kelw")
            saved.insert(entry.path().lexically_relative(viewer).string());
    EXPECT_EQ(saved, expected);
    for (const std::string& file : expected)
        EXPECT_THAT(Info().utf8_string(), HasSubstr("\nSaved " + (viewer / file).string())) << file;
}

}  // namespace

TEST_F(MainWindowTest, AboutNamesTheProgramAndTheLibraryVersions)
{
    OpenFrame(library);
    wxString caption, message;
    DialogAnswers answers({[&](wxDialog& dialog) {
        // A cast to a reference throws if any other kind of dialog appears, so the test cannot
        // pass on the wrong one.
        auto& box = dynamic_cast<wxMessageDialog&>(dialog);
        caption = box.GetCaption();
        message = box.GetMessage();
        return static_cast<int>(wxID_OK);
    }});
    Press(ID_ABOUT);
    EXPECT_EQ(caption, "About Kalvero-R Communications");
    EXPECT_THAT(message.utf8_string(), testing::StartsWith(std::string("Kalvero-R Communications\nVersion 0.26 using ") +
                                                           ZKELVersionString() + "\n(Unicode, compiled "));
    EXPECT_THAT(message.utf8_string(), testing::EndsWith("\nProduced by Ostrevia\n\n"));
}

TEST_F(MainWindowTest, HelpWithoutTheBookSaysSoInsteadOfAnEmptyWindow)
{
    OpenFrame(library);
    // Drops the warnings given while the window opened, so that the one counted below comes from
    // the Help button.
    log->messages.clear();
    Press(ID_HELP);
    Settle();
    ASSERT_EQ(log->messages.size(), 1u);
    EXPECT_EQ(log->messages[0].level, wxLOG_Warning);
    EXPECT_EQ(log->messages[0].text,
              "Unable to find help file: Reader/kalveror_helpfiles.htb. Online help will not be available.");
    // The main window is the only top-level window left, so no help window was opened.
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u);
}

// A help book (a zip archive) in the doc folder below the working directory.
class HelpBookTest : public MainWindowTest {
protected:
    // Builds the book and changes the working directory, but leaves opening the frame to the test,
    // so that the book is already in place by then.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (IsSkipped())
            return;
        std::filesystem::create_directories(work.path() / "doc" / "Reader");
        wxFileOutputStream file(work / "doc/Reader/kalveror_helpfiles.htb");
        wxZipOutputStream zip(file);
        const auto add = [&](const char* name, const std::string& text) {
            zip.PutNextEntry(name);
            zip.Write(text.data(), text.size());
        };
        // The project entry names the other two, the contents list and the default topic, so the
        // names have to agree.
        add("kalveror.hhp", "[OPTIONS]\nContents file=contents.hhc\nTitle=Kalvero-R Help\nDefault topic=index.html\n");
        add("contents.hhc", "<html><body><ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Welcome\">"
                            "<param name=\"Local\" value=\"index.html\"></object></ul></body></html>");
        add("index.html", "<html><head><title>Reader Help Book</title></head><body><h1>Welcome</h1></body></html>");
        // Close writes the archive's central directory, without which the entries could not be
        // found.
        ASSERT_TRUE(zip.Close());
        previous = wxGetCwd();
        wxSetWorkingDirectory(wxString::FromUTF8(work.path().string()));
    }

    void TearDown() override
    {
        // The base class is torn down first, then the old working directory comes back, before the
        // temporary folder goes with the fixture's members. previous stays empty if SetUp ended
        // early, and then there is nothing to restore.
        MainWindowTest::TearDown();
        if (!previous.empty())
            wxSetWorkingDirectory(previous);
    }

    TempFolder work{"kalveror work"};
    wxString previous;
};

TEST_F(HelpBookTest, BookInTheDocFolderIsFoundAndShown)
{
    OpenFrame(library);
    EXPECT_EQ(log->Count(wxLOG_Warning), 1);  // the data viewer's only
    Press(ID_HELP);
    Settle();
    wxWindow* help = nullptr;
    // The help window is recognised as a shown top-level window other than the frame.
    for (wxWindow* window : wxTopLevelWindows)
        if (window != frame && window->IsShown())
            help = window;
    ASSERT_NE(help, nullptr);
    // The title comes from the title element of index.html, so the topic itself was loaded, not
    // just an empty window opened.
    EXPECT_THAT(help->GetLabel().utf8_string(), HasSubstr("Reader Help Book"));
}
