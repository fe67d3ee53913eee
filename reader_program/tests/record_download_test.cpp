/*
 * Runs RunDownload against a fake reader and records what the view is told: the announced count,
 * the progress, the records and the end. The fixture replaces the clock with a virtual one, so the
 * timing of the progress depends on the milliseconds set per record and not on the machine. The
 * connection lives as long as the fixture, which lets a test call Run twice and see whether the
 * reader was kept or dropped in between. Failures are switched on in the shared World.
 */
#include "record_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes.h"

using testing::ElementsAre;
using testing::StartsWith;

namespace {

// Turns the calls into text in one list, so a test can compare their order as well as their
// values. Records go to a list of their own and leave no entry among the events.
class RecordingView : public DownloadView {
public:
    void RecordsAnnounced(int count) override { events.push_back("announced " + std::to_string(count)); }
    void ShowProgress(int value, const wxString& text) override
    {
        events.push_back(std::to_string(value) + " " + text.ToStdString());
    }
    // Takes ownership of the raw pointer; the record is deleted together with the view.
    void AddRecord(ZKEL::KalveroRRecord* record) override { records.emplace_back(record); }
    void DownloadEnded() override { events.push_back("ended"); }

    std::vector<std::string> events;
    std::vector<std::unique_ptr<ZKEL::KalveroRRecord>> records;
};

class RecordDownloadTest : public testing::Test {
protected:
    // One drive with a reader on it. Run passes no configured port, so a first connection finds
    // this drive through the detective.
    RecordDownloadTest() { world.drives = {"/media/r/"}, world.readerAt = {"/media/r/"}; }
    DownloadResult Run() { return RunDownload(connection, std::nullopt, view); }

    platform::VirtualClock clock;
    // Declared after the clock it refers to and before everything else. Members are destroyed in
    // reverse, so the connection ends while its library and World still exist, and the clock goes
    // last.
    platform::ScopedClock useClock{clock};
    fake::World world;
    fake::Library library{world};
    ReaderConnection connection{library};
    RecordingView view;
};

TEST_F(RecordDownloadTest, ProgressStaysWithinTheDialogsRange)
{
    // Over the adaptor the count starts at 0; from a drive at 1 and reaches the count.
    world.records.resize(3);
    world.millisecondsPerRecord = 1000;  // slow enough for every count to be shown
    // The value shown lags the count in the text by one but does not fall below 0. With base 0 the
    // counts 0, 1, 2 give the values 0, 0, 1; with base 1 the counts 1, 2, 3 give 0, 1, 2.
    for (int base : {0, 1}) {
        world.progressBase = base;
        // The view and the connection are shared by both rounds, so the events of the first must
        // go.
        view.events.clear();
        ASSERT_TRUE(Run().ok);
        EXPECT_THAT(view.events, ElementsAre("announced 3",
                                             "0 Downloaded record " + std::to_string(base) + " of 3",
                                             std::to_string(base) + " Downloaded record " + std::to_string(base + 1) + " of 3",
                                             std::to_string(base + 1) + " Downloaded record " + std::to_string(base + 2) + " of 3",
                                             "ended"))
            << "first count " << base;
    }
}

// Drawing the progress costs more than reading a record: it is shown a few times a second at
// most, and the dialog always ends showing the last count received.
TEST_F(RecordDownloadTest, ProgressIsShownAFewTimesASecondAndAtTheEnd)
{
    // At 100 ms each, record 3 is shown but record 2 is not, so the pause between two updates is
    // more than 200 ms and at most 300 ms. Ten records add a final 10 only 100 ms after the 9.
    // With 0 ms no pause ever passes and just the last count appears.
    const struct {
        int records, millisecondsPerRecord;
        std::vector<int> shown;
    } cases[] = {
        {9, 100, {3, 6, 9}},
        {10, 100, {3, 6, 9, 10}},
        {5, 0, {5}},
        {3, 300, {1, 2, 3}},
        {1, 0, {1}},
    };
    for (const auto& c : cases) {
        // Replaces the old records instead of resizing, so each case starts from default ones.
        world.records.assign(static_cast<std::size_t>(c.records), {});
        world.millisecondsPerRecord = c.millisecondsPerRecord;
        view.events.clear();
        ASSERT_TRUE(Run().ok);
        const std::string of = " of " + std::to_string(c.records);
        std::vector<std::string> expected{"announced " + std::to_string(c.records)};
        // The counts here begin at 1, so the value in front of the text is k - 1.
        for (int k : c.shown)
            expected.push_back(std::to_string(k - 1) + " Downloaded record " + std::to_string(k) + of);
        expected.push_back("ended");
        EXPECT_EQ(view.events, expected) << c.records << " records, " << c.millisecondsPerRecord << " ms each";
    }
}

TEST_F(RecordDownloadTest, RecordsArriveInReaderOrder)
{
    world.records.resize(2);
    world.records[0].serial = "first";
    world.records[1].serial = "second";
    const DownloadResult result = Run();
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(view.records.size(), 2u);
    EXPECT_STREQ(view.records[0]->GetSerialNumber(), "first");
    EXPECT_STREQ(view.records[1]->GetSerialNumber(), "second");
    EXPECT_THAT(result.summary.ToStdString(), StartsWith("Downloaded 2 records in "));
}

TEST_F(RecordDownloadTest, EmptyReaderGivesOnlyTheSummary)
{
    const DownloadResult result = Run();
    ASSERT_TRUE(result.ok);
    // With nothing to download the view hears neither an announcement nor an end.
    EXPECT_TRUE(view.events.empty());
    // The wildcards leave the duration open: any whole seconds, then one character after the
    // point.
    EXPECT_TRUE(result.summary.Matches("Downloaded 0 records in *.? seconds")) << result.summary;
}

TEST_F(RecordDownloadTest, HeldReaderIsReusedWithoutConnecting)
{
    ASSERT_TRUE(Run().ok);
    // Drops the log of the connecting run. The second run then asks only for the count, without a
    // new probe.
    world.log.clear();
    ASSERT_TRUE(Run().ok);
    EXPECT_THAT(world.log, ElementsAre("count"));
}

TEST_F(RecordDownloadTest, NoReaderFails)
{
    world.drives.clear();
    EXPECT_FALSE(Run().ok);
    EXPECT_TRUE(view.events.empty());
}

TEST_F(RecordDownloadTest, FailedCountDropsTheReaderSoTheNextDownloadConnectsAgain)
{
    // The reader connects first and fails afterwards, so this tests the drop and not the search.
    world.countFails = true;
    EXPECT_FALSE(Run().ok);
    EXPECT_EQ(connection.reader(), nullptr);
    EXPECT_EQ(world.liveReaders, 0);

    world.countFails = false;
    world.log.clear();
    EXPECT_TRUE(Run().ok);
    // The search starts from the beginning again, which shows that no reader was held.
    EXPECT_EQ(world.log.front(), "detective");
}

TEST_F(RecordDownloadTest, FailedDownloadKeepsTheRowsAndDropsTheReader)
{
    world.records.resize(5);
    // Two of five records arrive before the failure. They stay in the view, while the result
    // carries no summary.
    world.downloadFailsAfter = 2;
    const DownloadResult result = Run();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.summary.empty());
    EXPECT_EQ(view.records.size(), 2u);
    EXPECT_EQ(view.events.back(), "ended");  // the progress dialog is closed
    EXPECT_EQ(connection.reader(), nullptr);
}

// The rows received, and how many of the records announced did not arrive.
TEST_F(RecordDownloadTest, SummaryCountsTheRecordsReceivedAndNamesTheOnesNotRead)
{
    // One unreadable record takes the singular and more take the plural; with none the second line
    // is absent. Unreadable records do not make the download fail, even when no row arrives at
    // all.
    const struct {
        int received, unreadable;
        const char* summary;
    } cases[] = {
        {3, 0, "Downloaded 3 records in *.? seconds"},
        {3, 1, "Downloaded 3 records in *.? seconds\n1 record could not be read"},
        {8, 5, "Downloaded 8 records in *.? seconds\n5 records could not be read"},
        {0, 2, "Downloaded 0 records in *.? seconds\n2 records could not be read"},
    };
    for (const auto& c : cases) {
        world.records.assign(static_cast<std::size_t>(c.received), {});
        world.unreadable = c.unreadable;
        const DownloadResult result = Run();
        ASSERT_TRUE(result.ok);
        EXPECT_TRUE(result.summary.Matches(c.summary)) << result.summary;
    }
}

}  // namespace
