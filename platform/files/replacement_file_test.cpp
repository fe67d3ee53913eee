#include "platform/files/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "devices/attached_pipe.h"
#include "devices/disk_full.h"

namespace {

namespace fs = std::filesystem;

class ReplacementFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/replacement_file_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::set<std::string> Names(const fs::path& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path dir_;
};

// Whatever path leads to the file, the file it names holds the whole new text, a link stays the
// same link, the old permission bits stay, and nothing else is left in the folder.
TEST_F(ReplacementFileTest, TheFileAtTheEndOfThePathIsReplacedWhole)
{
    fs::create_directory(dir_ / "data");
    struct Case {
        const char* path;    // what the writer is given
        const char* target;  // the file that receives the text
        fs::perms mode;      // of the existing target; none when there is none
    };
    const Case cases[] = {
        {"plain", "plain", fs::perms::none},
        {"private", "private", fs::perms(0600)},
        {"shared", "shared", fs::perms(0664)},
        {"relative", "data/relative", fs::perms(0640)},
        {"absolute", "data/absolute", fs::perms(0600)},
        {"chain", "data/relative", fs::perms(0640)},
        {"dangling", "data/new", fs::perms::none},
    };
    fs::create_symlink("data/relative", dir_ / "relative");
    fs::create_symlink(dir_ / "data/absolute", dir_ / "absolute");
    fs::create_symlink("relative", dir_ / "chain");
    fs::create_symlink("data/new", dir_ / "dangling");
    for (const Case& c : cases) {
        if (c.mode != fs::perms::none) {
            std::ofstream(Path(c.target)) << "a longer earlier text";
            fs::permissions(Path(c.target), c.mode);
        }
        const std::string text = std::string("new text for ") + c.path;
        EXPECT_TRUE(platform::ReplaceFile(Path(c.path), text)) << c.path;
        EXPECT_EQ(Read(Path(c.target)), text) << c.path;
        if (c.mode != fs::perms::none) {
            EXPECT_EQ(fs::status(Path(c.target)).permissions() & fs::perms::all, c.mode) << c.path;
        }
    }
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"plain", "private", "shared", "relative", "absolute", "chain",
                                                  "dangling", "data"}));
    EXPECT_EQ(Names(dir_ / "data"), (std::set<std::string>{"relative", "absolute", "new"}));
    for (const char* link : {"relative", "absolute", "chain", "dangling"})
        EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
    EXPECT_EQ(fs::read_symlink(dir_ / "chain"), "relative");
}

// However the writing ends early, the file that was there stays as it was and no new file is
// left beside it.
TEST_F(ReplacementFileTest, AFailureKeepsTheOldFileAndLeavesNothing)
{
    const std::string big(20000, 'x');
    const struct {
        const char* what;
        std::function<void(platform::ReplacementFile&)> write;
    } cases[] = {
        {"the disk fills", [&](platform::ReplacementFile& file) {
             const DiskFullAfter full(4096);
             EXPECT_FALSE(file.Write(big));
         }},
        {"dropped without commit", [&](platform::ReplacementFile& file) { EXPECT_TRUE(file.Write(big)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(Path("kept")) << "earlier";
        {
            platform::ReplacementFile file(Path("kept"));
            ASSERT_TRUE(file.Open());
            c.write(file);
        }
        EXPECT_EQ(Read(Path("kept")), "earlier");
        EXPECT_EQ(Names(dir_), std::set<std::string>{"kept"});
    }
}

TEST_F(ReplacementFileTest, APathThatLeadsNowhereWritableFailsToOpen)
{
    fs::create_directory(dir_ / "folder");
    fs::create_symlink("loop", dir_ / "loop");
    for (const char* name : {"missing/file", "folder", "loop", ""}) {
        platform::ReplacementFile file(name[0] ? Path(name) : "");
        EXPECT_FALSE(file.Open()) << name;
        EXPECT_FALSE(file.Write("text")) << name;
        EXPECT_FALSE(file.Commit()) << name;
    }
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"folder", "loop"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

// A link planted under the name the new file would take first is neither opened nor followed:
// the next name is taken and the link's target is untouched.
TEST_F(ReplacementFileTest, ALinkPlantedAtTheNewNameIsNotFollowed)
{
    const std::string planted = Path("file.new" + std::to_string(getpid()) + "-0");
    std::ofstream(Path("victim")) << "keep";
    fs::create_symlink(Path("victim"), planted);

    EXPECT_TRUE(platform::ReplaceFile(Path("file"), "text"));
    EXPECT_EQ(Read(Path("file")), "text");
    EXPECT_EQ(Read(Path("victim")), "keep");
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"file", "victim", fs::path(planted).filename().string()}));
}

// A pipe receives the text where it is and stays a pipe. The read end is open before the write,
// as a program reading the pipe would have it.
TEST_F(ReplacementFileTest, APipeIsWrittenInPlace)
{
    const std::string pipe = Path("pipe");
    AttachedPipe reader(pipe);
    ASSERT_TRUE(reader.Ready());
    EXPECT_TRUE(platform::ReplaceFile(pipe, "through the pipe"));
    EXPECT_EQ(reader.Received(), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(Names(dir_), std::set<std::string>{"pipe"});
}

// Nobody reads the pipe: the open fails at once instead of waiting for a reader that never comes.
TEST_F(ReplacementFileTest, APipeWithoutAReaderFailsToOpen)
{
    const std::string pipe = Path("pipe");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    platform::ReplacementFile file(pipe);
    EXPECT_FALSE(file.Open());
    EXPECT_EQ(errno, ENXIO);
    EXPECT_FALSE(platform::ReplaceFile(pipe, "nobody listens"));
    EXPECT_EQ(Names(dir_), std::set<std::string>{"pipe"});
}

// The new file beside the target gets a name of its own that fits, however long the target's is.
TEST_F(ReplacementFileTest, ALongNameIsWrittenWhole)
{
    const std::string text(5000, 'x');
    for (const std::size_t length : {254u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".dta";
        EXPECT_TRUE(platform::ReplaceFile(Path(name), "old")) << length;
        EXPECT_TRUE(platform::ReplaceFile(Path(name), text)) << length;
        EXPECT_EQ(Read(Path(name)), text) << length;
        EXPECT_EQ(Names(dir_), std::set<std::string>{name}) << length;
        fs::remove(Path(name));
    }
}

// Whether text is valid UTF-8: every lead byte followed by as many continuation bytes as it names.
bool IsUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// A long name of two-byte characters is cut between characters for the new file's name: a file
// system that takes only valid UTF-8 names would refuse half a character.
TEST_F(ReplacementFileTest, ALongNameIsCutBetweenCharacters)
{
    // The suffix's length follows the process id's digits: one of the two names has a character
    // across the cut, whatever that length.
    for (const std::size_t odd : {0u, 1u}) {
        std::string name(odd, 'n');
        while (name.size() + 2 <= 254)
            name += "\xC3\xA9";  // é
        name += "x";
        platform::ReplacementFile file(Path(name));
        ASSERT_TRUE(file.Open()) << odd;
        std::set<std::string> names = Names(dir_);
        ASSERT_EQ(names.size(), 1u) << odd;
        const std::string made = *names.begin();
        EXPECT_TRUE(IsUtf8(made)) << made;
        EXPECT_LE(made.size(), std::size_t{NAME_MAX});
    }
}

}  // namespace
