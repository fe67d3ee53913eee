// Each edition's program, started as a person starts it, shows its own window title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <X11/Xlib.h>
#include <unistd.h>

#include "platform/process/process.h"
#include "platform/win/wx/testing/program_window.h"

namespace {

namespace fs = std::filesystem;

TEST(EditionPrograms, EachShowsItsOwnTitle)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no DISPLAY: run under xvfb-run -a";
    // The test stays a client of the display while the programs start: a server that resets
    // when its last client leaves would refuse a program that connects in that moment, and
    // each look for the windows comes and goes with a connection of its own.
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(connection) << "no connection to the display";
    // A declared slot and no search at start: the main window opens without a question or help.
    const fs::path data = fs::temp_directory_path() / ("zkdlw_editions_" + std::to_string(getpid()));
    fs::create_directories(data / "Z-KELW");
    std::ofstream(data / "Z-KELW" / "zkdlwprt.cfg", std::ios::binary) << "0 100 1 0 0 0 0 0 0 0 1 0 0 0 5 2 3 4\r\n";

    const struct {
        const char* program;
        const char* title;
    } editions[] = {
        {"zkdlw", "Z-Kel Datalogger Communications"},
        {"zkdlw-calibration", "Z-KEL CALIB  - Calibration and Scaling of Logger"},
        {"zkdlw-service", "Z-Kel-Quor Dataloggers Communications"},
    };
    for (const auto& edition : editions) {
        SCOPED_TRACE(edition.program);
        platform::Process program = platform::StartProcess(
            {std::string(ZKDLW_PROGRAM_DIR) + "/" + edition.program},
            {"XDG_DATA_HOME=" + data.string(), "KALV_COM_MAP=COM5=/nonexistent/tty"});
        ASSERT_NE(program.id, 0);
        EXPECT_TRUE(ShowsWindowTitled(program.id, edition.title));
        EXPECT_TRUE(platform::IsRunning(program)) << "the program ended by itself";
        platform::EndProcess(program);
    }
    fs::remove_all(data);
}

}  // namespace
