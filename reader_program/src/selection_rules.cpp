/*
 * Maps a row count and the viewer's readability to one outcome value, without touching a window.
 */
#include "selection_rules.h"

#include <wx/intl.h>

SelectionOutcome ApplySelectionRules(int selected, bool viewerReadable)
{
    SelectionOutcome outcome;
    if (selected == 0) {
        outcome.autoloadEnabled = false;
        return outcome;
    }
    outcome.saveEnabled = true;
    // With 1 to 8 rows and an unreadable viewer neither branch runs, so autoloadEnabled stays
    // empty.
    if (selected > MaxViewerRecords)
        outcome.autoloadEnabled = false;
    else if (viewerReadable)
        outcome.autoloadEnabled = true;
    if (selected > 1)
        outcome.countLine = wxString::Format("%d", selected) + _(" records selected\n");
    else
        outcome.showRecordInfo = true;
    return outcome;
}
