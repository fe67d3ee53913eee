#include "multisave_dialog.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/sizer.h>

#include "kalveror_frame.h"

wxIMPLEMENT_CLASS(MultisaveDialog, wxDialog);

wxBEGIN_EVENT_TABLE(MultisaveDialog, wxDialog)
    EVT_BUTTON(wxID_OK, MultisaveDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, MultisaveDialog::OnCancel)
wxEND_EVENT_TABLE()

namespace {

// The width a title bar needs for the title: the text as title bars draw it, in bold, beside the
// bar's icon and its three buttons, each about a square as tall as the text, with as much again
// for the space around them.
int TitleWidth(const wxWindow& window, const wxString& title)
{
    const wxFont bold = window.GetFont().Bold();
    int width = 0, height = 0;
    window.GetTextExtent(title, &width, &height, nullptr, nullptr, &bold);
    return width + 8 * height;
}

}  // namespace

MultisaveDialog::MultisaveDialog(kalverorFrame* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxTreeCtrl* tree = parent->CreateSaveTree(this);
    sizer->Add(tree, 1, wxEXPAND | wxALL, 3);
    // As wide as the title and every text of the tree need (the path of the viewer folder first),
    // within the screen: what is wider still is reached with the tree's scroll bar.
    tree->SetQuickBestSize(false);
    const int wanted = std::max({250, tree->GetBestSize().x, TitleWidth(*this, title)});
    sizer->SetItemMinSize(tree, wanted, 300);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL);
    SetSizer(sizer);
    sizer->SetSizeHints(this);
    if (const int excess = GetSize().x - wxDisplay(parent).GetClientArea().width; excess > 0) {
        sizer->SetItemMinSize(tree, wanted - excess, 300);
        sizer->SetSizeHints(this);
    }
}

void MultisaveDialog::OnOK(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

void MultisaveDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}
