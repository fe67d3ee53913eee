/*
 * Runs a ReaderConnection against a fake library whose World says which drives and ports exist,
 * which ports answer and where a reader sits. Each case sets up the World before the library is
 * built, calls Connect once and compares the logged calls, in order, with a script. The same World
 * counts live readers and adaptors, so the tests also see whether a failed attempt released what
 * it made. A separate test connects twice to check the order in which the old reader and adaptor
 * end.
 */
#include "reader_connection.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes.h"

using testing::ElementsAreArray;

namespace {

struct ConnectCase {
    const char* name;
    // Empty when no port or drive is configured, in which case the log starts with the detective.
    std::optional<std::string> configured;
    std::function<void(fake::World&)> setUp;
    std::vector<std::string> log;  // what the program asks of the library, in order
    bool connected;
    bool overAdaptor;
};

class ConnectTest : public testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectTest, AsksInOrderAndKeepsWhatAnswered)
{
    // The reference stays valid for the whole test because the framework owns the parameter.
    const ConnectCase& c = GetParam();
    fake::World world;
    c.setUp(world);
    fake::Library library(world);
    ReaderConnection connection(library);

    ZKEL::KalveroR* reader = connection.Connect(c.configured);

    EXPECT_THAT(world.log, ElementsAreArray(c.log));
    EXPECT_EQ(reader != nullptr, c.connected);
    // The pointer returned and the one kept must be the same, including null after a failure.
    EXPECT_EQ(connection.reader(), reader);
    EXPECT_EQ(connection.adaptor() != nullptr, c.overAdaptor);
    // Nothing is left behind by a failed attempt.
    EXPECT_EQ(world.liveReaders, c.connected ? 1 : 0);
    EXPECT_EQ(world.liveAdaptors, c.overAdaptor ? 1 : 0);
    // The ports of the adaptors made stay known, also after a failure, for its report.
    std::vector<std::string> made;
    // The prefix is eight characters long, so "adaptor COM4" yields "COM4". An entry such as "end
    // adaptor COM4" does not start with it and adds nothing.
    for (const std::string& entry : c.log)
        if (entry.starts_with("adaptor "))
            made.push_back(entry.substr(8));
    EXPECT_EQ(connection.adaptorPorts(), made);
}

const std::string drive = "/media/user/READER/";

// A configured port is probed even when its adaptor answers the revision request, while a detected
// adaptor that answers is taken at once. A silent one gets a reader and a probe in both cases.
// When the configured place fails, its reader and adaptor end before the detective starts.
INSTANTIATE_TEST_SUITE_P(
    Connection, ConnectTest,
    testing::Values(
        ConnectCase{"ConfiguredComPortWithReader", "COM4",
                    [](fake::World& w) { w.answeringPorts = {"COM4"}; w.readerAt = {"COM4"}; },
                    {"adaptor COM4", "revision COM4", "reader over COM4", "probe COM4"}, true, true},
        ConnectCase{"LowerCaseComIsADriveThenDetective", "com4",
                    [](fake::World& w) { w.answeringPorts = {"com4"}; },
                    {"drive reader", "probe com4", "end reader", "detective", "end detective"}, false, false},
        ConnectCase{"ConfiguredDriveWithReader", drive,
                    [](fake::World& w) { w.readerAt = {drive}; },
                    {"drive reader", "probe " + drive}, true, false},
        ConnectCase{"DetectedDriveWinsOverAdaptor", std::nullopt,
                    [](fake::World& w) {
                        // Two drives and an answering adaptor compete. The log stops at the first
                        // drive with a reader: the second is not probed and COM5 is not opened.
                        w.drives = {drive, "/media/other/"};
                        w.adaptorPort = "COM5";
                        w.answeringPorts = {"COM5"};
                        w.readerAt = {drive, "COM5"};
                    },
                    {"detective", "drive reader", "probe " + drive, "end detective"}, true, false},
        ConnectCase{"AnsweringAdaptorIsTakenWithoutProbe", std::nullopt,
                    [](fake::World& w) { w.adaptorPort = "COM5"; w.answeringPorts = {"COM5"}; },
                    {"detective", "adaptor COM5", "revision COM5", "reader over COM5", "end detective"}, true, true},
        ConnectCase{"SilentAdaptorIsProbedAndDropped", std::nullopt,
                    [](fake::World& w) { w.adaptorPort = "COM5"; },
                    {"detective", "adaptor COM5", "revision COM5", "reader over COM5", "probe COM5",
                     "end detective", "end reader", "end adaptor COM5"},
                    false, false},
        ConnectCase{"ConfiguredPortSilentThenDetectedDrive", "COM4",
                    [](fake::World& w) { w.drives = {drive}; w.readerAt = {drive}; },
                    {"adaptor COM4", "revision COM4", "reader over COM4", "probe COM4", "end reader",
                     "end adaptor COM4", "detective", "drive reader", "probe " + drive, "end detective"},
                    true, false},
        ConnectCase{"NothingAnywhere", std::nullopt, [](fake::World&) {},
                    {"detective", "end detective"}, false, false}),
    [](const testing::TestParamInfo<ConnectCase>& info) { return info.param.name; });

TEST(ReaderConnection, EndsTheReaderBeforeItsAdaptor)
{
    fake::World world;
    world.answeringPorts = world.readerAt = {"COM4"};
    fake::Library library(world);
    ReaderConnection connection(library);
    ASSERT_TRUE(connection.Connect("COM4"));
    // Forgets the first connection's calls, so that entries 0 and 1 below belong to the second
    // Connect.
    world.log.clear();

    // A new connection starts by ending the old one, reader first.
    connection.Connect("COM4");
    // Has to abort the test when it fails, since the next lines index the log.
    ASSERT_GE(world.log.size(), 2u);
    EXPECT_EQ(world.log[0], "end reader");
    EXPECT_EQ(world.log[1], "end adaptor COM4");

    // After Drop both counts are zero, so the second connection's reader and adaptor are gone too.
    connection.Drop();
    EXPECT_EQ(world.liveReaders, 0);
    EXPECT_EQ(world.liveAdaptors, 0);
}

}  // namespace
