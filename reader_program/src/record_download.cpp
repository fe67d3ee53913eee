#include "record_download.h"

#include <algorithm>
#include <chrono>

#include <wx/intl.h>

namespace {

// The library's callbacks carry no context: the one running download is kept here.
struct RunningDownload {
    DownloadView* view;
    int announced;
    int received;
};
RunningDownload* running = nullptr;

void OnDownloadProgress(int k)
{
    // The reader over the adaptor starts counting at 0, which would give -1; the maximum is
    // never passed either, since a progress dialog at its maximum waits for the user.
    const int value = std::clamp(k - 1, 0, std::max(running->announced - 1, 0));
    running->view->ShowProgress(value, wxString::Format(_("Downloaded record %d of %d"), k, running->announced));
}

void OnDownloadedRecord(ZKEL::KalveroRRecord* record)
{
    if (!record)
        return;
    ++running->received;
    running->view->AddRecord(record);
}

}  // namespace

DownloadResult RunDownload(ReaderConnection& connection, const std::optional<std::string>& configuredPort,
                           DownloadView& view)
{
    const auto start = std::chrono::steady_clock::now();  // the time reported includes connecting
    ZKEL::KalveroR* reader = connection.reader();
    if (!reader)
        reader = connection.Connect(configuredPort);
    if (!reader)
        return {};
    int count = 0;
    if (!reader->GetRecordCount(&count)) {
        connection.Drop();
        return {};
    }
    RunningDownload download{&view, count, 0};
    if (count > 0) {
        view.RecordsAnnounced(count);
        running = &download;
        const bool ok = reader->DownloadRecords(OnDownloadProgress, OnDownloadedRecord);
        running = nullptr;
        view.DownloadEnded();
        if (!ok) {
            connection.Drop();
            return {};
        }
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // The rows received, not the count announced: a reader can deliver fewer (record files it
    // cannot read), and those are named, so that nobody erases the reader believing them saved.
    wxString summary = wxString::Format(_("Downloaded %d records in %.1f seconds"), download.received, seconds.count());
    const int unread = count - download.received;
    if (unread > 0)
        summary += "\n" + wxString::Format(wxPLURAL("%d record could not be read", "%d records could not be read", unread),
                                           unread);
    return {true, summary};
}
