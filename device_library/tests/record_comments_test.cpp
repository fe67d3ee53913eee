/*
 * Checks how comment lines are read out of a logger's user memory, and the CRC routine declared
 * beside that reader. Each test builds a memory image with a directory at page 0 and a text chain
 * from page 2, damages or redirects one part where needed, and compares the four lines returned.
 * Two outcomes are kept apart: no comment at all, and a comment whose data is invalid.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "devices/ds1921_image.h"
#include "record_comments.h"

using namespace ZKEL;
using devices::DirectoryEntry;

namespace {

using Memory = std::array<unsigned char, kUserMemorySize>;
std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A directory at page 0 with the given entries and a comment chain from page 2.
Memory WithComment(const std::string& text, std::vector<DirectoryEntry> entries = {{"ZKEL", 0, 2, 1}})
{
    Memory m{};
    devices::WriteUserMemoryDirectory(m.data(), entries);
    devices::WriteUserMemoryChain(m.data(), 2, Bytes(text));
    return m;
}

// Flips one bit just behind the page's length byte and leaves the rest as written, so the damage
// lies in the content and not in the length.
void CorruptPage(Memory& m, int page) { m[page * kUserMemoryPageSize + 1] ^= 0x01; }

}  // namespace

TEST(Crc16, MatchesTheStandardCheckValue)
{
    // CRC-16 with the reflected polynomial 0xA001 and initial 0 gives 0xBB3D over "123456789".
    const std::string check = "123456789";
    EXPECT_EQ(0xBB3D, Crc16(0, reinterpret_cast<const unsigned char*>(check.data()), check.size()));
}

TEST(CommentLines, SplitsTheTextAtLineFeeds)
{
    // A line counts only once its line feed is reached, so "unterminated" is dropped. Carriage
    // returns stay in the line, and lines after the fourth are discarded.
    struct Case {
        const char* text;
        CommentLines lines;
    } cases[] = {
        {"Fridge 3\n", {"Fridge 3", "", "", ""}},
        {"first\nunterminated", {"first", "", "", ""}},
        {"dos\r\nline\r\n", {"dos\r", "line\r", "", ""}},
        {"1\n2\n3\n4\n5\n6\n", {"1", "2", "3", "4"}},
        {"\n\nthird\n", {"", "", "third", ""}},
        // Longer than one page: the chain runs over several pages.
        {"a line long enough to need a second page\nand a third page for this one too\n",
         {"a line long enough to need a second page", "and a third page for this one too", "", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lines, ReadCommentLines(WithComment(c.text).data())) << c.text;
}

TEST(CommentLines, DamagedOrMissingFilesGiveNoCommentOrTheInvalidLine)
{
    const CommentLines none{};
    const CommentLines invalid{"INVALID COMMENT DATA", "", "", ""};
    const std::string longText(60, 'x');  // three pages: 2, 3, 4

    Memory blank{};
    EXPECT_EQ(none, ReadCommentLines(blank.data())) << "512 zero bytes";

    // Damage in the directory means no comment can be found, so the result is empty; damage
    // further along the chain gives the invalid line instead.
    Memory badDirectory = WithComment("text\n");
    CorruptPage(badDirectory, 0);
    EXPECT_EQ(none, ReadCommentLines(badDirectory.data()));

    Memory badSecondPage = WithComment(longText + "\n");
    CorruptPage(badSecondPage, 3);
    EXPECT_EQ(invalid, ReadCommentLines(badSecondPage.data()));

    // Page 2 continues at page 3 and page 3 at page 2, so a reader that simply followed the links
    // would not come to an end.
    Memory loop = WithComment("x\n");
    devices::WriteUserMemoryPage(loop.data(), 2, Bytes("start"), 3);
    devices::WriteUserMemoryPage(loop.data(), 3, Bytes("back\n"), 2);
    EXPECT_EQ(invalid, ReadCommentLines(loop.data())) << "a chain that loops";

    Memory outside = WithComment("x\n");
    devices::WriteUserMemoryPage(outside.data(), 2, Bytes("next\n"), 20);
    EXPECT_EQ(invalid, ReadCommentLines(outside.data())) << "continuation 20";

    Memory tooLong = WithComment("x\n");
    tooLong[2 * kUserMemoryPageSize] = 30;
    EXPECT_EQ(invalid, ReadCommentLines(tooLong.data())) << "length byte 30";

    Memory startOutside = WithComment("x\n", {{"ZKEL", 0, 40, 1}});
    EXPECT_EQ(invalid, ReadCommentLines(startOutside.data())) << "start page 40";
}

TEST(CommentLines, OnlyTheFirstEntryNamedZkelWithExtensionZeroCounts)
{
    // Entries hold name, extension, start page and page count. Page 9 is left blank, so picking a
    // wrong entry here could not yield "found".
    const CommentLines none{};
    Memory skipped = WithComment("found\n", {{"ZKEL", 1, 9, 1}, {"ABCD", 0, 9, 1}, {"ZKEL", 0, 2, 1}});
    EXPECT_EQ((CommentLines{"found", "", "", ""}), ReadCommentLines(skipped.data()));

    // The first match decides even when it is empty or points at a bad page; the good second entry
    // is not a fallback.
    Memory firstEmpty = WithComment("ignored\n", {{"ZKEL", 0, 0, 0}, {"ZKEL", 0, 2, 1}});
    EXPECT_EQ(none, ReadCommentLines(firstEmpty.data()));

    Memory firstDamaged = WithComment("ignored\n", {{"ZKEL", 0, 9, 1}, {"ZKEL", 0, 2, 1}});
    EXPECT_EQ((CommentLines{"INVALID COMMENT DATA", "", "", ""}), ReadCommentLines(firstDamaged.data()));

    Memory noMatch = WithComment("ignored\n", {{"zkel", 0, 2, 1}});
    EXPECT_EQ(none, ReadCommentLines(noMatch.data()));
}
