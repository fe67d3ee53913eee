// Choosing where the reader is attached: the candidates, the stored choice, the probe.
#ifndef KALVEROR_PORT_CHOICE_H
#define KALVEROR_PORT_CHOICE_H

#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "reader_connection.h"

// The reader drives in the detective's order, then the adaptor's port.
std::vector<wxString> PortCandidates(Library& library);

// The entry to preselect: the stored port ignoring case, else the first entry when nothing is
// stored; -1 for none.
int PreselectedPort(const std::vector<wxString>& candidates, const std::optional<wxString>& stored);

// Empty when a reader answers at port (already upper case); otherwise the message for the
// user, with a diagnosis of the adaptor for a COM port.
wxString ProbePort(Library& library, const wxString& port);

// The words for a port (a COM name, UTF-8) whose device this user may not open, naming the device
// and the group that may; empty for any other port. A communication error alone would not say why.
wxString PortRefusalText(const std::string& port);

// The communications error that Download and Check Reader report.
wxString CommsErrorText();

// The report of a failed reader operation: text, then on a line of its own the words for each of
// the connection's adaptor ports that this user may not open, once for each device.
wxString WithPortRefusals(const wxString& text, const std::vector<std::string>& adaptorPorts);

#endif
