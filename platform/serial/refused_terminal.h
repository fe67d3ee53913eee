// For tests: a terminal that exists but that the user the tests stand for may not open, and a
// way to ask something as that user. Root passes every permission test, so a test run as root
// asks from a child process that has become the unprivileged user "nobody", and hears back what
// the child's checks found, as they happen.
#ifndef KALV_PLATFORM_REFUSED_TERMINAL_H
#define KALV_PLATFORM_REFUSED_TERMINAL_H

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
    // child process that has become "nobody" and fails the asking test as it would in place: each
    // check that fails there, in any thread, fails the asking test at its place, a fatal one
    // fatally; an exception it throws is thrown here again with its text; a child that ends before
    // its question returns (a failed display step ends it as it would end the test program) fails
    // the test, after whatever the child's checks reported. The child runs nothing but the
    // question, and nothing the question starts holds the asking test once the child has ended.
    static std::string AsRefusedUser(const std::function<std::string()>& ask)
    {
        if (geteuid() != 0)
            return ask();
        int channel[2];
        if (pipe2(channel, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe to the unprivileged child";
            return {};
        }
        std::fflush(nullptr);  // what the test program has printed is not printed again by the child
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            AskAsNobody(ask, channel[1]);
        }
        close(channel[1]);
        std::string report;
        char buffer[512];
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, static_cast<std::size_t>(n));
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return ReportedInParent(report, status);
    }

private:
    // What the child tells the asking test, in the order it happens.
    enum class Kind : char { Check = 'c', Answer = 'a', Exception = 'e' };

    // Sends each result of the child's checks to the asking test at once, so that a child that
    // ends abruptly has told what its checks found. One intercepts the asking thread, whose own
    // reporter the asking test may have set before the fork; the other every thread the
    // question starts.
    class ChecksToAsker : public testing::ScopedFakeTestPartResultReporter {
    public:
        ChecksToAsker(InterceptMode mode, int channel) : ScopedFakeTestPartResultReporter(mode, nullptr), channel_(channel) {}
        void ReportTestPartResult(const testing::TestPartResult& check) override
        {
            Send(channel_, Kind::Check,
                 {std::to_string(check.type()), check.file_name() != nullptr ? check.file_name() : "",
                  std::to_string(check.line_number()), check.message()});
        }

    private:
        int channel_;
    };

    [[noreturn]] static void AskAsNobody(const std::function<std::string()>& ask, int channel)
    {
        {
            const ChecksToAsker asking(ChecksToAsker::INTERCEPT_ONLY_CURRENT_THREAD, channel);
            const ChecksToAsker others(ChecksToAsker::INTERCEPT_ALL_THREADS, channel);
            const gid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
                ADD_FAILURE() << "cannot become the unprivileged user";
            } else {
                try {
                    Send(channel, Kind::Answer, {ask()});
                } catch (const std::exception& e) {
                    Send(channel, Kind::Exception, {e.what()});
                } catch (...) {
                    Send(channel, Kind::Exception, {"an exception of no standard type"});
                }
            }
        }
        std::fflush(nullptr);
        _exit(0);
    }

    // Fails the asking test as the child's checks failed and gives the child's answer.
    static std::string ReportedInParent(std::string_view report, int status)
    {
        Kind kind;
        std::vector<std::string> fields;
        while (Take(report, kind, fields)) {
            if (kind == Kind::Answer)
                return fields[0];
            if (kind == Kind::Exception)
                throw std::runtime_error("(asked as the unprivileged user) " + fields[0]);
            const auto type = static_cast<testing::TestPartResult::Type>(std::stoi(fields[0]));
            const std::string file = fields[1].empty() ? "unknown file" : fields[1];
            GTEST_MESSAGE_AT_(file.c_str(), std::stoi(fields[2]), ("(asked as the unprivileged user) " + fields[3]).c_str(),
                              type);
        }
        ADD_FAILURE() << "the unprivileged child ended before its question returned (" << Ending(status) << ")";
        return {};
    }

    static std::string Ending(int status)
    {
        if (WIFEXITED(status))
            return "exit status " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status))
            return std::string("signal ") + strsignal(WTERMSIG(status));
        return "wait status " + std::to_string(status);
    }

    // A message is its kind, its field count and its fields; a count and a field travel as their
    // length in decimal, a colon and their bytes. A thread's message leaves in one piece.
    static void Send(int channel, Kind kind, const std::vector<std::string>& fields)
    {
        std::string message(1, static_cast<char>(kind));
        Put(message, std::to_string(fields.size()));
        for (const std::string& field : fields)
            Put(message, field);
        static std::mutex sending;
        const std::lock_guard one(sending);
        for (std::string_view rest = message; !rest.empty();) {
            const ssize_t n = write(channel, rest.data(), rest.size());
            if (n <= 0)
                return;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    static bool Take(std::string_view& report, Kind& kind, std::vector<std::string>& fields)
    {
        std::string count;
        if (report.empty())
            return false;
        kind = static_cast<Kind>(report.front());
        report.remove_prefix(1);
        if (!Take(report, count))
            return false;
        fields.assign(std::stoul(count), {});
        for (std::string& field : fields)
            if (!Take(report, field))
                return false;
        return true;
    }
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
