// Without an X display (a Wayland session without Xwayland, or a DISPLAY at which no server
// answers) each program ends by itself at once, not by a signal, with one line that says it needs
// an X display and that a Wayland desktop gives one through Xwayland; it makes nothing. The demo
// script says the same when DISPLAY is not set, before it installs or builds anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

struct Outcome {
    bool exited = false;  // by itself, not by a signal
    int status = -1;
    std::string out, err;
};

std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
    // with the case's. One that has not ended within a minute is killed, and the run fails.
    Outcome Run(const std::vector<std::string>& command, std::vector<std::string> environment) const
    {
        for (char** entry = environ; *entry; ++entry) {
            const std::string name = std::string(*entry).substr(0, std::string(*entry).find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "XAUTHORITY" && name != "XDG_CONFIG_HOME" &&
                name != "XDG_DATA_HOME" && name != "HOME")
                environment.emplace_back(*entry);
        }
        for (const char* folder : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME="})
            environment.push_back(folder + Work().string());
        std::vector<std::string> arguments = command;
        const std::string out = root_ / "out", err = root_ / "err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, Work().c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, arguments[0].c_str(), &actions, nullptr, Pointers(arguments).data(),
                                         Pointers(environment).data());
        posix_spawn_file_actions_destroy(&actions);
        Outcome run;
        if (spawned != 0) {
            ADD_FAILURE() << command[0] << " did not start";
            return run;
        }
        // This C library declares pidfd_open without C linkage for C++: the call is made directly.
        pollfd ended{static_cast<int>(syscall(SYS_pidfd_open, pid, 0)), POLLIN, 0};
        if (poll(&ended, 1, 60000) != 1) {
            ADD_FAILURE() << command[0] << " was still running";
            kill(pid, SIGKILL);
        }
        close(ended.fd);
        int status = 0;
        waitpid(pid, &status, 0);
        run.exited = WIFEXITED(status);
        run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
        run.out = Contents(out);
        run.err = Contents(err);
        return run;
    }

private:
    static std::vector<char*> Pointers(std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        for (std::string& s : strings)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    fs::path root_;
};

class WithoutXDisplay : public testing::TestWithParam<Case> {};

TEST_P(WithoutXDisplay, EndsByItselfWithTheOneLine)
{
    const Case& c = GetParam();
    const RunFolder folder;
    const std::vector<std::string> command =
        c.program == "scripts/run" ? std::vector<std::string>{"bash", folder.Script()} : std::vector<std::string>{c.program};
    const Outcome run = folder.Run(command, c.environment);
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
