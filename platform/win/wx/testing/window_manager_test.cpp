// A failed display step ends the test program: a box of the program may stand waiting for an
// answer that will not come. Inside a question asked as the user refused a terminal, which as root
// runs in a child that has become that user, it ends only that child, and the asking test fails
// with the step's reason.
#include "platform/win/wx/testing/window_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/serial/refused_terminal.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string EndedByAFailedStep()
{
    EndFailedTestProgram("the reader's box stayed open");
}

TEST(EndFailedTestProgram, InsideAQuestionAskedAsTheRefusedUserFailsTheAskingTestWithItsReason)
{
    if (geteuid() != 0) {
        // Asked in place, the step ends this test program as it would anywhere.
        EXPECT_EXIT(platform::RefusedTerminal::AsRefusedUser(EndedByAFailedStep),
                    testing::ExitedWithCode(EXIT_FAILURE), "");
        return;
    }
    testing::TestPartResultArray results;
    std::string printed;
    {
        const testing::ScopedFakeTestPartResultReporter catching(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        testing::internal::CaptureStdout();
        EXPECT_EQ(platform::RefusedTerminal::AsRefusedUser(EndedByAFailedStep), "");
        printed = testing::internal::GetCapturedStdout();
    }
    EXPECT_THAT(printed, Not(HasSubstr("the tests after it do not run"))) << "they do run";
    ASSERT_EQ(results.size(), 2);
    EXPECT_THAT(results.GetTestPartResult(0).message(), HasSubstr("the reader's box stayed open"));
    EXPECT_THAT(results.GetTestPartResult(1).message(), HasSubstr("ended before its question returned (exit status 1)"));
}

}  // namespace
