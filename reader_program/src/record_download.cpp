#include "record_download.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <wx/intl.h>

#include "platform/clock/clock.h"

namespace {

// Drawing the progress costs far more than reading a record from a drive, so it is shown a
// few times a second at most: often enough to be seen moving.
constexpr std::uint32_t ProgressIntervalMs = 250;

// The library's callbacks carry no context: the one running download is kept here.
struct RunningDownload {
    ZKEL::KalveroR* reader;
    DownloadView* view;
    int announced;
    int received;
    std::uint32_t shownAt;       // tick count of the last progress shown, or of the start
    std::optional<int> unshown;  // the last count received, while not yet shown
};
RunningDownload* running = nullptr;

void ShowUnshownProgress(RunningDownload& download)
{
    if (!download.unshown)
        return;
    const int k = *download.unshown;
    download.unshown.reset();
    // The reader over the adaptor starts counting at 0, which would give -1; the maximum is
    // never passed either, since a progress dialog at its maximum waits for the user.
    const int value = std::clamp(k - 1, 0, std::max(download.announced - 1, 0));
    download.view->ShowProgress(value, ProgressText(k, download.announced));
}

void OnDownloadProgress(int k)
{
    running->unshown = k;
    const std::uint32_t now = platform::CurrentClock().TickCount();
    if (now - running->shownAt < ProgressIntervalMs)
        return;
    running->shownAt = now;
    ShowUnshownProgress(*running);
}

void OnDownloadedRecord(ZKEL::KalveroRRecord* record)
{
    if (!record)
        return;
    // Judged now, while the reader answers: the record keeps its first answer, which the row
    // built once the download has ended shows, also when the reader went away meanwhile.
    record->IsAlarm(running->reader);
    ++running->received;
    running->view->AddRecord(record);
}

}  // namespace

wxString ProgressText(int k, int count)
{
    return wxString::Format(_("Downloaded record %d of %d"), k, count);
}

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
    RunningDownload download{reader, &view, count, 0, platform::CurrentClock().TickCount(), std::nullopt};
    if (count > 0) {
        view.RecordsAnnounced(count);
        running = &download;
        const bool ok = reader->DownloadRecords(OnDownloadProgress, OnDownloadedRecord);
        running = nullptr;
        ShowUnshownProgress(download);  // the dialog ends showing where the download got to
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
