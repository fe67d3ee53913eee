// Preview of the folders and files a multi-save is about to write.
#ifndef KALVEROR_MULTISAVE_DIALOG_H
#define KALVEROR_MULTISAVE_DIALOG_H

#include <wx/dialog.h>

class kalverorFrame;

class MultisaveDialog : public wxDialog {
public:
    MultisaveDialog(kalverorFrame* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                    const wxSize& size);

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxDECLARE_CLASS(MultisaveDialog);
    wxDECLARE_EVENT_TABLE();
};

#endif
