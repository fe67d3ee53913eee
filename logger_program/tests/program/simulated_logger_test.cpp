// The simulated logger as the program's own operations meet it over the adaptor: a start makes
// it log at the new interval, a stop stops it, an alarm stop clears its alarm, and a download
// of what it logged decodes to the readings of its surroundings.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "adaptor_link.h"
#include "devices/logger_image.h"
#include "devices/logger_readings.h"
#include "dxd_download.h"
#include "logger_decoder.h"
#include "logger_memory.h"
#include "logger_reads.h"
#include "logger_writes.h"
#include "served_logger_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::time_t LifeBegins = 1700000000;  // the calendar second the logger's life begins at
const std::string NoComments[4] = {"", "", "", ""};

class SimulatedLoggerTest : public ServedLoggerTest {
protected:
    // The 'P' logger of the demo, stopped after its mission with its alarm 1 gone off, living on
    // the test's clock from now on.
    void LoadFinishedMission()
    {
        Load(devices::FinishedMission('P', LifeBegins - 600));
        sim::LoggerTime time;
        time.wallSeconds = [this] { return clock_.TickCount() / 1000.0; };
        time.calendarStart = LifeBegins;
        logger->RunFirmware(time);
    }

    struct Seen {
        int state;  // state byte
        long count;
        int writePointer;
    };
    Seen Look()
    {
        std::array<std::uint8_t, LoggerHeaderSize> header{};
        EXPECT_EQ(ReadHeader(slot, header), 0);
        return {header[HeaderOffset::StateByte], LogCount(header),
                header[HeaderOffset::WritePointer] | header[HeaderOffset::WritePointer + 1] << 8};
    }

    // The alarm block's flags, read as the information dialog reads the header.
    int AlarmFlags()
    {
        EXPECT_EQ(UsbReadBlock(slot, 0, LoggerHeaderWithAlarmsSize, nullptr), 0);
        return UsbReplyBuffer()[HeaderOffset::AlarmBlock];
    }

    // Starts at the interval choice (the logger's index is one more) and checks it logs.
    void StartAndCheck(int intervalChoice)
    {
        ASSERT_EQ(StartLogger(slot, std::time(nullptr), NoComments, false, intervalChoice), 0);
        int logging = -1;
        ASSERT_EQ(CheckLogging(logging, slot, false), 0);
        EXPECT_EQ(logging, 1);
    }
};

TEST_F(SimulatedLoggerTest, AStartLogsAtTheNewIntervalUntilTheStop)
{
    LoadFinishedMission();
    const Seen finished = Look();
    EXPECT_EQ(finished.state, 0x83);  // 5 minutes, stopped
    EXPECT_EQ(finished.count, 288);

    StartAndCheck(1);  // "2 sec"
    const Seen started = Look();
    EXPECT_EQ(started.state, 0x20) << "logging every 2 s, not stopped";
    EXPECT_EQ(started.count, 1) << "the first sample at the start";
    const int dataStart = logger->Memory()[HeaderOffset::DataStart];
    EXPECT_EQ(started.writePointer, dataStart + 2 + 2) << "the sync pair and one sample";

    clock_.Advance(10000);
    const Seen logged = Look();
    EXPECT_EQ(logged.count, 6);
    EXPECT_EQ(logged.writePointer, started.writePointer + 5 * 2);

    host_.messageBoxAnswers.push_back(win::IDYES);
    ASSERT_EQ(StopLogger(slot), 0);
    clock_.Advance(1000);
    const Seen stopped = Look();
    EXPECT_EQ(stopped.state & 0x03, 0x03);
    clock_.Advance(20000);
    EXPECT_EQ(Look().count, stopped.count) << "a stopped logger logs nothing";
}

TEST_F(SimulatedLoggerTest, AnAlarmStopClearsTheAlarmAndLeavesTheMissionAlone)
{
    LoadFinishedMission();
    EXPECT_EQ(AlarmFlags(), 0x55) << "alarm 1 set, above its limit, gone off";
    host_.messageBoxAnswers.push_back(win::IDYES);
    ASSERT_EQ(StopAlarm(slot), 0);
    clock_.Advance(1000);
    EXPECT_EQ(AlarmFlags(), 0x51) << "only the mark the logger set is gone";
    EXPECT_EQ(Look().count, 288);

    // While logging, the start command the alarm stop writes back does not start it again.
    StartAndCheck(0);  // "1 sec"
    clock_.Advance(5000);
    const long before = Look().count;
    host_.messageBoxAnswers.push_back(win::IDYES);
    ASSERT_EQ(StopAlarm(slot), 0);
    clock_.Advance(3000);
    const Seen after = Look();
    EXPECT_EQ(after.state & 0x03, 0) << "still logging";
    EXPECT_GT(after.count, before) << "the same mission goes on";
}

TEST_F(SimulatedLoggerTest, ADownloadDecodesToTheReadingsItLogged)
{
    const fs::path folder = fs::temp_directory_path() / ("simulated_logger_test_" + std::to_string(getpid()));
    fs::create_directories(folder);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    DownloadBuffer.assign(DownloadBufferSize, 0);
    LoadFinishedMission();
    StartAndCheck(2);  // "5 sec", begun at the logger's second 2 (the check's second read)
    clock_.Advance(60000);

    host_.fileAnswers.push_back((folder / "mission").string());
    const std::string path = DownloadToDxd(nullptr, 1, slot);
    ASSERT_EQ(path, (folder / "mission.dxd").string());
    std::ifstream file(path, std::ios::binary);
    const Bytes image{std::istreambuf_iterator<char>(file), {}};
    ASSERT_EQ(image.size(), 32770u);

    LoggerDecoder* decoder = nullptr;
    ASSERT_EQ(DecoderCreate(decoder, std::span(image).first(32768)), 0);
    ASSERT_EQ(DecoderCountSamples(decoder), 0);
    std::vector<double> readings;
    EXPECT_EQ(DecoderReadSamples(decoder, [&](const DecoderReading& r) { readings.push_back(r.values[0]); }), 0);
    DecoderDestroy(decoder);

    ASSERT_EQ(readings.size(), 13u) << "one at the start and one every 5 s for a minute";
    for (std::size_t k = 0; k < readings.size(); ++k) {
        const double celsius = devices::SurroundingsAt(static_cast<double>(LifeBegins + 2 + 5 * k)).celsius;
        EXPECT_NEAR(readings[k], celsius, 0.05 + 1e-9) << "sample " << k;  // tenths of a degree
    }
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(folder);
}

// The program a person runs, on a link of their choosing, and the port they map to that link.
TEST(SimulatedLoggerProgram, APortMappedToTheLinkItMakesReadsTheLogger)
{
    const fs::path folder = fs::temp_directory_path() / ("simulated_logger_link_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string link = (folder / "com5").string();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const std::string logger = "P=" + link;
    char* argv[] = {const_cast<char*>(SIMULATED_LOGGER), const_cast<char*>(logger.c_str()), nullptr};
    pid_t simulator = 0;
    ASSERT_EQ(posix_spawn(&simulator, SIMULATED_LOGGER, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    // It names the logger and the link once the link is made.
    char said[256] = {};
    pollfd ready{output[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1);
    ASSERT_GT(read(output[0], said, sizeof said - 1), 0);
    EXPECT_NE(std::string(said).find("(" + link + ")"), std::string::npos) << said;

    setenv("KALV_COM_MAP", ("COM5=" + link).c_str(), 1);
    PortSlot slot;
    slot.linkType = UsbAdaptorLink;
    slot.comNumber = 5;
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    EXPECT_EQ(ReadHeader(slot, header), 0);
    EXPECT_EQ(header[HeaderOffset::TypeLetter], 'P');
    unsetenv("KALV_COM_MAP");

    kill(simulator, SIGTERM);
    int status = 0;
    waitpid(simulator, &status, 0);
    close(output[0]);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the simulator takes its link away";
    fs::remove_all(folder);
}

}  // namespace
