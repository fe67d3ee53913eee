// The road of one download, from connecting to the summary line.
#ifndef KALVEROR_RECORD_DOWNLOAD_H
#define KALVEROR_RECORD_DOWNLOAD_H

#include <optional>
#include <string>

#include <wx/string.h>

#include "libkalv.h"
#include "reader_connection.h"

// What the window shows of a running download.
class DownloadView {
public:
    virtual ~DownloadView() = default;
    virtual void RecordsAnnounced(int count) = 0;  // only for a count above 0
    virtual void ShowProgress(int value, const wxString& text) = 0;  // value in 0..count-1
    // The view takes the record, already judged: IsAlarm answers its mark from then on.
    virtual void AddRecord(ZKEL::KalveroRRecord* record) = 0;
    virtual void DownloadEnded() = 0;  // after RecordsAnnounced, whatever the outcome
};

struct DownloadResult {
    bool ok = false;
    // When ok: "Downloaded %d records in %.1f seconds", and on a line of its own how many of
    // the records the reader announced did not arrive, if any.
    wxString summary;
};

// The progress text of record k of a download of count records.
wxString ProgressText(int k, int count);

// Uses the held reader, or connects when there is none. A failed reader operation drops the
// connection, so the next download connects again instead of failing on a dead reader.
DownloadResult RunDownload(ReaderConnection& connection, const std::optional<std::string>& configuredPort,
                           DownloadView& view);

#endif
