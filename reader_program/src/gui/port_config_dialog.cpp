/*
 * Lets the user pick a port or drive from the detected candidates and stores the pick only after a
 * reader has answered there. The constructor lays out the controls, then fills the list and
 * preselects an entry. OK probes the selection and either reports the problem and stays open, or
 * writes the setting and closes. The library is held by reference, so it must outlive the dialog.
 */
#include "port_config_dialog.h"

#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "port_choice.h"
#include "settings.h"

wxBEGIN_EVENT_TABLE(PortConfigDialog, wxDialog)
    EVT_BUTTON(wxID_OK, PortConfigDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, PortConfigDialog::OnCancel)
wxEND_EVENT_TABLE()

PortConfigDialog::PortConfigDialog(wxWindow* parent, const wxString& title, Library& library)
    : wxDialog(parent, wxID_ANY, title), library_(library)
{
    portList_ = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_DROPDOWN);
    statusText_ = new wxStaticText(this, wxID_ANY, "");

    auto* portRow = new wxBoxSizer(wxHORIZONTAL);
    portRow->Add(new wxStaticText(this, wxID_ANY, "Port"), 0, wxRIGHT, 5);
    portRow->Add(portList_, 2, wxEXPAND, 0);
    portRow->SetMinSize(300, -1);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(portRow, 0, 0, 0);
    column->Add(statusText_, 0, wxTOP, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Expanding fills the row's height, so an alignment to the bottom would have no effect.
    row->Add(column, 2, wxEXPAND | wxALL, 10);
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    dialogSizer->Add(row, 0, wxEXPAND, 0);
    dialogSizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 10);
    SetSizerAndFit(dialogSizer);

    // The search for ports runs inside the constructor, so the dialog can be shown only once it
    // has finished.
    const std::vector<wxString> candidates = PortCandidates(library_);
    for (const wxString& candidate : candidates)
        portList_->Append(candidate);
    if (!candidates.empty()) {
        const int chosen = PreselectedPort(candidates, Settings(*wxConfigBase::Get()).Text(PortPathKey));
        // Without a match the list is left with no entry selected, and OnOK then works with an
        // empty name.
        portList_->SetSelection(chosen == -1 ? wxNOT_FOUND : chosen);
    }
}

void PortConfigDialog::OnOK(wxCommandEvent&)
{
    const int chosen = portList_->GetSelection();
    wxString port = chosen == wxNOT_FOUND ? wxString() : portList_->GetString(chosen);
    // COM names are stored upper case; a drive's mount path is case-sensitive and stays as listed.
    if (port.Upper().StartsWith("COM"))
        port.MakeUpper();
    // The probe comes before the write, so a failed choice leaves the stored port as it was and
    // the dialog open for another try.
    const wxString problem = ProbePort(library_, port);
    if (!problem.empty()) {
        wxLogError("%s", problem);
        return;
    }
    Settings(*wxConfigBase::Get()).Write(PortPathKey, port);
    EndModal(wxID_OK);
}

void PortConfigDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}
