/*
 * Checks the data-folder rule on values passed in, so the environment stays untouched, and checks
 * the program path against this test's own file.
 */
#include "platform/paths/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(UserDataFolder, FollowsXdgThenHome)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An empty or relative first value falls through to the home folder, and an empty home gives
    // an empty result.
    const Case cases[] = {
        {"/data/alice", "/home/alice", "/data/alice"},
        {nullptr, "/home/alice", "/home/alice/.local/share"},
        {"", "/home/alice", "/home/alice/.local/share"},
        {"relative/dir", "/home/alice", "/home/alice/.local/share"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::UserDataFolderFrom(c.xdg, c.home), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
}

TEST(ProgramFilePath, NamesThisTestProgram)
{
    const std::string path = platform::ProgramFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Holds only while the test binary is built as paths_test.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "paths_test");
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
}

}  // namespace
