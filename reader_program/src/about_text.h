// The About box's text: the program, its version, the library's version and the build.
#ifndef KALVEROR_ABOUT_TEXT_H
#define KALVEROR_ABOUT_TEXT_H

#include <wx/string.h>

wxString AboutText();

#endif
