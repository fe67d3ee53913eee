/*
 * Runs the main window: it fetches records from the reader, lists them, describes the selected one
 * and saves them or hands them to the data viewer. A download reports back through the
 * DownloadView methods, which first collect the records and put them in the list at the end. Each
 * row's item data is its index in records, and that link must hold after sorting, since selection,
 * saving and comparison all go through it. Reader commands share one connection, and the
 * information text shares its life with marks_. The constructor must have set viewer_ before any
 * handler uses it.
 */
#include "kalveror_frame.h"

#include <wx/artprov.h>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/fs_mem.h>
#include <wx/html/helpctrl.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include "about_text.h"
#include "platform/colour/contrast.h"
#include "grace_dialog.h"
#include "multisave_dialog.h"
#include "progress_box.h"
#include "port_config_dialog.h"
#include "reader_check.h"
#include "record_columns.h"
#include "record_text.h"
#include "selection_rules.h"

// Buttons and list sit deeper in the window tree than the frame; their events are command events,
// which climb through the parents until this table catches them.
wxBEGIN_EVENT_TABLE(kalverorFrame, wxFrame)
    EVT_CLOSE(kalverorFrame::OnClose)
    EVT_BUTTON(ID_EXIT, kalverorFrame::OnExit)
    EVT_BUTTON(ID_ABOUT, kalverorFrame::OnAboutButton)
    EVT_BUTTON(ID_CHECK_READER, kalverorFrame::OnCheckReader)
    EVT_BUTTON(ID_DOWNLOAD_READER, kalverorFrame::OnDownloadReader)
    EVT_BUTTON(ID_SELECT_ALL, kalverorFrame::OnSelectAll)
    EVT_BUTTON(ID_SAVE, kalverorFrame::OnSave)
    EVT_BUTTON(ID_AUTOLOAD, kalverorFrame::OnAutoload)
    EVT_BUTTON(ID_RESET_READER, kalverorFrame::OnResetReader)
    EVT_BUTTON(ID_PORT_CONFIGURATION, kalverorFrame::OnPortConfiguration)
    EVT_BUTTON(ID_HELP, kalverorFrame::OnHelp)
    EVT_LIST_ITEM_ACTIVATED(ID_RECORD_LIST, kalverorFrame::OnItemActivated)
    EVT_LIST_ITEM_SELECTED(ID_RECORD_LIST, kalverorFrame::OnSelectionChanged)
    EVT_LIST_ITEM_DESELECTED(ID_RECORD_LIST, kalverorFrame::OnSelectionChanged)
    EVT_LIST_COL_CLICK(ID_RECORD_LIST, kalverorFrame::OnColumnClick)
    EVT_SYS_COLOUR_CHANGED(kalverorFrame::OnSysColourChanged)
wxEND_EVENT_TABLE()

namespace {

// The file-system and image handlers live as long as the process; register them once.
void RegisterHandlers()
{
    // The initialiser of a static local runs on the first call only, so a second frame would not
    // add the handlers again. AddHandler takes over the objects, which is why nothing here deletes
    // them.
    static const bool registered = [] {
        wxFileSystem::AddHandler(new wxMemoryFSHandler);
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        // An image handler for PNG may already be registered elsewhere in the process; the test
        // avoids a duplicate.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        return true;
    }();
    (void)registered;
}

platform::Rgb RgbOf(const wxColour& colour) { return {colour.Red(), colour.Green(), colour.Blue()}; }

// A relative path, appended to each folder searched: with "../doc" it gives
// "../doc/Reader/kalveror_helpfiles.htb".
const wxString HelpBook = "Reader/kalveror_helpfiles.htb";

// Carries what the static comparison function needs through the one integer that SortItems passes
// on.
struct SortContext {
    int column;
    bool descending;
    kalverorFrame* frame;
};

}  // namespace

// The order of the calls matters: the help controller must exist before SetupHelp, and the archive
// handler must be registered before a book, which is a zip archive, is opened. BuildControls makes
// the controls that the other methods use without testing for null.
kalverorFrame::kalverorFrame(wxWindow* parent, const wxString& title, Library& library)
    : wxFrame(parent, wxID_ANY, title), library_(library), connection_(library)
{
    helpController = new wxHtmlHelpController(wxHF_DEFAULT_STYLE);
    RegisterHandlers();
    BuildControls();
    SetupHelp();
    LocateDataViewer();
}

// The records are released while the connection still stands, and only then is the connection
// dropped.
kalverorFrame::~kalverorFrame()
{
    helpController->Quit();
    delete helpController;
    records.clear();
    connection_.Drop();
}

void kalverorFrame::BuildControls()
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* mainSizer = new wxBoxSizer(wxHORIZONTAL);
    auto* leftColumn = new wxBoxSizer(wxVERTICAL);
    auto* buttonColumn = new wxBoxSizer(wxVERTICAL);

    // Buttons appear from top to bottom in the order of these calls.
    const auto addButton = [&](int id, const char* label) {
        auto* button = new wxButton(panel, id, label);
        buttonColumn->Add(button, 0, wxEXPAND | wxBOTTOM, 5);
        return button;
    };
    checkReaderButton = addButton(ID_CHECK_READER, "Check Reader");
    downloadReaderButton = addButton(ID_DOWNLOAD_READER, "Download Reader");
    selectAllButton = addButton(ID_SELECT_ALL, "Select All");
    saveButton = addButton(ID_SAVE, "Save");
    autoloadButton = addButton(ID_AUTOLOAD, "Autoload");
    resetReaderButton = addButton(ID_RESET_READER, "Reset Reader");
    portConfigurationButton = addButton(ID_PORT_CONFIGURATION, "Port Configuration");
    helpButton = addButton(ID_HELP, "Help");
    aboutButton = addButton(ID_ABOUT, "About");
    exitButton = addButton(ID_EXIT, "Exit");
    // These three act on rows, and the list starts empty. RecordsAnnounced enables Select All,
    // OnSelectionChanged decides on the other two, and ClearRecords disables all three again.
    selectAllButton->Disable();
    saveButton->Disable();
    autoloadButton->Disable();

    leftColumn->Add(buttonColumn, 2, wxLEFT | wxTOP | wxBOTTOM, 10);
    leftColumn->Add(new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
                    1, wxLEFT | wxTOP | wxBOTTOM, 10);
    mainSizer->Add(leftColumn, 0, wxLEFT | wxTOP | wxBOTTOM, 0);

    auto* rightColumn = new wxBoxSizer(wxVERTICAL);
    auto* recordsBox = new wxStaticBoxSizer(wxVERTICAL, panel, "Records");
    recordList = new wxListView(recordsBox->GetStaticBox(), ID_RECORD_LIST, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT);
    // The positions must agree with TimeColumn, AlarmColumn and FirstCommentColumn, through which
    // AddRow fills the cells. The titles are translated when the column is added.
    const struct {
        const char* title;
        int width;
    } columns[] = {{"Serial Number", 100}, {"Time of Reading", 145}, {"Alarm", 50}, {"Line 1", 160},
                   {"Line 2", 160},        {"Line 3", 160},          {"Line 4", 160}};
    for (const auto& column : columns)
        recordList->AppendColumn(wxGetTranslation(column.title), wxLIST_FORMAT_LEFT, column.width);
    recordsBox->Add(recordList, 2, wxEXPAND, 0);
    rightColumn->Add(recordsBox, 2, wxEXPAND | wxBOTTOM, 10);

    auto* infoBox = new wxStaticBoxSizer(wxVERTICAL, panel, "Information");
    infoText = new wxTextCtrl(infoBox->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, wxSize(500, 10),
                              wxTE_RICH2 | wxTE_MULTILINE | wxTE_READONLY);
    infoBox->Add(infoText, 1, wxEXPAND | wxALL, 0);
    rightColumn->Add(infoBox, 1, wxEXPAND | wxALL, 0);
    mainSizer->Add(rightColumn, 1, wxEXPAND | wxALL, 10);

    panel->SetSizer(mainSizer);
    // Although the sizer belongs to the panel, the hints go to the frame: it is fitted to the
    // contents and cannot be made smaller than they need.
    mainSizer->SetSizeHints(this);
}

// Searches the folders in the order they are added and takes the first that holds the book.
// helpBookAdded_ stays false when none does or when the controller refuses the book, and OnHelp
// then repeats the warning.
void kalverorFrame::SetupHelp()
{
    helpController->UseConfig(wxConfigBase::Get(), "");
    helpController->SetTempDir(".");
    wxPathList folders;
    folders.Add(".");
    folders.Add("../doc");
    folders.Add("./doc");
    folders.Add(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    const wxString found = folders.FindValidPath(HelpBook);
    if (found.empty())
        ReportMissingHelp();
    else
        helpBookAdded_ = helpController->AddBook(wxFileName(found), false);
}

void kalverorFrame::ReportMissingHelp()
{
    // The text goes in as an argument to "%s", so a percent sign in a translation is not read as a
    // format.
    wxLogWarning("%s", _("Unable to find help file: ") + HelpBook + ". " + _("Online help will not be available."));
}

// Fills viewer_ even when no viewer folder is configured or the program cannot be read; the other
// methods dereference it without a test and ask readable() instead.
void kalverorFrame::LocateDataViewer()
{
    viewer_.emplace(settings().Text(ViewerDirectoryKey));
    if (!viewer_->readable())
        wxLogWarning("%s", _("Unable to read the z-kelw program. Some functions may be disabled."));
}

void kalverorFrame::OnClose(wxCloseEvent&)
{
    // Destroy puts off the deletion of a top-level window until pending events are handled, so the
    // frame is not deleted inside its own handler.
    Destroy();
}

void kalverorFrame::OnExit(wxCommandEvent&)
{
    Destroy();
}

void kalverorFrame::OnHelp(wxCommandEvent&)
{
    // Without a book the controller would open an empty help window; say why instead.
    if (helpBookAdded_)
        helpController->DisplayContents();
    else
        ReportMissingHelp();
}

void kalverorFrame::OnAboutButton(wxCommandEvent&)
{
    wxMessageBox(AboutText(), _("About ") + ApplicationName, wxOK | wxICON_INFORMATION, this);
}

// Without a configured port an empty optional goes to the connection. The result is null when no
// reader could be reached, so callers test it; they do not delete it, as the connection keeps the
// reader for later commands.
ZKEL::KalveroR* kalverorFrame::ConnectReader()
{
    std::optional<std::string> port;
    if (const std::optional<wxString> configured = settings().Text(PortPathKey))
        port = configured->utf8_string();
    return connection_.Connect(port);
}

void kalverorFrame::ReportCommsError(const wxString& failure)
{
    wxLogError("%s", WithPortRefusals(failure, connection_.adaptorPorts()));
}

void kalverorFrame::OnDownloadReader(wxCommandEvent&)
{
    wxBusyCursor busy;
    Download();
}

// Clears the old records and text first, so after a failure the window shows only what this
// download brought. The rows are already in the list when RunDownload returns, put there by
// DownloadEnded, and the summary or the error follows.
void kalverorFrame::Download()
{
    ClearRecords();
    ClearInfo();
    recordList->Update();  // the rows come at the end: until then it shows empty, not the last download's
    std::optional<std::string> port;
    if (const std::optional<wxString> configured = settings().Text(PortPathKey))
        port = configured->utf8_string();
    const DownloadResult result = RunDownload(connection_, port, *this);
    if (!result.ok) {
        ReportCommsError();
        return;
    }
    infoText->AppendText(result.summary);
}

// Must come before the first ShowProgress, which dereferences the box opened here. DownloadEnded
// deletes it, and deleting null is harmless if no count was ever announced.
void kalverorFrame::RecordsAnnounced(int count)
{
    selectAllButton->Enable();
    downloadProgress = OpenProgressBox(this, _("Downloading Records"), count);
}

void kalverorFrame::ShowProgress(int value, const wxString& text)
{
    ShowInProgressBox(*downloadProgress, value, text);
}

// The rows go in once the download has ended (also a failed one, for the records that did
// arrive), all in one batch with the list frozen: a row drawn as it comes costs more than
// reading its record.
void kalverorFrame::DownloadEnded()
{
    delete downloadProgress;
    downloadProgress = nullptr;
    // The lock lasts to the end of the method, so it also hides the trial widths that
    // WidenColumnsToContent sets while measuring.
    wxWindowUpdateLocker frozen(recordList);
    for (std::size_t index = 0; index < records.size(); ++index)
        AddRow(static_cast<long>(index));
    WidenColumnsToContent();
}

// Takes ownership of the record. Its place in the vector becomes the item data of its row, so
// records must not be reordered or erased singly while rows exist.
void kalverorFrame::AddRecord(ZKEL::KalveroRRecord* record)
{
    records.emplace_back(record);
}

void kalverorFrame::AddRow(long row)
{
    ZKEL::KalveroRRecord* record = records.at(static_cast<std::size_t>(row)).get();
    recordList->InsertItem(row, RecordCellText(record->GetSerialNumber()));
    // Row and index are equal only now, while rows are appended in download order. Sorting moves
    // the rows but each keeps this number, so code must read the item data rather than use the
    // row.
    recordList->SetItemData(row, row);
    recordList->SetItem(row, TimeColumn, FormatRecordTime(ReadingTime(*record)));
    // The answer the record gave when it arrived, while the reader answered (it keeps its first).
    if (ZKEL::KalveroR* reader = connection_.reader(); reader && record->IsAlarm(reader))
        recordList->SetItem(row, AlarmColumn, "*");
    for (int line = 0; line < 4; ++line)
        recordList->SetItem(row, FirstCommentColumn + line, RecordCellText(record->GetCommentLine(line)));
}

// The columns' first widths suit narrower fonts than this toolkit's, and comment lines can be of
// any length: the widths follow what the columns hold, within what the list shows.
void kalverorFrame::WidenColumnsToContent()
{
    // The first loop measures: it notes each width, lets the list size the column to its content
    // and reads the result back. The second sets the widths chosen from both sets and from the
    // visible width of the list.
    std::vector<int> current, content;
    for (int column = 0; column < recordList->GetColumnCount(); ++column) {
        current.push_back(recordList->GetColumnWidth(column));
        recordList->SetColumnWidth(column, wxLIST_AUTOSIZE);
        content.push_back(recordList->GetColumnWidth(column));
    }
    const std::vector<int> widths = RecordColumnWidths(current, content, recordList->GetClientSize().x);
    for (int column = 0; column < recordList->GetColumnCount(); ++column)
        recordList->SetColumnWidth(column, widths[static_cast<std::size_t>(column)]);
}

// The rows go before the records, so no row is left with an index into an emptied vector. Pointers
// obtained from SelectedRecords are invalid after this.
void kalverorFrame::ClearRecords()
{
    recordList->DeleteAllItems();
    records.clear();
    autoloadButton->Disable();
    saveButton->Disable();
    selectAllButton->Disable();
}

void kalverorFrame::OnColumnClick(wxListEvent& event)
{
    const int column = event.GetColumn();
    // The context may live on the stack because SortItems finishes sorting before it returns.
    SortContext context{column, sort_.Click(column), this};
    recordList->SortItems(CompareRecordItems, reinterpret_cast<wxIntPtr>(&context));
}

// Gets the item data of two rows, not their row numbers, and looks both records up by it.
// Descending order negates the result: -1 becomes 1, and equal records still give 0.
int wxCALLBACK kalverorFrame::CompareRecordItems(wxIntPtr item1, wxIntPtr item2, wxIntPtr sortData)
{
    const auto& context = *reinterpret_cast<const SortContext*>(sortData);
    auto& records = context.frame->records;
    const int order = CompareRecords(*records.at(item1), *records.at(item2), context.column,
                                     context.frame->connection_.reader());
    return context.descending ? -order : order;
}

void kalverorFrame::OnSelectAll(wxCommandEvent&)
{
    // Selecting a row sends the same event as a click, so OnSelectionChanged updates the text and
    // the buttons without a call from here.
    for (long row = 0; row < recordList->GetItemCount(); ++row)
        recordList->Select(row, true);
}

void kalverorFrame::OnSelectionChanged(wxListEvent&)
{
    ClearInfo();
    // The rules see only the number of selected rows and whether the viewer is readable; this
    // method carries out what they decide.
    const SelectionOutcome outcome = ApplySelectionRules(recordList->GetSelectedItemCount(), viewer_->readable());
    infoText->AppendText(outcome.countLine);
    saveButton->Enable(outcome.saveEnabled);
    // An empty optional means the button keeps its present state, which is different from false.
    if (outcome.autoloadEnabled)
        autoloadButton->Enable(*outcome.autoloadEnabled);
    if (outcome.showRecordInfo)
        ShowRecordInfo(static_cast<int>(recordList->GetItemData(recordList->GetFirstSelected())));
}

// Writes the record's description run by run and notes where the coloured ones lie, so that a
// theme change can recolour them. It appends to the text already there, and index must be a valid
// position in records, or at() throws.
void kalverorFrame::ShowRecordInfo(int index)
{
    const int count = static_cast<int>(records.size());
    for (const StyledText& run : RecordInformation(*records.at(index), index, count, connection_.reader())) {
        // Taken before the text is appended, this is where the run starts: with 40 characters
        // present, a red run of 12 is marked from 40 to 52.
        const long from = infoText->GetLastPosition();
        // Plain text has no colour of its own: it is the text control's, whatever the theme.
        infoText->SetDefaultStyle(run.colour == StyledText::Colour::Plain ? wxTextAttr() : wxTextAttr(MarkColour(run.colour)));
        infoText->AppendText(run.text);
        if (run.colour != StyledText::Colour::Plain)
            marks_.push_back({from, infoText->GetLastPosition(), run.colour});
    }
    // Appending scrolls to the end; this brings the beginning back into view.
    infoText->ShowPosition(0);
}

// The marks are positions in the text, so both must be emptied together, or a theme change would
// colour unrelated text.
void kalverorFrame::ClearInfo()
{
    infoText->Clear();
    marks_.clear();
}

// Blue and red keep their hue on any theme, as light or as dark as reading on the text's
// background needs.
wxColour kalverorFrame::MarkColour(StyledText::Colour colour) const
{
    // Anything but Red comes out blue, so Plain must not be passed in: ShowRecordInfo tests for it
    // first and never puts it into marks_.
    const platform::Rgb wanted = colour == StyledText::Colour::Red ? platform::Rgb{255, 0, 0} : platform::Rgb{0, 0, 255};
    const platform::Rgb readable = platform::ReadableOn(wanted, RgbOf(infoText->GetBackgroundColour()));
    return wxColour(readable.red, readable.green, readable.blue);
}

// The desktop's theme changed while the program runs. The record list and its header keep the
// colours they were made with, and each mark the background of the text it was written on: they
// take the theme's, and the marks the colours that read on it.
void kalverorFrame::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    recordList->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    // Its rows and its header are windows of their own; the list passes no colour on to the header.
    for (wxWindow* part : recordList->GetChildren())
        part->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    for (const Mark& mark : marks_)
        infoText->SetStyle(mark.from, mark.to, wxTextAttr(MarkColour(mark.colour), infoText->GetBackgroundColour()));
    // Skipping lets the default handling run as well, which passes the change on to the child
    // windows.
    event.Skip();
}

// Returns the records in the order the list shows them, which may differ from download order. The
// pointers are borrowed from records, and a row number of -1 ends the walk.
std::vector<ZKEL::KalveroRRecord*> kalverorFrame::SelectedRecords() const
{
    std::vector<ZKEL::KalveroRRecord*> selected;
    for (long row = recordList->GetFirstSelected(); row != -1; row = recordList->GetNextSelected(row))
        selected.push_back(records.at(recordList->GetItemData(row)).get());
    return selected;
}

void kalverorFrame::OnItemActivated(wxListEvent&)
{
    // Activating a row reaches Autoload without its button, so the limit is tested here; a larger
    // selection does nothing.
    if (recordList->GetSelectedItemCount() <= MaxViewerRecords)
        Autoload();
}

void kalverorFrame::OnAutoload(wxCommandEvent&)
{
    Autoload();
}

// Writes the selected records to temporary files and starts the viewer on them. If one file cannot
// be written, the viewer is not started at all.
void kalverorFrame::Autoload()
{
    if (!viewer_->readable())
        return;
    const TempFiles files = WriteTempFiles(library_, SelectedRecords(), *viewer_);
    if (files.failed) {
        wxLogError(_("Unable to write %s for the data viewer."), *files.failed);
        return;
    }
    // An argument vector, not a command line: paths with blanks or quotes stay whole.
    const std::vector<wxString> arguments = viewer_->Arguments(files.written);
    // argv holds bare pointers into these buffers, so they must live until wxExecute has returned.
    std::vector<wxWCharBuffer> buffers;
    for (const wxString& argument : arguments)
        buffers.push_back(argument.wc_str());
    std::vector<const wchar_t*> argv;
    for (const wxWCharBuffer& buffer : buffers)
        argv.push_back(buffer.data());
    // A null pointer marks the end: three arguments make an argv of four entries.
    argv.push_back(nullptr);
    wxExecute(argv.data(), wxEXEC_ASYNC);
}

void kalverorFrame::OnSave(wxCommandEvent&)
{
    const int selected = recordList->GetSelectedItemCount();
    if (selected == 1)
        SaveSingleRecord();
    else if (selected > 1)
        SaveSelected();
}

void kalverorFrame::SaveSingleRecord()
{
    // OnSave calls this with exactly one row selected, so there is a first selected row to look
    // up.
    ZKEL::KalveroRRecord* record = records.at(recordList->GetItemData(recordList->GetFirstSelected())).get();
    wxFileDialog dialog(this, _("Save file as..."), wxGetCwd(), MakeFileName(record), _("DTA Files (*.dta)|*.dta"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString path = dialog.GetPath();
    Owned<ZKEL::Converter> converter(library_.CreateConverter());
    if (converter->Convert(record, path.utf8_str()))
        infoText->AppendText(_("\nSaved to ") + path);
    else
        infoText->AppendText(_("\nUnable to save ") + path);
    if (viewer_->readable())
        viewer_->WriteAutoloadFile(path);
}

// The dialog lists the current selection through CreateSaveTree. It is modal, so the same
// selection is still there when the loop asks for it again.
void kalverorFrame::SaveSelected()
{
    MultisaveDialog dialog(this, wxID_ANY, _("The following files will be saved:"), wxDefaultPosition,
                           wxDefaultSize);
    dialog.CentreOnParent(wxBOTH);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // A failed save does not stop the rest, as each record reports its own result in the
    // information text.
    for (ZKEL::KalveroRRecord* record : SelectedRecords())
        SaveRecordToFolder(record);
    infoText->ScrollLines(1);
}

bool kalverorFrame::SaveRecordToFolder(ZKEL::KalveroRRecord* record)
{
    const wxString folder = viewer_->folder() + wxFILE_SEP_PATH + SaveFolderName(*record);
    const wxString path = folder + wxFILE_SEP_PATH + MakeFileName(record);
    // One level only: a missing viewer folder fails the save rather than appearing from nowhere.
    // The line below says it failed; the toolkit's own error box would stop a save of many.
    wxLogNull quiet;
    // Both facts are kept because they lead to different endings. A folder that was there gives
    // existed true and created false, and is never removed; a new one gives the reverse and goes
    // if the conversion fails. If both are false, no conversion is tried.
    const bool existed = wxFileName::DirExists(folder);
    const bool created = !existed && wxFileName::Mkdir(folder, 0755);
    bool saved = existed || created;
    if (saved) {
        Owned<ZKEL::Converter> converter(library_.CreateConverter());
        saved = converter->Convert(record, path.utf8_str());
    }
    // A folder made for this record and left empty by its failed save goes again (a folder that
    // holds anything stays: the removal takes only an empty one).
    if (!saved && created)
        wxFileName::Rmdir(folder);
    infoText->AppendText((saved ? _("\nSaved ") : _("\nUnable to save ")) + path);
    return saved;
}

// Gives a usable 16 by 16 bitmap in every case: a missing icon that was not added to the image
// list would shift the numbers of those after it.
static wxBitmap ArtBitmap(const wxArtID& id)
{
    const wxBitmap bitmap = wxArtProvider::GetBitmap(id, wxART_OTHER, wxSize(16, 16));
    return bitmap.IsOk() ? bitmap : wxBitmap(16, 16);  // a theme without the icon
}

wxTreeCtrl* kalverorFrame::CreateSaveTree(wxWindow* parent)
{
    auto* tree = new wxTreeCtrl(parent, wxID_ANY);
    // The tree refers to the images by position: 0 is a closed folder, 1 an open one and 2 a file.
    // AssignImageList makes the tree their owner.
    auto* images = new wxImageList(16, 16, true);
    images->Add(ArtBitmap(wxART_FOLDER));
    images->Add(ArtBitmap(wxART_FOLDER));
    images->Add(ArtBitmap(wxART_REPORT_VIEW));
    tree->AssignImageList(images);

    const wxTreeItemId root = tree->AddRoot(viewer_->folder(), 0);
    for (ZKEL::KalveroRRecord* record : SelectedRecords()) {
        const wxString folderName = SaveFolderName(*record);
        // Records with the same folder name share one folder: three records, two of them with the
        // same name, give two folders.
        wxTreeItemId folder = FindTreeChild(tree, root, folderName);
        if (!folder.IsOk()) {
            folder = tree->AppendItem(root, folderName, 0);
            tree->SetItemImage(folder, 1, wxTreeItemIcon_Expanded);
        }
        const wxString fileName = MakeFileName(record);
        // An equal file name in the same folder is listed once. EnsureVisible opens the folder, so
        // the tree starts fully expanded.
        if (!FindTreeChild(tree, folder, fileName).IsOk())
            tree->EnsureVisible(tree->AppendItem(folder, fileName, 2, 2));
    }
    // SortChildren sorts a single level, so the files of each folder need the loop below.
    tree->SortChildren(root);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId folder = tree->GetFirstChild(root, cookie); folder.IsOk(); folder = tree->GetNextChild(root, cookie))
        tree->SortChildren(folder);
    // Showing the items above may have scrolled the tree; this returns to its top.
    tree->EnsureVisible(root);
    return tree;
}

// Looks at direct children only and compares the whole text. Without a match the returned id fails
// IsOk(), which CreateSaveTree takes as the sign to add the item.
wxTreeItemId kalverorFrame::FindTreeChild(wxTreeCtrl* tree, wxTreeItemId parent, const wxString& text)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(parent, cookie); child.IsOk(); child = tree->GetNextChild(parent, cookie))
        if (tree->GetItemText(child) == text)
            return child;
    return wxTreeItemId();
}

// Clears the records along with the text, so a check also empties the list. It can fail twice, on
// connecting or on asking for the information, and both end in the same report.
void kalverorFrame::CheckReader()
{
    ClearRecords();
    ClearInfo();
    ZKEL::KalveroR* reader = ConnectReader();
    if (!reader) {
        ReportCommsError();
        return;
    }
    const std::optional<wxString> information = ReaderInformation(*reader);
    if (!information) {
        connection_.Drop();  // a reader that stopped answering is not kept for the next command
        ReportCommsError();
        return;
    }
    infoText->AppendText(*information);
    infoText->SetInsertionPoint(0);
    infoText->ShowPosition(0);
}

void kalverorFrame::OnCheckReader(wxCommandEvent&)
{
    wxBusyCursor busy;
    CheckReader();
}

void kalverorFrame::OnResetReader(wxCommandEvent&)
{
    GraceDialog dialog(this, "Erase Reader and Set Grace Periods");
    // The dialog has done the erasing itself by the time it returns wxID_OK; the check then clears
    // the downloaded rows and shows the reader's information afresh.
    if (dialog.ShowModal() == wxID_OK)
        CheckReader();
}

void kalverorFrame::OnPortConfiguration(wxCommandEvent&)
{
    PortConfigDialog dialog(this, "title", library_);
    if (dialog.ShowModal() == wxID_OK) {
        // The busy cursor starts only after the dialog has closed, and covers the check.
        wxBusyCursor busy;
        CheckReader();
    }
}
