// The demo's tools as a person runs them from a terminal: --help tells how to run each, on
// standard output, and makes nothing; an argument a tool does not understand gets the same words
// on standard error and a failing exit, and one it understands but cannot follow a line that names
// the problem; neither makes anything: no folder, no link, and no change to a file of the user's
// named in its place.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "libkalv.h"
#include "platform/process/testing/run_to_end.h"
#include "sample_reader.h"

namespace {

namespace fs = std::filesystem;

struct Tool {
    const char* path;
    const char* name;  // as its usage line names it
};
const Tool SampleReader{SAMPLE_READER, "kalveror_sample_reader"};
const Tool SimulatedLogger{SIMULATED_LOGGER, "simulated-logger"};
const Tool PortHolder{PORT_HOLDER, "port-holder"};

// A folder holding a file of the user's, "kept", that no tool may change or take.
class ToolFolder {
public:
    ToolFolder()
    {
        std::string pattern = testing::TempDir() + "tool_arguments_XXXXXX";
        root_ = mkdtemp(pattern.data());
        fs::create_directory(Work());
        std::ofstream(Work() / "kept") << "mine";
    }
    ~ToolFolder() { fs::remove_all(root_); }

    fs::path Work() const { return root_ / "work"; }

    // Everything the folder holds but "kept".
    std::vector<std::string> Made() const
    {
        std::vector<std::string> made;
        for (const fs::directory_entry& entry : fs::directory_iterator(Work()))
            if (entry.path().filename() != "kept")
                made.push_back(entry.path().filename());
        return made;
    }

    // What a tool said and how it ended, run in the working folder. A tool that has not ended
    // within a minute waits for what a person would never give it: it is killed and the run fails.
    RunOutcome Start(const Tool& tool, const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command{tool.path};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const RunOutcome run = RunToEnd(command, OwnEnvironment(), Work(), root_);
        EXPECT_TRUE(run.started) << tool.path << " did not start";
        EXPECT_TRUE(run.endedInTime) << tool.name << " was still running";
        EXPECT_TRUE(run.exited) << tool.name << " ended by signal " << run.status;
        return run;
    }

private:
    fs::path root_;
};

struct Case {
    const char* name;
    Tool tool;
    std::vector<std::string> arguments;
    int exitCode;  // 0 for --help, which says its use on standard output
    const char* problem = nullptr;  // the line said in place of the use, after the tool's name
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ToolArgumentsTest : public testing::TestWithParam<Case> {};

TEST_P(ToolArgumentsTest, SaysItsUseAndMakesNothing)
{
    const Case& c = GetParam();
    const ToolFolder folder;
    const RunOutcome run = folder.Start(c.tool, c.arguments);
    EXPECT_EQ(run.status, c.exitCode) << run.err;
    const std::string& said = c.exitCode == 0 ? run.out : run.err;
    const std::string& silent = c.exitCode == 0 ? run.err : run.out;
    if (c.problem)
        EXPECT_EQ(said, std::string(c.tool.name) + ": " + c.problem + "\n");
    else
        EXPECT_NE(said.find(std::string("usage: ") + c.tool.name + " "), std::string::npos) << said;
    EXPECT_EQ(silent, "");
    EXPECT_EQ(folder.Made(), std::vector<std::string>());
    EXPECT_EQ(FileContents(folder.Work() / "kept"), "mine");
}

const Case Cases[] = {
    {"ReaderHelp", SampleReader, {"--help"}, 0},
    {"ReaderNothing", SampleReader, {}, 2},
    {"ReaderOption", SampleReader, {"-h"}, 2},
    {"ReaderEmptyFolder", SampleReader, {""}, 2},
    {"ReaderCountNoNumber", SampleReader, {"D", "abc"}, 2},
    {"ReaderCountNotInFull", SampleReader, {"D", "12x"}, 2},
    {"ReaderCountNegative", SampleReader, {"D", "-1"}, 2},
    {"ReaderCountTooLarge", SampleReader, {"D", "99999999999"}, 2},
    {"ReaderCountAboveTheMost", SampleReader, {"D", std::to_string(MaxSampleRecords + 1)}, 2},
    {"ReaderTooMany", SampleReader, {"D", "1", "2"}, 2},
    {"LoggerHelp", SimulatedLogger, {"--help"}, 0},
    {"LoggerNothing", SimulatedLogger, {}, 2},
    {"LoggerTypeNotAlone", SimulatedLogger, {"PX"}, 2},
    {"LoggerSpeedMissing", SimulatedLogger, {"P", "--speed"}, 2},
    {"LoggerSpeedNoNumber", SimulatedLogger, {"--speed", "fast", "P"}, 2},
    {"LoggerSpeedZero", SimulatedLogger, {"--speed", "0", "P"}, 2},
    {"LoggerUnknownType", SimulatedLogger, {"P=link", "Q=other"}, 2,
     "unknown logger type \"Q\": the types are A, B, C, G and P"},
    {"LoggerLinkInNoFolder", SimulatedLogger, {"P=link", "C=none/deeper/link"}, 2,
     "no folder none/deeper for the link none/deeper/link"},
    {"LoggerLinkOverAFile", SimulatedLogger, {"C=link", "P=kept"}, 1, "cannot make the link kept: File exists"},
    {"HolderHelp", PortHolder, {"--help"}, 0},
    {"HolderByteNoNumber", PortHolder, {"kept", "0xEE", "ee"}, 2},
    {"HolderByteTooLarge", PortHolder, {"kept", "256"}, 2},
    {"HolderOption", PortHolder, {"--dye", "kept", "1"}, 2},
};

INSTANTIATE_TEST_SUITE_P(Tools, ToolArgumentsTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The same folder sees what a tool makes when it is asked rightly: the checks above can fail.
TEST(ToolArguments, ReaderDriveOfNoRecordsIsMadeWhereAsked)
{
    const ToolFolder folder;
    const RunOutcome run = folder.Start(SampleReader, {"D", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Reader drive with 0 records in D\n");
    EXPECT_EQ(folder.Made(), std::vector<std::string>{"D"});
}

// A date as the library answers it, in the order that sorts it: year, month, day, hour, minute,
// second.
using Date = std::array<int, 6>;

Date LocalDate(std::time_t at)
{
    std::tm t{};
    localtime_r(&at, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

struct RecordDates {
    std::string serial;
    Date reading{}, logger{}, missionStart{};
};

// The library's drive reader hands each record to a plain function.
std::vector<RecordDates> downloaded;

void KeepDates(ZKEL::KalveroRRecord* record)
{
    RecordDates dates{record->GetSerialNumber()};
    Date& r = dates.reading;
    record->GetReadingTime(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
    Date& l = dates.logger;
    record->GetLoggerTime(&l[0], &l[1], &l[2], &l[3], &l[4], &l[5]);
    Date& m = dates.missionStart;
    record->GetSampleTime(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], 0);
    downloaded.push_back(dates);
    record->Destroy();
}

// A record read after the PC's current year shows the year 1: however many records the tool
// makes, each was read, and its mission run, before the drive was made.
TEST(ToolArguments, ReaderDriveOfTheMostRecordsHoldsNoneReadAfterItWasMade)
{
    const ToolFolder folder;
    const RunOutcome run = folder.Start(SampleReader, {"D", std::to_string(MaxSampleRecords)});
    ASSERT_EQ(run.status, 0) << run.err;
    // The tool has ended: the drive was made before this moment.
    const Date now = LocalDate(std::time(nullptr));

    ZKEL::KalveroR* reader = ZKELCreateKalveroR(nullptr);
    reader->Open((folder.Work() / "D/").c_str());
    downloaded.clear();
    EXPECT_TRUE(reader->DownloadRecords(nullptr, KeepDates));
    reader->Destroy();
    ASSERT_EQ(downloaded.size(), static_cast<std::size_t>(MaxSampleRecords));
    for (const RecordDates& dates : downloaded) {
        ASSERT_GE(dates.missionStart[0], 2000) << dates.serial;
        ASSERT_LT(dates.missionStart, dates.logger) << dates.serial;
        ASSERT_LE(dates.logger, dates.reading) << dates.serial;
        ASSERT_LT(dates.reading, now) << dates.serial;
    }
}

}  // namespace
