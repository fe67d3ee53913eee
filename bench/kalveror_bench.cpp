// kalveror: time from creating the main window to its being shown, as a multiple of a bare
// wxFrame shown the same way in the same process; and the time to download 382 records from a
// reader drive folder into the record list. Needs a display (xvfb-run -a works).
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

#include "kalveror_frame.h"
#include "sample_reader.h"
#include "settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// The library's reader and converter; the configured drive is always found, so no detective.
class DriveLibrary : public Library {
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
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        frame->Destroy();
        Settle();
        wxTheApp->ProcessIdle();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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

    DriveLibrary library;
    const double bare = TimeToShown([] { return new wxFrame(nullptr, wxID_ANY, "bare"); }, 15);
    const double mainWindow = TimeToShown([&] { return new kalverorFrame(nullptr, "Kalvero-R Communications", library); }, 15);
    std::printf("main window shown: %.1f ms, a bare wxFrame: %.1f ms, ratio %.1f\n", mainWindow, bare, mainWindow / bare);

    const int records = 382;
    BuildSampleReader((scratch / "reader").string(), records);
    wxConfigBase::Get()->Write(PortPathKey, wxString::FromUTF8((scratch / "reader/").string()));
    auto* frame = new kalverorFrame(nullptr, "Kalvero-R Communications", library);
    frame->Show();
    Settle();
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        frame->Download();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (frame->recordList->GetItemCount() != records) {
            std::fprintf(stderr, "downloaded %d of %d records\n", frame->recordList->GetItemCount(), records);
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("download of %d records from a reader drive into the list: %.1f ms (median of 5)\n", records,
                times[times.size() / 2]);
    frame->Destroy();
    Settle();
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    std::filesystem::remove_all(scratch);
    return 0;
}
