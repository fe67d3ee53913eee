// For tests: a terminal that exists but that the user the tests stand for may not open, and a
// way to ask something as that user. Root passes every permission test, so a test run as root
// asks from a child process that has become the unprivileged user "nobody", and hears back what
// the child's checks found.
#ifndef KALV_PLATFORM_REFUSED_TERMINAL_H
#define KALV_PLATFORM_REFUSED_TERMINAL_H

#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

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

    // The answer of ask, asked as a user who may not open the terminal. As root, ask runs in a
    // child that has become "nobody"; the checks that fail there fail the asking test too, each
    // with its place and message.
    static std::string AsRefusedUser(const std::function<std::string()>& ask)
    {
        if (geteuid() != 0)
            return ask();
        int channel[2];
        if (pipe(channel) != 0) {
            ADD_FAILURE() << "no pipe to the unprivileged child";
            return {};
        }
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            const gid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(1);
            const std::string report = AskedAndChecked(ask);
            const bool written = write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
            _exit(written ? 0 : 1);
        }
        close(channel[1]);
        std::string report;
        char buffer[512];
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, static_cast<std::size_t>(n));
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << "the unprivileged child did not finish its question (wait status " << status << ")";
            return {};
        }
        return ReportedInParent(report);
    }

private:
    // The child's report: the answer, then each failed check as its file, line and message.
    static std::string AskedAndChecked(const std::function<std::string()>& ask)
    {
        testing::TestPartResultArray checks;
        std::string answer;
        {
            // The forked child is this one thread; a reporter of the whole process would come
            // second to one that the asking test set for its thread before the fork.
            const testing::ScopedFakeTestPartResultReporter intercept(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &checks);
            answer = ask();
        }
        std::string report;
        Put(report, answer);
        for (int i = 0; i < checks.size(); ++i) {
            const testing::TestPartResult& check = checks.GetTestPartResult(i);
            if (!check.failed())
                continue;
            Put(report, check.file_name() != nullptr ? check.file_name() : "");
            Put(report, std::to_string(check.line_number()));
            Put(report, check.message());
        }
        return report;
    }

    // Fails the asking test with each check the child reports, and gives the child's answer.
    static std::string ReportedInParent(std::string_view report)
    {
        std::string answer, file, line, message;
        if (!Take(report, answer)) {
            ADD_FAILURE() << "the unprivileged child's report is cut short";
            return {};
        }
        while (Take(report, file) && Take(report, line) && Take(report, message))
            ADD_FAILURE_AT(file.empty() ? "unknown file" : file.c_str(), std::stoi(line))
                << "(asked as the unprivileged user) " << message;
        return answer;
    }

    // Fields travel as their length in decimal, a colon and their bytes.
    static void Put(std::string& report, const std::string& field)
    {
        report += std::to_string(field.size()) + ':' + field;
    }
    static bool Take(std::string_view& report, std::string& field)
    {
        const std::size_t colon = report.find(':');
        if (colon == std::string_view::npos)
            return false;
        const std::size_t length = std::stoul(std::string(report.substr(0, colon)));
        if (report.size() - colon - 1 < length)
            return false;
        field = report.substr(colon + 1, length);
        report.remove_prefix(colon + 1 + length);
        return true;
    }

    int device_ = -1;
    int terminal_ = -1;
    std::string path_;
    std::string group_;
};

}  // namespace platform

#endif
