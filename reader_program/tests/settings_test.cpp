/*
 * Checks Settings on top of a real wxFileConfig with a user file and a system file in a temporary
 * folder. Writes go to the user file and reads fall back to the system file, so the tests look at
 * the values and at the bytes on disk.
 */
#include "settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "temp_folder.h"

using testing::HasSubstr;

namespace {

class SettingsTest : public testing::Test {
protected:
    // Each call builds a new object from the files, so a second one sees only what was really
    // written.
    std::unique_ptr<wxFileConfig> Open() { return OpenConfig(userFile, systemFile); }

    TempFolder folder;
    // The folders in this path do not exist yet, so the first write also depends on their being
    // created.
    std::string userFile = folder / "user/Ostrevia/Kalvero-R Communications.conf";
    std::string systemFile = folder / "system.conf";
};

TEST_F(SettingsTest, WritesReachTheFileAtOnceAndReadBack)
{
    auto config = Open();
    Settings settings(*config);
    // A key found in neither file gives an empty result, not a default value.
    EXPECT_FALSE(settings.Text(PortPathKey));
    EXPECT_FALSE(settings.Number(GracePeriodColdKey));

    ASSERT_TRUE(settings.Write(PortPathKey, wxString::FromUTF8("/media/K\xC3\xBChl/")));
    ASSERT_TRUE(settings.Write(GracePeriodColdKey, 45L));
    // Before the object ends: nothing waits in memory for a flush at exit.
    const std::string onDisk = ReadFile(userFile);
    EXPECT_THAT(onDisk, HasSubstr("PortPath=/media/K\xC3\xBChl/"));
    EXPECT_THAT(onDisk, HasSubstr("GracePeriodCold=45"));

    auto again = Open();
    Settings reread(*again);
    EXPECT_EQ(reread.Text(PortPathKey), wxString::FromUTF8("/media/K\xC3\xBChl/"));
    EXPECT_EQ(reread.Number(GracePeriodColdKey), 45);
}

TEST_F(SettingsTest, SystemFileIsTheFallback)
{
    WriteFile(systemFile, "PortPath=COM4\nZKELWDirectory=/opt/viewer\n");
    auto config = Open();
    Settings settings(*config);
    EXPECT_EQ(settings.Text(PortPathKey), "COM4");

    // The user's value now hides the system one, while the key not written still comes from the
    // system file, whose text stays unchanged.
    ASSERT_TRUE(settings.Write(PortPathKey, "COM7"));
    EXPECT_EQ(settings.Text(PortPathKey), "COM7");
    EXPECT_EQ(settings.Text(ViewerDirectoryKey), "/opt/viewer");
    EXPECT_EQ(ReadFile(systemFile), "PortPath=COM4\nZKELWDirectory=/opt/viewer\n");
}

TEST_F(SettingsTest, NumberThatIsNoNumberReadsAsZero)
{
    auto config = Open();
    Settings settings(*config);
    // The key exists, so the result is 0 and not empty as for a missing key.
    ASSERT_TRUE(settings.Write(GracePeriodHotKey, "lots"));
    EXPECT_EQ(settings.Number(GracePeriodHotKey), 0);
}

}  // namespace
