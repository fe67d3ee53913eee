// The main window: buttons, the record list and the information text.
#ifndef KALVEROR_FRAME_H
#define KALVEROR_FRAME_H

#include <memory>
#include <optional>
#include <vector>

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include "data_viewer.h"
#include "port_choice.h"
#include "reader_connection.h"
#include "record_download.h"
#include "record_sort.h"
#include "record_text.h"
#include "settings.h"

class wxButton;
class wxHtmlHelpController;
class wxProgressDialog;
class wxTextCtrl;

// Control ids; there is no 6006.
enum {
    ID_CHECK_READER = 6000,
    ID_DOWNLOAD_READER = 6001,
    ID_SELECT_ALL = 6002,
    ID_SAVE = 6003,
    ID_AUTOLOAD = 6004,
    ID_RESET_READER = 6005,
    ID_PORT_CONFIGURATION = 6007,
    ID_HELP = 6008,
    ID_ABOUT = 6009,
    ID_EXIT = 6010,
    ID_RECORD_LIST = 6011,
};

class kalverorFrame : public wxFrame, private DownloadView {
public:
    // library: where reader, adaptor, detective and converter objects come from.
    kalverorFrame(wxWindow* parent, const wxString& title, Library& library);
    ~kalverorFrame() override;

    ZKEL::KalveroR* ConnectReader();
    // The one report of a failed reader operation: failure, then why this user may not open any
    // of the adaptor ports the last connection tried.
    void ReportCommsError(const wxString& failure = CommsErrorText());
    void Download();
    void ClearRecords();
    void CheckReader();
    void Autoload();
    void ShowRecordInfo(int index);
    bool SaveRecordToFolder(ZKEL::KalveroRRecord* record);
    wxTreeCtrl* CreateSaveTree(wxWindow* parent);
    static wxTreeItemId FindTreeChild(wxTreeCtrl* tree, wxTreeItemId parent, const wxString& text);

    Settings settings() const { return Settings(*wxConfigBase::Get()); }
    const DataViewer& viewer() const { return *viewer_; }
    wxListView* recordList = nullptr;
    wxTextCtrl* infoText = nullptr;

private:
    void OnClose(wxCloseEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnAboutButton(wxCommandEvent& event);
    void OnCheckReader(wxCommandEvent& event);
    void OnDownloadReader(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnAutoload(wxCommandEvent& event);
    void OnResetReader(wxCommandEvent& event);
    void OnPortConfiguration(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnItemActivated(wxListEvent& event);
    void OnSelectionChanged(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);

    // A download's view of the window.
    void RecordsAnnounced(int count) override;
    void ShowProgress(int value, const wxString& text) override;
    void AddRecord(ZKEL::KalveroRRecord* record) override;
    void DownloadEnded() override;
    void AddRow(long row);  // the row of records[row]

    // The information text emptied, and its blue and red marks, which follow the theme.
    void ClearInfo();
    wxColour MarkColour(StyledText::Colour colour) const;

    void BuildControls();
    void SetupHelp();
    void WidenColumnsToContent();
    void ReportMissingHelp();
    void LocateDataViewer();
    void SaveSingleRecord();
    void SaveSelected();
    std::vector<ZKEL::KalveroRRecord*> SelectedRecords() const;
    static int wxCALLBACK CompareRecordItems(wxIntPtr item1, wxIntPtr item2, wxIntPtr sortData);

    Library& library_;
    ReaderConnection connection_;
    std::vector<Owned<ZKEL::KalveroRRecord>> records;  // download order; list item data indexes it
    SortState sort_;
    std::optional<DataViewer> viewer_;
    wxProgressDialog* downloadProgress = nullptr;
    wxHtmlHelpController* helpController = nullptr;
    struct Mark {
        long from, to;
        StyledText::Colour colour;
    };
    std::vector<Mark> marks_;  // the runs of the information text in blue or red
    bool helpBookAdded_ = false;
    wxButton* checkReaderButton = nullptr;
    wxButton* downloadReaderButton = nullptr;
    wxButton* selectAllButton = nullptr;
    wxButton* saveButton = nullptr;
    wxButton* autoloadButton = nullptr;
    wxButton* resetReaderButton = nullptr;
    wxButton* portConfigurationButton = nullptr;
    wxButton* helpButton = nullptr;
    wxButton* aboutButton = nullptr;
    wxButton* exitButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};

#endif
