#include "multisave_dialog.h"

#include <wx/sizer.h>

#include "kalveror_frame.h"

wxIMPLEMENT_CLASS(MultisaveDialog, wxDialog);

wxBEGIN_EVENT_TABLE(MultisaveDialog, wxDialog)
    EVT_BUTTON(wxID_OK, MultisaveDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, MultisaveDialog::OnCancel)
wxEND_EVENT_TABLE()

MultisaveDialog::MultisaveDialog(kalverorFrame* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxTreeCtrl* tree = parent->CreateSaveTree(this);
    sizer->Add(tree, 1, wxEXPAND | wxALL, 3);
    sizer->SetItemMinSize(tree, 250, 300);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL);
    SetSizer(sizer);
    sizer->SetSizeHints(this);
}

void MultisaveDialog::OnOK(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

void MultisaveDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}
