// kalveror: time from creating the main window to its being shown, as a multiple of a bare
// wxFrame shown the same way in the same process; the time from "Download Reader" to a filled
// and drawn list of 382 records from a reader drive folder, as a multiple of the time the
// library alone takes to read and decode the same files (measured in the same run); and the
// wire transactions of a download of 24 records over the simulated adaptor, against those of
// the library's own fetch of the records. Needs a display (xvfb-run -a works).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/log.h>

#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/reader_simulator.h"
#include "kalveror_frame.h"
#include "sample_reader.h"
#include "settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// The library's reader and converter; the configured place always answers, so no detective.
class ProgramLibrary : public Library {
public:
    ZKEL::USBAdaptor* CreateAdaptor(const char* portName) override { return ZKELCreateUSBAdaptor(portName); }
    ZKEL::KalveroR* CreateReader(ZKEL::USBAdaptor* adaptor) override { return ZKELCreateKalveroR(adaptor); }
    ZKEL::USBPortDetective* CreateDetective() override { return nullptr; }
    ZKEL::Converter* CreateConverter() override { return ZKELCreateConverter("DTA"); }
};

void Settle()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Median milliseconds of runs of make(), which returns a window to show and then destroy.
double TimeToShown(const std::function<wxFrame*()>& make, int runs)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        wxFrame* frame = make();
        frame->Show();
        while (!frame->IsShownOnScreen())
            wxYield();
        frame->Update();
        times.push_back(MillisecondsSince(start));
        frame->Destroy();
        Settle();
        wxTheApp->ProcessIdle();
    }
    return Median(times);
}


void DestroyRecord(ZKEL::KalveroRRecord* record)
{
    record->Destroy();
}

// "Download Reader" on a reader drive of 382 records until the list is filled and drawn,
// against the library reading and decoding the same record files.
bool TimeFilledList(Library& library, const std::filesystem::path& root)
{
    constexpr int Records = 382;
    constexpr int Runs = 5;
    BuildSampleReader(root.string(), Records, std::time(nullptr));
    const std::string folder = root.string() + "/";
    wxConfigBase::Get()->Write(PortPathKey, wxString::FromUTF8(folder));

    std::vector<double> floor;
    for (int run = 0; run < Runs; ++run) {
        const auto start = Clock::now();
        Owned<ZKEL::KalveroR> reader(ZKELCreateKalveroR(nullptr));
        reader->Open(folder.c_str());
        reader->DownloadRecords(nullptr, DestroyRecord);
        floor.push_back(MillisecondsSince(start));
    }

    auto* frame = new kalverorFrame(nullptr, "Kalvero-R Communications", library);
    frame->Show();
    Settle();
    std::vector<double> filled;
    for (int run = 0; run < Runs; ++run) {
        const auto start = Clock::now();
        frame->Download();
        frame->recordList->Update();  // lays the rows out and draws them
        filled.push_back(MillisecondsSince(start));
        if (frame->recordList->GetItemCount() != Records) {
            std::fprintf(stderr, "downloaded %d of %d records\n", frame->recordList->GetItemCount(), Records);
            return false;
        }
    }
    frame->Destroy();
    Settle();
    const double list = Median(filled), bare = Median(floor);
    std::printf("%d records from a reader drive: filled list %.1f ms, the library reading and decoding them %.1f ms, "
                "ratio %.1f (goal at most 20; medians of %d)\n",
                Records, list, bare, list / bare, Runs);
    return true;
}

// A download of 24 records over the simulated adaptor, counted in wire transactions: the first
// one connects, the second uses the reader the window holds. The library's own fetch of the
// records (its DownloadRecords alone) is what a download cannot do without.
bool CountAdaptorTransactions(Library& library)
{
    constexpr int Records = 24;
    sim::AdaptorSimulator adaptor;
    sim::ReaderSimulator reader;
    reader.AttachTo(adaptor);
    reader.Load(sim::ReaderRecords(Records), 30, 60, 12, 0xBEEF);
    sim::AdaptorPtyHost host(adaptor);
    setenv("KALV_COM_MAP", ("COM5=" + host.DevicePath()).c_str(), 1);
    wxConfigBase::Get()->Write(PortPathKey, "COM5");

    std::size_t before = adaptor.TransactionsSeen();
    {
        Owned<ZKEL::USBAdaptor> ownAdaptor(ZKELCreateUSBAdaptor("COM5"));
        Owned<ZKEL::KalveroR> ownReader(ZKELCreateKalveroR(ownAdaptor.get()));
        if (!ownReader->DownloadRecords(nullptr, DestroyRecord)) {
            std::fprintf(stderr, "the library's download over the adaptor failed\n");
            return false;
        }
    }
    const std::size_t fetch = adaptor.TransactionsSeen() - before;

    auto* frame = new kalverorFrame(nullptr, "Kalvero-R Communications", library);
    frame->Show();
    Settle();
    std::size_t downloads[2];
    for (std::size_t& transactions : downloads) {
        before = adaptor.TransactionsSeen();
        frame->Download();
        transactions = adaptor.TransactionsSeen() - before;
        if (frame->recordList->GetItemCount() != Records) {
            std::fprintf(stderr, "downloaded %d of %d records over the adaptor\n", frame->recordList->GetItemCount(),
                         Records);
            return false;
        }
    }
    frame->Destroy();
    Settle();
    std::printf("%d records over the simulated adaptor: the library's fetch of the records %zu transactions; "
                "the program's download %zu (connecting) = fetch + %zu, %zu (connected) = fetch + %zu\n",
                Records, fetch, downloads[0], downloads[0] - fetch, downloads[1], downloads[1] - fetch);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "kalveror_bench needs a display; run it under xvfb-run -a\n");
        return 1;
    }
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "kalveror-bench";
    std::filesystem::remove_all(scratch);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    wxConfigBase::Set(OpenProgramConfig().release());
    wxLogNull quiet;  // the missing viewer and help book would otherwise open message boxes

    ProgramLibrary library;
    const double bare = TimeToShown([] { return new wxFrame(nullptr, wxID_ANY, "bare"); }, 15);
    const double mainWindow = TimeToShown([&] { return new kalverorFrame(nullptr, "Kalvero-R Communications", library); }, 15);
    std::printf("main window shown: %.1f ms, a bare wxFrame: %.1f ms, ratio %.1f\n", mainWindow, bare, mainWindow / bare);

    if (!TimeFilledList(library, scratch / "reader") || !CountAdaptorTransactions(library))
        return 1;
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    std::filesystem::remove_all(scratch);
    return 0;
}
