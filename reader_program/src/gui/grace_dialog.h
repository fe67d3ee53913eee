// Confirms erasing the reader and sets its cold and hot grace periods.
#ifndef KALVEROR_GRACE_DIALOG_H
#define KALVEROR_GRACE_DIALOG_H

#include <wx/dialog.h>

class kalverorFrame;
class wxSpinCtrl;

class GraceDialog : public wxDialog {
public:
    GraceDialog(kalverorFrame* parent, const wxString& title);

    wxSpinCtrl* coldControl() const { return cold_; }
    wxSpinCtrl* hotControl() const { return hot_; }

private:
    void OnOK(wxCommandEvent& event);

    kalverorFrame* frame_;
    wxSpinCtrl* cold_;
    wxSpinCtrl* hot_;

    wxDECLARE_EVENT_TABLE();
};

#endif
