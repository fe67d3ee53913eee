/*
 * Checks the text that describes a reader, built from the answers of a fake reader whose world
 * sets its name, battery, record count and failures. Lines for dry and wet grace periods and for
 * the battery depend on the reader; a failed required query leaves no text at all.
 */
#include "reader_check.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace {

TEST(ReaderInformation, DriveReaderWithEveryLine)
{
    fake::World world;
    world.records.resize(12);
    fake::Reader reader(world, nullptr);
    EXPECT_EQ(ReaderInformation(reader), wxString("Reader Information\nSerial Number: 4711\nRecords Available: 12\n"
                                                  "Cold Grace Period: 30 minutes\nHot Grace Period: 60 minutes\n"
                                                  "Dry Grace Period: 30 minutes\nWet Grace Period: 60 minutes\n"
                                                  "Battery Voltage: 3.05 V\n"));
}

TEST(ReaderInformation, WhichOptionalLinesEachReaderShows)
{
    // The name decides how the same kind of value is taken: 255 hides the battery line of
    // USBKalveroR, while KalveroRImp shows even 300. KalveroRImp also leaves out the dry and wet
    // lines though the fake would answer for them.
    struct Case {
        const char* name;
        float battery;
        bool dryWet;
        bool showsDryWet;
        bool showsBattery;
    } cases[] = {
        {"USBKalveroR", 255.0f, true, true, false},   // a drive's "no battery" value
        {"USBKalveroR", 3.0f, false, false, true},
        {"KalveroRImp", 300.0f, true, false, true},   // over the adaptor: whatever the value, no dry/wet
    };
    for (const Case& c : cases) {
        fake::World world;
        world.readerName = c.name;
        world.battery = c.battery;
        world.dryWetAnswers = c.dryWet;
        fake::Reader reader(world, nullptr);
        const wxString text = *ReaderInformation(reader);
        EXPECT_EQ(text.Contains("Dry Grace Period"), c.showsDryWet) << c.name << " " << c.battery;
        EXPECT_EQ(text.Contains("Battery Voltage"), c.showsBattery) << c.name << " " << c.battery;
        EXPECT_TRUE(text.EndsWith("\n"));
    }
}

TEST(ReaderInformation, FailedRequiredQueryGivesNothing)
{
    fake::World world;
    world.statusFails = true;
    fake::Reader reader(world, nullptr);
    EXPECT_FALSE(ReaderInformation(reader));
    // Cleared so that the count is the only query failing in the second check.
    world.statusFails = false;
    world.countFails = true;
    EXPECT_FALSE(ReaderInformation(reader));
}

}  // namespace
