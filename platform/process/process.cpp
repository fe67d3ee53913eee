/*
 * Starts programs with fork and execve and hands a failed exec back to the caller as an errno
 * value. Both start functions build an ExecPlan before forking, then read a close-on-exec pipe:
 * end of file means the exec succeeded, an int says why it did not. StartProcess keeps the child's
 * id, which IsRunning and EndProcess need to collect it; StartDetachedProcess forks twice, so the
 * program is never this process's own child.
 */
#include "platform/process/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

bool IsExecutableFile(const std::string& path)
{
    // A searchable folder also passes access with X_OK, so the regular-file test keeps it from
    // matching.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Everything execve needs, built in the parent.
class ExecPlan {
public:
    ExecPlan(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment)
        : file_(argv.empty() ? std::string() : FindProgram(argv[0])), args_(argv)
    {
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view current(*entry);
            const std::string_view name = current.substr(0, current.find('='));
            if (!Overridden(name, extraEnvironment))
                env_.emplace_back(current);
        }
        env_.insert(env_.end(), extraEnvironment.begin(), extraEnvironment.end());
        // Pointers are taken only once the strings are complete: a vector that grows may move
        // them.
        for (std::string& arg : args_)
            argPointers_.push_back(arg.data());
        argPointers_.push_back(nullptr);
        for (std::string& entry : env_)
            envPointers_.push_back(entry.data());
        envPointers_.push_back(nullptr);
    }

    bool Found() const { return !file_.empty(); }

    // Runs in the forked child: only async-signal-safe calls from here on.
    [[noreturn]] void Exec(int errorPipe) const
    {
        execve(file_.c_str(), argPointers_.data(), envPointers_.data());
        // Saved first, since write may change errno.
        const int error = errno;
        (void)!write(errorPipe, &error, sizeof error);
        // Unlike exit, _exit runs no exit handlers and flushes no buffers copied from the parent.
        _exit(127);
    }

private:
    static bool Overridden(std::string_view name, const std::vector<std::string>& extra)
    {
        for (const std::string& entry : extra)
            if (std::string_view(entry).substr(0, entry.find('=')) == name)
                return true;
        return false;
    }

    std::string file_;
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::vector<char*> argPointers_;
    std::vector<char*> envPointers_;
};

// The pipe closes on a successful exec; otherwise it carries the child's error number.
int ReadExecError(int readEnd)
{
    int error = 0;
    ssize_t got;
    do
        got = read(readEnd, &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(readEnd);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

void WaitFor(int pid)
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::string FindProgram(const std::string& name)
{
    // A name with a '/' is returned unchecked: execve then reports the exact error, such as EACCES
    // for a file that is not executable.
    if (name.empty() || name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t begin = 0;
    // With <= an empty last element counts too: "/bin:" has 5 characters, so begin reaches 5,
    // equals end, and "." is tried.
    while (begin <= dirs.size()) {
        std::size_t end = dirs.find(':', begin);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end > begin ? dirs.substr(begin, end - begin) : ".";
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        begin = end + 1;
    }
    return {};
}

Process StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                     int* error)
{
    int failure = 0;
    Process process;
    const ExecPlan plan(argv, extraEnvironment);
    int pipeEnds[2];
    if (!plan.Found()) {
        failure = ENOENT;
    } else if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        failure = errno;
    } else {
        const int pid = fork();
        if (pid == 0) {
            close(pipeEnds[0]);
            plan.Exec(pipeEnds[1]);
        }
        if (pid < 0)
            failure = errno;
        // Closed before reading: while this end stays open, a successful exec would never show up
        // as end of file.
        close(pipeEnds[1]);
        if (pid > 0) {
            failure = ReadExecError(pipeEnds[0]);
            if (failure)
                WaitFor(pid);
            else
                process.id = pid;
        } else {
            close(pipeEnds[0]);
        }
    }
    if (error)
        *error = failure;
    return process;
}

int StartDetachedProcess(const std::vector<std::string>& argv)
{
    const ExecPlan plan(argv, {});
    if (!plan.Found())
        return ENOENT;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return errno;
    // The middle process exits at once, so the program is handed to the system's reaper.
    const int middle = fork();
    if (middle == 0) {
        close(pipeEnds[0]);
        const int pid = fork();
        if (pid == 0)
            plan.Exec(pipeEnds[1]);
        if (pid < 0) {
            // Sent through the same pipe, so the caller gets a failed second fork just like a
            // failed exec.
            const int failure = errno;
            (void)!write(pipeEnds[1], &failure, sizeof failure);
        }
        _exit(0);
    }
    const int forkError = middle < 0 ? errno : 0;
    close(pipeEnds[1]);
    if (middle < 0) {
        close(pipeEnds[0]);
        return forkError;
    }
    WaitFor(middle);
    return ReadExecError(pipeEnds[0]);
}

bool IsRunning(Process& process)
{
    if (process.id <= 0)
        return false;
    int result;
    do
        result = waitpid(process.id, nullptr, WNOHANG);
    while (result < 0 && errno == EINTR);
    // Only 0 means still running; a collected child and an error such as ECHILD both end as false.
    if (result == 0)
        return true;
    // Cleared because the system may give a collected id to another process, which EndProcess
    // would then kill.
    process.id = 0;
    return false;
}

void EndProcess(Process& process)
{
    if (process.id <= 0)
        return;
    // A child that has exited but is not yet collected still accepts the signal, so WaitFor
    // collects it too.
    if (kill(process.id, SIGKILL) == 0)
        WaitFor(process.id);
    process.id = 0;
}

}  // namespace platform
