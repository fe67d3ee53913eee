#include "kalveror_app.h"

#include <wx/icon.h>

#include "aaicon.xpm"
#include "kalveror_frame.h"
#include "settings.h"

bool kalverorApp::OnInit()
{
    SetVendorName(VendorName);
    SetAppName(ApplicationName);
    // One configuration object for the whole program, the help controller's included.
    wxConfigBase::Set(OpenProgramConfig().release());
    auto* frame = new kalverorFrame(nullptr, _("Kalvero-R Communications"), library_);
    frame->SetIcon(wxIcon(aaicon));
    frame->Show(true);
    return true;
}
