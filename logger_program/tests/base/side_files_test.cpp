/*
 * Checks which full path a side file gets from its number and from the environment, and when the
 * folder for it is created. The fixture points HOME into a folder of its own under the temporary
 * directory and clears XDG_DATA_HOME, so the results don't depend on the user's real data.
 * SideFilePath only names a file, while SideFilePathCreate also makes the missing folders; both
 * answer with an empty string when there is no usable path.
 */
#include "side_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/paths/paths.h"

namespace {

namespace fs = std::filesystem;

// Each test runs with its own HOME and XDG_DATA_HOME, restored afterwards.
class SideFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's folder.
        root_ = fs::temp_directory_path() / ("side_files_test_" + std::to_string(getpid()));
        fs::create_directories(root_);
        // The old values must be saved before the lines below overwrite them.
        Save("HOME", savedHome_);
        Save("XDG_DATA_HOME", savedXdg_);
        setenv("HOME", (root_ / "home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override
    {
        Restore("HOME", savedHome_);
        Restore("XDG_DATA_HOME", savedXdg_);
        fs::remove_all(root_);
    }

    static void Save(const char* name, std::optional<std::string>& into)
    {
        // The value is copied because setenv may invalidate the pointer getenv returned. An unset
        // variable leaves the optional empty, which Restore answers with unsetenv rather than with
        // an empty value.
        if (const char* value = std::getenv(name))
            into = value;
    }
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    fs::path root_;
    std::optional<std::string> savedHome_, savedXdg_;
};

TEST_F(SideFilesTest, PathsLieInTheSharedFolderWithXdgSetOrUnset)
{
    const fs::path fallback = root_ / "home/.local/share/Z-KELW";
    EXPECT_EQ(SideFilePath(SideFileCertificate), (fallback / "zkdlwtmp.txt").string());
    EXPECT_EQ(SideFilePath(SideFileLoggerSettings), (fallback / "logset.dat").string());
    EXPECT_EQ(SideFilePath(SideFilePortConfiguration), (fallback / "zkdlwprt.cfg").string());
    EXPECT_EQ(SideFilePath(SideFileAutoload), (fallback / "auto8").string());
    EXPECT_EQ(SideFilePath(SideFileSpectraColours), (fallback / "spectra.col").string());
    EXPECT_EQ(SideFilePath(SideFileViewerParameters), (fallback / "z-kelw.par").string());
    EXPECT_FALSE(fs::exists(fallback)) << "readers do not create the folder";

    // The environment is looked up again at the next call, so a path kept from the first lookup
    // would fail here.
    setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    EXPECT_EQ(SideFilePath(SideFileAutoload), (root_ / "xdg/Z-KELW/auto8").string());

    EXPECT_EQ(SideFilePath(6), "");
    EXPECT_EQ(SideFilePath(-1), "");
    EXPECT_EQ(SideFilePathCreate(6), "");
}

TEST_F(SideFilesTest, WriterCreatesTheMissingFoldersAndPathsAreNeverCut)
{
    // Neither the per-user data folder nor the shared folder exists yet.
    const std::string path = SideFilePathCreate(SideFileLoggerSettings);
    EXPECT_EQ(path, (root_ / "home/.local/share/Z-KELW/logset.dat").string());
    EXPECT_TRUE(fs::is_directory(root_ / "home/.local/share/Z-KELW"));
    EXPECT_EQ(SideFilePathCreate(SideFileLoggerSettings), path) << "an existing folder is fine";

    // A folder name far beyond the old 260-character limit is kept whole.
    const fs::path deep = root_ / std::string(200, 'd') / std::string(200, 'e');
    // Both folder names stay below the usual limit of 255 bytes for one name; only their sum
    // passes 260.
    setenv("XDG_DATA_HOME", deep.c_str(), 1);
    const std::string long_path = SideFilePathCreate(SideFileAutoload);
    EXPECT_EQ(long_path, (deep / "Z-KELW/auto8").string());
    // An ofstream creates no folders, so this file can exist only if the call above made the whole
    // chain.
    std::ofstream(long_path) << "x";
    EXPECT_TRUE(fs::exists(long_path));
}

TEST_F(SideFilesTest, NoUsableFolderGivesEmptyPaths)
{
    // A file where the shared folder should be: the writer cannot create it.
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    // The data folder itself exists here, so only its Z-KELW entry stands in the way.
    std::ofstream(root_ / "Z-KELW") << "not a folder";
    EXPECT_EQ(SideFilePathCreate(SideFileCertificate), "");

    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(SideFilePath(SideFileCertificate), "");
    EXPECT_EQ(SideFilePathCreate(SideFileCertificate), "");
}

TEST(ProgramDir, IsTheFolderOfThisProgram)
{
    EXPECT_EQ(ProgramDir(), fs::path(platform::ProgramFilePath()).parent_path().string());
    // The path has no slash at its end, and the test program must keep the name side_files_test.
    EXPECT_TRUE(fs::exists(ProgramDir() + "/side_files_test"));
}

}  // namespace
