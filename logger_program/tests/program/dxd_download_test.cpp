/*
 * Checks how a logger's memory becomes a .dxd file: the image with a time stamped in, followed by
 * two checksum bytes. The helpers for checksum, paths and stamp are tested alone. DxdDownloadTest
 * then runs DownloadToDxd against a served logger and a scripted user: it reads the header, asks
 * for a file, fetches the memory and writes it under a temporary name beside the target. A failure
 * gives an empty path and leaves an earlier file as it was.
 */
#include "dxd_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "devices/disk_full.h"
#include "logger_memory.h"
#include "port_status.h"
#include "served_logger_fixture.h"
#include "side_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files a download left beside the file: names that begin with the file's name and a dot.
std::vector<std::string> FilesBeside(const fs::path& file)
{
    std::vector<std::string> names;
    // The dot after the name leaves the file itself out: "data.dxd." is not a prefix of
    // "data.dxd".
    const std::string prefix = file.filename().string() + ".";
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(prefix))
            names.push_back(entry.path().filename().string());
    return names;
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(DxdChecksum, SumOfBytesModulo65536)
{
    EXPECT_EQ(DxdChecksum(Bytes(32768, 0)), 0);
    // 32768 * 255 = 8355840, which is 127 * 65536 + 32768, so 0x8000 remains.
    EXPECT_EQ(DxdChecksum(Bytes(32768, 0xFF)), 0x8000);
    EXPECT_EQ(DxdChecksum(Bytes{1, 2, 0xFF}), 0x102);
}

TEST(DxdPaths, ExtensionIsForcedAndTheFolderRemembered)
{
    // Only a dot after the last backslash, slash or colon counts as the start of an extension: x.y
    // is a folder here and keeps its dot, while a.b.c loses just its last part.
    const std::pair<const char*, const char*> extensions[] = {
        {"data", "data.dxd"},
        {"name.txt", "name.dxd"},
        {"a.b.c", "a.b.dxd"},
        {"c:\\x.y\\data", "c:\\x.y\\data.dxd"},
        {"/tmp/x.y/data", "/tmp/x.y/data.dxd"},
        {"c:data.old", "c:data.dxd"},
    };
    for (const auto& [chosen, forced] : extensions)
        EXPECT_EQ(ForceDxdExtension(chosen), forced) << chosen;

    const std::pair<const char*, const char*> folders[] = {
        {"c:\\dir\\f.dxd", "c:\\dir"}, {"c:f.dxd", "c:"}, {"/tmp/d/f.dxd", "/tmp/d"}, {"f.dxd", ""}, {"/f.dxd", ""},
    };
    for (const auto& [path, folder] : folders)
        EXPECT_EQ(FolderOfPath(path), folder) << path;
}

Bytes Image(int state, int wrap = 0, int delay = 0, int stopMonth = 2)
{
    // Apart from the four bytes set below the image is zero, so the expected stamps show 0 in the
    // fields that stamping leaves alone.
    Bytes image(8192, 0);
    image[HeaderOffset::StateByte] = static_cast<std::uint8_t>(state);
    image[HeaderOffset::WrapFlag] = static_cast<std::uint8_t>(wrap);
    image[HeaderOffset::DelayCounter] = static_cast<std::uint8_t>(delay);
    image[HeaderOffset::LastTime + 1] = static_cast<std::uint8_t>(stopMonth);
    return image;
}

std::vector<int> Stamp(const Bytes& image)
{
    // Six bytes: year from 1900, month, day, hour, minute, second, so 2024 is stored as 124.
    return {image.begin() + HeaderOffset::LastTime, image.begin() + HeaderOffset::LastTime + 6};
}

TEST(StampDownloadedImage, ByStateOfTheLogger)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const std::time_t now = 1710498645;  // 2024-03-15 10:30:45 UTC
    struct Case {
        const char* name;
        Bytes image;
        int headerState;
        std::vector<int> stamp;
    };
    // Logging takes the delay counter off the time: 10:30:45 less 30 s is 10:30:15. A stopped
    // logger keeps its own time, but its month 2 becomes 3 if the wrap flag is set and the header
    // state has the bit 0x08, which 0x2B has and 0x23 lacks.
    const Case cases[] = {
        {"logging: the seconds since the last sample come off", Image(0x20, 0, 30), 0x20, {124, 3, 15, 10, 30, 15}},
        {"delayed start: the PC's time", Image(0x24, 0, 30), 0x24, {124, 3, 15, 10, 30, 45}},
        {"stopped after a wrap in wrap mode: month from 1", Image(0x2B, 1), 0x2B, {0, 3, 0, 0, 0, 0}},
        {"stopped, never wrapped", Image(0x2B, 0), 0x2B, {0, 2, 0, 0, 0, 0}},
        {"stopped, wrapped, but the header read first had no wrap mode", Image(0x2B, 1), 0x23, {0, 2, 0, 0, 0, 0}},
    };
    for (Case c : cases) {
        StampDownloadedImage(c.image, static_cast<std::uint8_t>(c.headerState), now);
        EXPECT_EQ(Stamp(c.image), c.stamp) << c.name;
    }
    unsetenv("TZ");
    tzset();
}

// The user answers the file dialog; what happens meanwhile is up to the test.
class FileDialogUser : public win::ScriptedHost {
public:
    std::function<void()> whileAsked;
    std::optional<std::string> AskFile(const win::FileDialogRequest& request) override
    {
        // Runs before the answer is given, at a moment when the header has been read and the
        // memory has not.
        if (whileAsked)
            whileAsked();
        return ScriptedHost::AskFile(request);
    }
};

class DxdDownloadTest : public ServedLoggerTest {
protected:
    DxdDownloadTest()
    {
        // Boxes, file dialogs and started programs are recorded in user from here on, not in the
        // base fixture's host_.
        win::SetHost(&user);
        DownloadBuffer.assign(DownloadBufferSize, 0);
        folder = fs::temp_directory_path() / ("dxd_download_test_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DxdDownloadTest() override
    {
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(folder);
    }

    // A 32768-byte logger, logging, 30 s since its last sample, a third of its ring used.
    Bytes LoadLogging()
    {
        devices::LoggerImageFields fields = LoggingLogger();
        fields.memorySize = 32768;
        fields.firmwareVersion = 45;
        fields.delayCounter = 30;
        // i * 7 alone would repeat every 256 bytes; i / 256 shifts each block by one (sample 0 is
        // 0, sample 256 is 1), so a block fetched from the wrong place shows up.
        for (int i = 0; i < 10000; ++i)
            fields.samples.push_back(static_cast<std::uint8_t>(i * 7 + i / 256));
        return Load(fields);
    }

    std::string Download(const fs::path& chosen)
    {
        user.fileAnswers.push_back(chosen.string());
        return DownloadToDxd(nullptr, 1, slot);
    }

    std::vector<std::string> BoxTexts() const
    {
        // A box without a caption leaves the joined text ending in " / ", as the rewrite question
        // does in the tests below.
        std::vector<std::string> texts;
        for (const auto& box : user.messageBoxes)
            texts.push_back(box.text + " / " + box.caption);
        return texts;
    }

    FileDialogUser user;
    fs::path folder;
};

TEST_F(DxdDownloadTest, WritesTheStampedImageAndItsChecksum)
{
    const Bytes memory = LoadLogging();
    // The download takes its own clock reading somewhere between these two, so the stamp is
    // checked against a range, moved 30 s back for the delay counter, instead of one value.
    const std::time_t before = std::time(nullptr);
    const std::string path = Download(folder / "data");
    const std::time_t after = std::time(nullptr);

    ASSERT_EQ(path, (folder / "data.dxd").string());
    const Bytes file = ReadFile(path);
    // 32768 bytes of memory and two of checksum; bytes 26 to 31 are the stamp.
    ASSERT_EQ(file.size(), 32770u);
    // Every byte as the logger holds it, but the stamp.
    for (std::size_t i = 0; i < 32768; ++i) {
        if (i < 26 || i > 31) {
            ASSERT_EQ(file[i], memory[i]) << i;
        }
    }
    std::tm stamp{};
    stamp.tm_year = file[26];
    // The file counts months from 1, std::tm from 0; both count years from 1900.
    stamp.tm_mon = file[27] - 1;
    stamp.tm_mday = file[28];
    stamp.tm_hour = file[29];
    stamp.tm_min = file[30];
    stamp.tm_sec = file[31];
    stamp.tm_isdst = -1;
    const std::time_t stamped = std::mktime(&stamp);
    EXPECT_GE(stamped, before - 30);
    EXPECT_LE(stamped, after - 30);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 32768; ++i)
        sum += file[i];
    // The sum is taken over the file's bytes and not over memory, because the checksum covers the
    // stamped image. Its high byte comes first.
    EXPECT_EQ(file[32768], (sum >> 8) & 0xFF);
    EXPECT_EQ(file[32769], sum & 0xFF);
    EXPECT_TRUE(user.messageBoxes.empty());
    EXPECT_EQ(slot.lastError, 0);

    // The dialog: its texts, the default name from today and the logger, the folder next time.
    std::tm today{};
    localtime_r(&before, &today);
    char name[32];
    std::strftime(name, sizeof name, "%y%m%d-C00042.dxd", &today);
    ASSERT_EQ(user.fileDialogs.size(), 1u);
    const win::FileDialogRequest& request = user.fileDialogs[0];
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.title, "File to store data");
    EXPECT_EQ(request.initialName, name);
    EXPECT_EQ(request.initialFolder, "");
    EXPECT_EQ(request.filters, (std::vector<std::pair<std::string, std::string>>{{"DXD files (*.dxd)", "*.dxd"}}));
    Download(folder / "other");
    EXPECT_EQ(user.fileDialogs.at(1).initialFolder, folder.string());
    EXPECT_THAT(FilesBeside(folder / "data.dxd"), ::testing::IsEmpty());
}

TEST_F(DxdDownloadTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    LoadLogging();
    WriteFile(folder / "data.dxd", "earlier download");
    // The user picks data.txt, but the question names data.dxd: the extension is forced before the
    // check for an existing file.
    user.messageBoxAnswers = {win::IDCANCEL};
    EXPECT_EQ(Download(folder / "data.txt"), "");
    EXPECT_THAT(BoxTexts(), ::testing::ElementsAre("Rewrite file:" + (folder / "data.dxd").string() + " ? / "));
    EXPECT_EQ(ReadFile(folder / "data.dxd").size(), 16u);

    user.messageBoxAnswers = {win::IDOK};
    EXPECT_EQ(Download(folder / "data.txt"), (folder / "data.dxd").string());
    EXPECT_EQ(ReadFile(folder / "data.dxd").size(), 32770u);
}

// The header is read before the user is asked for a name, so without a supported logger no dialog
// may open.
TEST_F(DxdDownloadTest, NoLoggerNoFileDialog)
{
    Unplug();
    EXPECT_EQ(DownloadToDxd(nullptr, 1, slot), "");
    EXPECT_TRUE(user.fileDialogs.empty());
    EXPECT_LT(slot.lastError, 0);

    devices::LoggerImageFields unsupported = LoggingLogger();
    unsupported.typeLetter = 'Q';
    Load(unsupported);
    EXPECT_EQ(DownloadToDxd(nullptr, 1, slot), "");
    EXPECT_TRUE(user.fileDialogs.empty());
}

TEST_F(DxdDownloadTest, AFailedReadKeepsTheEarlierFile)
{
    LoadLogging();
    WriteFile(folder / "data.dxd", "earlier download");
    // The user has agreed to the replacement, so the old contents survive only if nothing touches
    // the file before the memory has been read.
    user.messageBoxAnswers = {win::IDOK};
    // The adaptor is pulled while the user picks the file; time steps on so that its silence
    // is noticed.
    SteppingClock stepping;
    platform::ScopedClock scoped(stepping);
    user.whileAsked = [this] { adaptor->SetFaults({.unplugAfter = 0}); };

    EXPECT_EQ(Download(folder / "data"), "");
    EXPECT_THAT(BoxTexts(), ::testing::Contains("Reading logger error / Error"));
    EXPECT_NE(slot.lastError, 0);
    const Bytes file = ReadFile(folder / "data.dxd");
    EXPECT_EQ(std::string(file.begin(), file.end()), "earlier download");
    EXPECT_THAT(FilesBeside(folder / "data.dxd"), ::testing::IsEmpty());
}

TEST_F(DxdDownloadTest, AFullLoggerIsDownloadedWholeWhereverItsPointerStands)
{
    // 8192 bytes without wrap: the pointer at the end of a full memory, and one past it.
    for (const int pointer : {8192, 40000}) {
        SCOPED_TRACE(pointer);
        const Bytes memory = Load(LoggingLogger());
        // The pointer is stored low byte first: 8192 is 0x2000, stored as 00 20, and 40000 is
        // 0x9C40, stored as 40 9C. The copy in memory was taken before this change, so the
        // comparison below starts at byte 32.
        logger->Memory()[HeaderOffset::WritePointer] = static_cast<std::uint8_t>(pointer);
        logger->Memory()[HeaderOffset::WritePointer + 1] = static_cast<std::uint8_t>(pointer >> 8);
        const std::string path = Download(folder / ("data" + std::to_string(pointer)));
        ASSERT_NE(path, "");
        const Bytes file = ReadFile(path);
        ASSERT_EQ(file.size(), 8194u);
        EXPECT_TRUE(std::equal(memory.begin() + 32, memory.end(), file.begin() + 32)) << "the whole memory";
        EXPECT_EQ(file[HeaderOffset::WritePointer + 1], pointer >> 8);
        EXPECT_TRUE(user.messageBoxes.empty());
        TearDown();
    }
}

TEST_F(DxdDownloadTest, AFileThatCannotBeWrittenIsReportedAndLosesNothing)
{
    LoadLogging();
    // A folder where the file should go cannot be opened as the file.
    fs::create_directories(folder / "taken.dxd");
    EXPECT_EQ(Download(folder / "taken"), "");
    const std::string taken = (folder / "taken.dxd").string();
    EXPECT_THAT(BoxTexts(), ::testing::ElementsAre("Rewrite file:" + taken + " ? / ", "Can not open file:" + taken + " ? / Error"));
    user.messageBoxes.clear();

    // The disk fills after 16384 bytes: the second piece is written short.
    WriteFile(folder / "data.dxd", "earlier download");
    user.messageBoxAnswers = {win::IDOK};
    std::string path;
    {
        // The limit ends with this block, so the files are looked at once writing works normally
        // again.
        const DiskFullAfter full(16384);
        path = Download(folder / "data");
    }

    EXPECT_EQ(path, "");
    EXPECT_THAT(BoxTexts(), ::testing::ElementsAre("Rewrite file:" + (folder / "data.dxd").string() + " ? / ",
                                                   "Error of writing to file / Error"));
    EXPECT_EQ(ReadFile(folder / "data.dxd").size(), 16u);
    EXPECT_THAT(FilesBeside(folder / "data.dxd"), ::testing::IsEmpty());
}

TEST_F(DxdDownloadTest, ALinkPlantedWhereTheNewFileIsMadeIsNotFollowed)
{
    const Bytes memory = LoadLogging();
    // The name the new file would take first, and a file outside that it would lead to.
    const fs::path planted = folder / ("data.dxd.new" + std::to_string(getpid()) + "-0");
    WriteFile(folder / "victim", "keep");
    fs::create_symlink(folder / "victim", planted);

    // The first name is taken by the link, so the download has to choose another. Writing through
    // the planted name would have replaced the four bytes of victim.
    const std::string path = Download(folder / "data");
    ASSERT_EQ(path, (folder / "data.dxd").string());
    EXPECT_EQ(ReadFile(path).size(), 32770u);
    EXPECT_EQ(ReadFile(folder / "victim"), Bytes({'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(fs::is_symlink(planted)) << "left as it was found";
    EXPECT_THAT(FilesBeside(folder / "data.dxd"), ::testing::ElementsAre(planted.filename().string()));
}

TEST_F(DxdDownloadTest, AutoloadListGrowsByOneLinePerDownload)
{
    testing::internal::CaptureStderr();
    EXPECT_TRUE(AppendToAutoloadList("/data/a.dxd"));
    EXPECT_TRUE(AppendToAutoloadList("/data/b.dxd"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the list says nothing on the console";
    const Bytes list = ReadFile(SideFilePath(SideFileAutoload));
    EXPECT_EQ(std::string(list.begin(), list.end()), "/data/a.dxd\n/data/b.dxd\n");

    // With a folder in the list's place the append cannot open it, and the result must be false.
    fs::remove(SideFilePath(SideFileAutoload));
    fs::create_directories(SideFilePath(SideFileAutoload));
    EXPECT_FALSE(AppendToAutoloadList("/data/c.dxd"));
}

TEST_F(DxdDownloadTest, ViewerGetsTheFileAndTheSensorFileInOneArgument)
{
    StartDataViewer("/data/a b.dxd", "");
    StartDataViewer("/data/a b.dxd", "/sensors/sen7.sda");
    ASSERT_EQ(user.started.size(), 2u);
    EXPECT_EQ(user.started[0].arguments, (std::vector<std::string>{"z-kelw", "/data/a b.dxd"}));
    // Byte 1 joins both paths into a single argument, and the blank in the file name needs no
    // quoting because arguments are kept as a list. The \x01 escape ends at the slash, which is
    // not a hex digit.
    EXPECT_EQ(user.started[1].arguments, (std::vector<std::string>{"z-kelw", "/data/a b.dxd\x01/sensors/sen7.sda"}));
}

}  // namespace
