// The download's progress box, on the screen and whole while the download blocks the window.
#ifndef KALVEROR_PROGRESS_BOX_H
#define KALVEROR_PROGRESS_BOX_H

#include <wx/progdlg.h>

// The toolkit's box sizes its message to the first text it gets and cuts every longer one, and
// it reaches the screen only once the event loop runs, which a download does not let it do.
// So the message has the box's whole width, the box grows before a text that needs more, and
// each change is painted before the program goes on to read.

// Opens the box, its message the title; returns once the server shows it, painted.
wxProgressDialog* OpenProgressBox(wxWindow* parent, const wxString& title, int maximum);
// Moves the box to the value with the text, on the screen at once. Only the texts shown are
// measured: a download can announce far more records than it will ever report.
void ShowInProgressBox(wxProgressDialog& box, int value, const wxString& text);

#endif
