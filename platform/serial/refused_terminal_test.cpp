// A question asked as the user who may not open a refused terminal fails its asking test as it
// would in place, whoever runs the tests: as root it runs in a child that has become another user.
#include "platform/serial/refused_terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/process/process.h"

namespace platform {
namespace {

using ::testing::HasSubstr;
using ::testing::TestPartResult;

// What the asking test hears of a question: its answer and the results of its checks, caught
// here instead of failing this test.
struct Heard {
    std::string answer;
    std::vector<TestPartResult> checks;
};

Heard Ask(const std::function<std::string()>& question)
{
    testing::TestPartResultArray results;
    Heard heard;
    {
        const testing::ScopedFakeTestPartResultReporter catching(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        heard.answer = RefusedTerminal::AsRefusedUser(question);
    }
    for (int i = 0; i < results.size(); ++i)
        heard.checks.push_back(results.GetTestPartResult(i));
    return heard;
}

void FailFatally()
{
    FAIL() << "a fatal failure in the question";
}

TEST(AskedAsTheRefusedUser, ChecksThatFailInAnyThreadOfTheQuestionFailTheAskingTestAsTheyFailedThere)
{
    const Heard heard = Ask([] {
        EXPECT_EQ(1 + 1, 3) << "in the question's own thread";
        std::thread([] { ADD_FAILURE() << "in a thread the question starts"; }).join();
        FailFatally();
        return std::to_string(geteuid());
    });
    EXPECT_NE(heard.answer, "0") << "asked as root";
    ASSERT_EQ(heard.checks.size(), 3u);
    EXPECT_THAT(heard.checks[0].message(), HasSubstr("in the question's own thread"));
    EXPECT_THAT(heard.checks[1].message(), HasSubstr("in a thread the question starts"));
    EXPECT_THAT(heard.checks[2].message(), HasSubstr("a fatal failure in the question"));
    EXPECT_EQ(heard.checks[0].type(), TestPartResult::kNonFatalFailure);
    EXPECT_EQ(heard.checks[1].type(), TestPartResult::kNonFatalFailure);
    EXPECT_EQ(heard.checks[2].type(), TestPartResult::kFatalFailure) << "fatal for the asker too";
    EXPECT_STREQ(heard.checks[0].file_name(), __FILE__);
}

TEST(AskedAsTheRefusedUser, AnExceptionOfTheQuestionReachesTheAskerWithItsText)
{
    try {
        RefusedTerminal::AsRefusedUser([]() -> std::string { throw std::runtime_error("the reader is gone"); });
        ADD_FAILURE() << "the question's exception did not reach the asker";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("the reader is gone"));
    }
}

// Whether a process runs: it exists and has not ended (an ended one whose parent has gone may
// stay behind as a zombie).
bool Runs(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string pid, name, state;
    return stat >> pid >> name >> state && state != "Z";
}

// The asker hears its answer while a program the question started still runs.
TEST(AskedAsTheRefusedUser, AProgramTheQuestionLeavesRunningDoesNotHoldTheAsker)
{
    const Heard heard = Ask([] { return std::to_string(StartProcess({"sleep", "30"}).id); });
    ASSERT_TRUE(heard.checks.empty());
    const pid_t sleeper = std::stoi(heard.answer);
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(Runs(sleeper)) << "the program the question started had ended before the asker heard";
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);  // the asker's own child when asked in place
}

}  // namespace
}  // namespace platform
