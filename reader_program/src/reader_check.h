// What the reader reports about itself, as the information text shows it.
#ifndef KALVEROR_READER_CHECK_H
#define KALVEROR_READER_CHECK_H

#include <optional>

#include <wx/string.h>

#include "libkalv.h"

// Null when one of the queries every reader answers fails. Dry and wet grace periods come
// only from a reader seen as a drive, which also reports 255 V or more for "no battery".
std::optional<wxString> ReaderInformation(ZKEL::KalveroR& reader);

#endif
