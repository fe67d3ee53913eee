// A program run to its end as a terminal runs it, for the tests of what a program says and how it
// ends: its standard output and error kept in files, its working folder and environment given.
#ifndef KALV_PLATFORM_PROCESS_TESTING_RUN_TO_END_H
#define KALV_PLATFORM_PROCESS_TESTING_RUN_TO_END_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

struct RunOutcome {
    bool started = false;
    bool endedInTime = false;  // one still running after a minute waits for what nobody gives it: it is killed
    bool exited = false;       // by itself, not by a signal
    int status = -1;           // its exit status, or the signal that ended it
    std::string out, err;
};

inline std::string FileContents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the command (its program searched on PATH) in the working folder with exactly the
// environment given ("NAME=value"); what it writes goes through files in the output folder.
inline RunOutcome RunToEnd(std::vector<std::string> command, std::vector<std::string> environment,
                           const std::filesystem::path& work, const std::filesystem::path& outputs)
{
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> list;
        for (std::string& s : strings)
            list.push_back(s.data());
        list.push_back(nullptr);
        return list;
    };
    const std::string out = outputs / "out", err = outputs / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    RunOutcome run;
    run.started = posix_spawnp(&pid, command[0].c_str(), &actions, nullptr, pointers(command).data(),
                               pointers(environment).data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!run.started)
        return run;
    // This C library declares pidfd_open without C linkage for C++: the call is made directly.
    pollfd ended{static_cast<int>(syscall(SYS_pidfd_open, pid, 0)), POLLIN, 0};
    run.endedInTime = poll(&ended, 1, 60000) == 1;
    if (!run.endedInTime)
        kill(pid, SIGKILL);
    close(ended.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    run.out = FileContents(out);
    run.err = FileContents(err);
    return run;
}

// This process's own environment, as RunToEnd takes one.
inline std::vector<std::string> OwnEnvironment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

#endif
