// What the buttons and the information text do when the list's selection changes.
#ifndef KALVEROR_SELECTION_RULES_H
#define KALVEROR_SELECTION_RULES_H

#include <optional>

#include <wx/string.h>

// More rows than this cannot go to the data viewer at once.
constexpr int MaxViewerRecords = 8;

struct SelectionOutcome {
    bool saveEnabled = false;
    std::optional<bool> autoloadEnabled;  // no value: leave the button as it is
    wxString countLine;                   // e.g. "3 records selected\n"; empty for 0 or 1 rows
    bool showRecordInfo = false;          // exactly one row: show its record's details
};

SelectionOutcome ApplySelectionRules(int selected, bool viewerReadable);

#endif
