/*
 * Asks for confirmation before the reader's memory is erased and takes two grace periods in
 * minutes. The constructor builds the controls and then fills them from the settings that the
 * frame hands out. OK connects through the frame, stores both values and sends them to the reader
 * together with the erase command. The dialog ends with wxID_OK only after a successful erase, so
 * its caller can rely on that result.
 */
#include "grace_dialog.h"

#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "kalveror_frame.h"

// Cancel needs no entry: wxDialog's own handling ends the dialog.
wxBEGIN_EVENT_TABLE(GraceDialog, wxDialog)
    EVT_BUTTON(wxID_OK, GraceDialog::OnOK)
wxEND_EVENT_TABLE()

GraceDialog::GraceDialog(kalverorFrame* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title), frame_(parent)
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* question = new wxStaticText(this, wxID_ANY, "Do you really want to erase the memory of the Reader?");
    question->Wrap(300);
    question->SetFont(question->GetFont().Bold());
    box->Add(question, 0, wxALL, 10);

    // Arrows only: the keyboard's arrow keys do not step, and the value does not wrap. The
    // toolkit's own width: GTK draws its two step buttons beside the text and cannot fit them
    // into 50 pixels.
    const auto spin = [this] {
        return new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL, 0, 999, 0);
    };
    cold_ = spin();
    hot_ = spin();
    auto* grid = new wxFlexGridSizer(2, 3, 5, 5);
    grid->Add(new wxStaticText(this, wxID_ANY, "Cold and dry grace period: "));
    grid->Add(cold_);
    grid->Add(new wxStaticText(this, wxID_ANY, "minutes before showing an alarm"));
    grid->Add(new wxStaticText(this, wxID_ANY, "Hot and wet grace period: "));
    grid->Add(hot_);
    grid->Add(new wxStaticText(this, wxID_ANY, "minutes before showing an alarm"));
    box->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    if (wxSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL))
        box->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    SetSizerAndFit(box);

    // A period that was never stored leaves its control at the 0 given by spin().
    const Settings settings = frame_->settings();
    if (const std::optional<long> cold = settings.Number(GracePeriodColdKey))
        cold_->SetValue(static_cast<int>(*cold));
    if (const std::optional<long> hot = settings.Number(GracePeriodHotKey))
        hot_->SetValue(static_cast<int>(*hot));
}

void GraceDialog::OnOK(wxCommandEvent&)
{
    const wxString failure = _("A communications error has occurred. ");
    // Connecting comes first: without a reader nothing is stored and the dialog stays open for
    // another try.
    ZKEL::KalveroR* reader = frame_->ConnectReader();
    if (!reader) {
        frame_->ReportCommsError(failure);
        return;
    }
    bool erased = false;
    {
        // The inner block ends the busy cursor before a failure is reported.
        wxBusyCursor busy;
        const int cold = cold_->GetValue(), hot = hot_->GetValue();
        Settings settings = frame_->settings();
        settings.Write(GracePeriodColdKey, static_cast<long>(cold));
        settings.Write(GracePeriodHotKey, static_cast<long>(hot));
        // The controls' range of 0 to 999 fits an unsigned short, so the casts lose nothing.
        erased = reader->EraseAndSetGracePeriods(static_cast<unsigned short>(cold), static_cast<unsigned short>(hot));
    }
    if (!erased) {
        frame_->ReportCommsError(failure);
        return;
    }
    EndModal(wxID_OK);
}
