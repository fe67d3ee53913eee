// For tests: a terminal that exists but that the user the tests stand for may not open, and a
// way to ask something as that user. Root passes every permission test, so a test run as root
// asks from a child process that has become the unprivileged user "nobody".
#ifndef KALV_PLATFORM_REFUSED_TERMINAL_H
#define KALV_PLATFORM_REFUSED_TERMINAL_H

#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace platform {

class RefusedTerminal {
public:
    // A pseudo-terminal whose group may read and write it while the asking user may not, or,
    // without groupMayOpen, one that only its owner could open.
    explicit RefusedTerminal(bool groupMayOpen)
    {
        char name[64] = {};
        if (openpty(&device_, &terminal_, name, nullptr, nullptr) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path_ = name;
        // Root hands it to the group that owns serial ports; another user keeps it, in a group
        // of their own, with no rights for its owner, which the kernel then holds to.
        const struct group* owners = geteuid() == 0 ? getgrnam("dialout") : getgrgid(getegid());
        if (owners == nullptr || chown(name, static_cast<uid_t>(-1), owners->gr_gid) != 0)
            throw std::runtime_error("cannot give the terminal its group");
        const mode_t mode = geteuid() == 0 ? (groupMayOpen ? 0660 : 0600) : (groupMayOpen ? 0060 : 0000);
        if (chmod(name, mode) != 0)
            throw std::runtime_error("cannot set the terminal's mode");
        if (groupMayOpen)
            group_ = owners->gr_name;
    }
    ~RefusedTerminal()
    {
        close(terminal_);
        close(device_);
    }
    RefusedTerminal(const RefusedTerminal&) = delete;
    RefusedTerminal& operator=(const RefusedTerminal&) = delete;

    const std::string& path() const { return path_; }
    // The group that may open it, or empty.
    const std::string& group() const { return group_; }
    // The side the simulators would serve.
    int device() const { return device_; }

    // The answer of ask, asked as a user who may not open the terminal.
    static std::string AsRefusedUser(const std::function<std::string()>& ask)
    {
        if (geteuid() != 0)
            return ask();
        int channel[2];
        if (pipe(channel) != 0)
            return "(no pipe)";
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            const gid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(1);
            const std::string answer = ask();
            const bool written = write(channel[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
            _exit(written ? 0 : 1);
        }
        close(channel[1]);
        std::string answer;
        char buffer[512];
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(n));
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "(the unprivileged child failed)";
    }

private:
    int device_ = -1;
    int terminal_ = -1;
    std::string path_;
    std::string group_;
};

}  // namespace platform

#endif
