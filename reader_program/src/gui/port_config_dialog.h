// Choosing the reader's port or drive, checked by a probe before it is stored.
#ifndef KALVEROR_PORT_CONFIG_DIALOG_H
#define KALVEROR_PORT_CONFIG_DIALOG_H

#include <wx/dialog.h>

#include "reader_connection.h"

class wxComboBox;
class wxStaticText;

class PortConfigDialog : public wxDialog {
public:
    PortConfigDialog(wxWindow* parent, const wxString& title, Library& library);

    wxComboBox* portList() const { return portList_; }

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    Library& library_;
    wxComboBox* portList_;
    wxStaticText* statusText_;

    wxDECLARE_EVENT_TABLE();
};

#endif
