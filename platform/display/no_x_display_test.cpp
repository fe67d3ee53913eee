// Without an X display (a Wayland session without Xwayland, or a DISPLAY at which no server
// answers) each program ends by itself at once, not by a signal, with one line that says it needs
// an X display and that a Wayland desktop gives one through Xwayland; it makes nothing. The demo
// script says the same when DISPLAY is not set, before it installs or builds anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/process/testing/run_to_end.h"

namespace {

namespace fs = std::filesystem;

const std::string NeedsX = ": needs an X display, and DISPLAY is not set; a Wayland desktop gives one through Xwayland.\n";
// No X server holds a display of this number: the test machines start theirs from 0 upwards.
const std::string SilentDisplay = ":4093";

struct Case {
    const char* name;
    std::string program;  // a program file, or "scripts/run" for a copy of the demo script alone
    std::vector<std::string> environment;  // of the desktop, which gives no DISPLAY but the case's
    std::string said;                      // all that standard error holds
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// A folder of the run's own: the working folder, which is also the home and data folders, and a
// source tree holding the demo script alone, where it would build (and find no installer).
class RunFolder {
public:
    RunFolder()
    {
        std::string pattern = testing::TempDir() + "no_x_display_XXXXXX";
        root_ = mkdtemp(pattern.data());
        fs::create_directories(Work());
        fs::create_directories(root_ / "tree" / "scripts");
        fs::copy_file(SCRIPTS_RUN, Script());
    }
    ~RunFolder() { fs::remove_all(root_); }

    fs::path Work() const { return root_ / "work"; }
    fs::path Script() const { return root_ / "tree" / "scripts" / "run"; }

    // Everything the run made.
    std::vector<std::string> Made() const
    {
        const std::vector<std::string> own{"err", "out", "tree", "tree/scripts", "tree/scripts/run", "work"};
        std::vector<std::string> made;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_))
            if (const std::string path = entry.path().lexically_relative(root_); std::ranges::count(own, path) == 0)
                made.push_back(path);
        return made;
    }

    // The program as a terminal of that desktop runs it: the environment without an X display,
    // with the case's, and the run's folders as home and data folders.
    RunOutcome Run(const std::vector<std::string>& command, std::vector<std::string> environment) const
    {
        for (const std::string& entry : OwnEnvironment()) {
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "XAUTHORITY" && name != "XDG_CONFIG_HOME" &&
                name != "XDG_DATA_HOME" && name != "HOME")
                environment.push_back(entry);
        }
        for (const char* folder : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME="})
            environment.push_back(folder + Work().string());
        const RunOutcome run = RunToEnd(command, environment, Work(), root_);
        EXPECT_TRUE(run.started) << command[0] << " did not start";
        EXPECT_TRUE(run.endedInTime) << command[0] << " was still running";
        return run;
    }

private:
    fs::path root_;
};

class WithoutXDisplay : public testing::TestWithParam<Case> {};

TEST_P(WithoutXDisplay, EndsByItselfWithTheOneLine)
{
    const Case& c = GetParam();
    const RunFolder folder;
    const std::vector<std::string> command =
        c.program == "scripts/run" ? std::vector<std::string>{"bash", folder.Script()} : std::vector<std::string>{c.program};
    const RunOutcome run = folder.Run(command, c.environment);
    EXPECT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.said);
    EXPECT_EQ(folder.Made(), std::vector<std::string>());
}

const std::string Zkdlw = ZKDLW_PROGRAM_DIR "/zkdlw", Calibration = ZKDLW_PROGRAM_DIR "/zkdlw-calibration",
                  Service = ZKDLW_PROGRAM_DIR "/zkdlw-service";
const std::vector<std::string> WaylandOnly{"WAYLAND_DISPLAY=wayland-0"};
const std::vector<std::string> NoServer{"DISPLAY=" + SilentDisplay};
const std::string NoServerSaid =
    ": needs an X display, and none answers at DISPLAY=" + SilentDisplay + "; a Wayland desktop gives one through Xwayland.\n";

const Case Cases[] = {
    {"CommunicationsOnWaylandOnly", Zkdlw, WaylandOnly, "zkdlw" + NeedsX},
    {"CalibrationOnWaylandOnly", Calibration, WaylandOnly, "zkdlw-calibration" + NeedsX},
    {"ServiceOnWaylandOnly", Service, WaylandOnly, "zkdlw-service" + NeedsX},
    {"ReaderOnWaylandOnly", KALVEROR, WaylandOnly, "kalveror" + NeedsX},
    {"CommunicationsWhereNoServerAnswers", Zkdlw, NoServer, "zkdlw" + NoServerSaid},
    {"CalibrationWhereNoServerAnswers", Calibration, NoServer, "zkdlw-calibration" + NoServerSaid},
    {"ServiceWhereNoServerAnswers", Service, NoServer, "zkdlw-service" + NoServerSaid},
    {"ReaderWhereNoServerAnswers", KALVEROR, NoServer, "kalveror" + NoServerSaid},
    {"DemoScriptOnWaylandOnly", "scripts/run", WaylandOnly,
     "scripts/run" + NeedsX + "Run it from a terminal inside your desktop session; over ssh, log in with ssh -X.\n"},
};

INSTANTIATE_TEST_SUITE_P(Programs, WithoutXDisplay, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
