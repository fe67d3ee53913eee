/*
 * Runs real programs such as touch, sleep and printenv through the process functions and checks
 * what they leave behind: files, output, error numbers and child processes. Each test gets a
 * folder named after the process id, removed again afterwards. Starting does not wait for a
 * program to finish, so tests poll with Eventually before they look at its results.
 */
#include "platform/process/process.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("process_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Real programs take real time; this only bounds how long a broken start is waited for.
    static bool Eventually(const std::function<bool()>& condition)
    {
        // 500 tries with 10 ms between them give a condition about 5 seconds.
        for (int i = 0; i < 500; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    fs::path dir_;
};

TEST_F(ProcessTest, ArgumentsArriveAsGivenWithoutAShell)
{
    // Blanks, quotes and shell syntax must reach the program untouched.
    const std::string name = "a b \"c\" ;$(touch pwned) `x` *";
    platform::Process process = platform::StartProcess({"touch", (dir_ / name).string()});
    ASSERT_NE(process.id, 0);
    EXPECT_TRUE(Eventually([&] { return !platform::IsRunning(process); }));
    EXPECT_TRUE(fs::exists(dir_ / name));
    // A shell would have run the $(...) part and made this file in the working folder.
    EXPECT_FALSE(fs::exists("pwned"));
    // One entry shows that the blanks did not split the name into several files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ProcessTest, EndStopsARunningProgram)
{
    platform::Process process = platform::StartProcess({"sleep", "30"});
    ASSERT_NE(process.id, 0);
    EXPECT_TRUE(platform::IsRunning(process));
    platform::EndProcess(process);
    EXPECT_EQ(process.id, 0);
    EXPECT_FALSE(platform::IsRunning(process));
    platform::EndProcess(process);  // ending twice is harmless
}

TEST_F(ProcessTest, MissingProgramReportsItsError)
{
    struct Case {
        std::vector<std::string> argv;
        int error;
    };
    const fs::path notExecutable = dir_ / "plain.txt";
    std::ofstream(notExecutable) << "text";
    // The bare name fails in FindProgram; the two paths holding a '/' pass it and fail in execve,
    // whose error comes back through the pipe.
    const Case cases[] = {
        {{"no-such-program-here"}, ENOENT},
        {{(dir_ / "absent").string()}, ENOENT},
        {{notExecutable.string()}, EACCES},
        {{}, ENOENT},
    };
    for (const Case& c : cases) {
        int error = 0;
        const platform::Process process = platform::StartProcess(c.argv, {}, &error);
        EXPECT_EQ(process.id, 0);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(platform::StartDetachedProcess(c.argv), c.error);
    }
    // A failed start leaves no child behind.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(ProcessTest, ExtraEnvironmentReachesTheProgram)
{
    const fs::path out = dir_ / "env.txt";
    // The child inherits standard output, so it points at the file just for the start and is then
    // restored.
    const int saved = dup(STDOUT_FILENO);
    const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Text already buffered goes out before the switch, or it could land in the file.
    std::fflush(stdout);
    dup2(file, STDOUT_FILENO);
    // A name ends at the first '=', so the value "x=1 2" keeps its own.
    platform::Process process = platform::StartProcess({"printenv", "KALV_TEST_VALUE", "HOME"},
                                                       {"KALV_TEST_VALUE=x=1 2", "HOME=/nowhere"});
    dup2(saved, STDOUT_FILENO);
    close(file);
    close(saved);
    ASSERT_NE(process.id, 0);
    ASSERT_TRUE(Eventually([&] { return !platform::IsRunning(process); }));
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "x=1 2\n/nowhere\n");
}

TEST_F(ProcessTest, DetachedProgramRunsAndLeavesNoChild)
{
    ASSERT_EQ(platform::StartDetachedProcess({"touch", (dir_ / "done").string()}), 0);
    EXPECT_TRUE(Eventually([&] { return fs::exists(dir_ / "done"); }));
    // The middle process is already collected and the program is not our child, so there is nobody
    // to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
