/*
 * Lists the places where a reader may be attached, picks the one to preselect, tests a chosen one
 * and words the reasons for a failure. PortCandidates and ProbePort create library objects for the
 * length of one call and release them on return. A COM name is probed through an adaptor, any
 * other name without one. Only a failed COM probe questions the adaptor further, and an adaptor
 * that stays silent leads on to the question whether this user may open its device.
 */
#include "port_choice.h"

#include <cstdlib>
#include <memory>
#include <set>

#include <wx/intl.h>

#include "platform/serial/serial_port.h"

std::vector<wxString> PortCandidates(Library& library)
{
    Owned<ZKEL::USBPortDetective> detective(library.CreateDetective());
    std::vector<wxString> candidates;
    const int drives = detective->ScanReaderDrives();
    for (int i = 0; i < drives; ++i) {
        // The drive's name is the caller's to release, with std::free and not delete. A null name
        // is skipped and the drives after it are still listed.
        std::unique_ptr<char, decltype(&std::free)> root(detective->ReaderDrive(i), &std::free);
        if (root)
            candidates.push_back(wxString::FromUTF8(root.get()));
    }
    // The detective hands its port name out once; ask until it has none left.
    while (const char* port = detective->AdaptorPortName())
        candidates.push_back(wxString::FromUTF8(port));
    return candidates;
}

int PreselectedPort(const std::vector<wxString>& candidates, const std::optional<wxString>& stored)
{
    if (candidates.empty())
        return -1;
    if (!stored)
        return 0;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].IsSameAs(*stored, false))
            return static_cast<int>(i);
    // A stored port that is not attached now gives -1 and not the first entry, so the user is not
    // led to confirm a different port unnoticed.
    return -1;
}

static wxString AdaptorDiagnosis(ZKEL::USBAdaptor* adaptor, const std::string& port)
{
    if (!adaptor)
        return _("A communications error has occurred. Please check your USB Adaptor is connected.");
    bool answered = false;
    char revision = 0;
    // The loop makes all three attempts even after an answer; one success is enough, and the last
    // success supplies the revision.
    for (int attempt = 0; attempt < 3; ++attempt) {
        char answer = 0;
        if (adaptor->GetRevision(&answer)) {
            answered = true;
            revision = answer;
        }
    }
    if (!answered) {
        // A device that may not be opened cannot answer either, so a refusal replaces the general
        // text whenever there is one.
        const wxString refusal = PortRefusalText(port);
        return refusal.empty() ? _("No USB Adaptor detected. ") : refusal;
    }
    // The revision is an unsigned byte: where char is signed, 200 would read as -56 without the
    // cast and pass for a revision below 16.
    if (static_cast<unsigned char>(revision) > 15)
        return _("Revision 16 or greater of the USB adaptor is found.");
    return _("The USB adaptor found is less than revision 16. The Kalvero-R requires a USB adaptor with "
             "revision 16 or newer.");
}

wxString ProbePort(Library& library, const wxString& port)
{
    const bool comPort = port.StartsWith("COM");
    const std::string name = port.utf8_string();
    // For a drive the adaptor stays null, and the reader is created on that null.
    Owned<ZKEL::USBAdaptor> adaptor(comPort ? library.CreateAdaptor(name.c_str()) : nullptr);
    Owned<ZKEL::KalveroR> reader(library.CreateReader(adaptor.get()));  // ends before its adaptor
    wxString message;
    if (!reader->Probe(name.c_str())) {
        message = _("No Reader was found on that port. ");
        if (comPort)
            message += AdaptorDiagnosis(adaptor.get(), name);
    }
    return message;
}

static wxString RefusalText(const platform::OpenRefusal& refusal)
{
    const wxString device = wxString::FromUTF8(refusal.device);
    if (refusal.group.empty())
        return wxString::Format(_("%s: this user may not open it"), device);
    return wxString::Format(_("%s: this user may not open it; group %s may"), device, wxString::FromUTF8(refusal.group));
}

wxString PortRefusalText(const std::string& port)
{
    const auto refusal = platform::RefusedPort(port);
    return refusal ? RefusalText(*refusal) : wxString();
}

wxString CommsErrorText()
{
    return _("A communications error has occured. ") + " " + _("Please check your connection and try again. ");
}

wxString WithPortRefusals(const wxString& text, const std::vector<std::string>& adaptorPorts)
{
    // A connection can try one device more than once: the configured port and again as the
    // detective's, or two ports whose map entries lead to one device (by its path and by a link).
    std::set<dev_t> named;
    wxString report = text;
    for (const std::string& port : adaptorPorts) {
        // The device number enters the set only for a refused port. For a second port on the same
        // device insert reports false, so no second line is added.
        if (const auto refusal = platform::RefusedPort(port); refusal && named.insert(refusal->number).second)
            report += "\n" + RefusalText(*refusal);
    }
    return report;
}
