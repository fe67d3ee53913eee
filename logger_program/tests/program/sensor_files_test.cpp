/*
 * Checks how a port's sensor file becomes five coefficients and how a reading uses them. Each test
 * writes a small text file into its own folder, points slot_.sensorFile at it and calls
 * ReadSensorFile, which returns 1 with the coefficients filled or 0 when it has none to give. When
 * the file cannot be found, the scripted host answers the file dialog and records the request. The
 * last test goes one step further and passes the slot to FormatCurrentReading, which reads the
 * file itself.
 */
#include "sensor_files.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <locale>
#include <stdexcept>

#include "headless_windows.h"
#include "logger_memory.h"
#include "port_slots.h"

namespace {

namespace fs = std::filesystem;

class SensorFileTest : public HeadlessWindows {
protected:
    // One folder per test: the tests may run at the same time.
    SensorFileTest()
        : folder_(fs::path(testing::TempDir()) /
                  (std::string("sensor_files_") + testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::create_directories(folder_);
        slot_.comNumber = 3;
    }
    ~SensorFileTest() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& content)
    {
        const fs::path path = folder_ / name;
        // The unnamed stream is closed at the end of this statement, so the content is on disk
        // before the path is handed out. Writing the same name again replaces the old content.
        std::ofstream(path) << content;
        return path.string();
    }

    fs::path folder_;
    PortSlot slot_;
};

TEST_F(SensorFileTest, FiveNumbersGiveTheCoefficients)
{
    slot_.sensorFile = Write("sen1.sda", "  1.5\n0.00147111365 2.37693359e-4\t0\n1.0436708e-07 trailing words\n");
    SensorCoefficients k;
    EXPECT_EQ(ReadSensorFile(nullptr, slot_, k), 1);
    EXPECT_DOUBLE_EQ(k.firstValue, 1.5);
    EXPECT_DOUBLE_EQ(k.A, 0.00147111365);
    EXPECT_DOUBLE_EQ(k.B, 0.000237693359);
    EXPECT_DOUBLE_EQ(k.C, 0);
    EXPECT_DOUBLE_EQ(k.D, 1.0436708e-07);
    EXPECT_TRUE(host_.fileDialogs.empty());
}

TEST_F(SensorFileTest, NumbersAreReadTheClassicWayInAnyLocale)
{
    std::locale german;
    try {
        german = std::locale("de_DE.utf8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no German locale here";
    }
    // The swap has to come before the read because a stream takes the global locale when it is
    // constructed. With a German decimal comma, "1.5" would otherwise stop after the 1. The old
    // locale goes back before the checks, so they and later tests in the process run under it.
    const std::locale previous = std::locale::global(german);
    slot_.sensorFile = Write("sen1.sda", "1.5 0.00147111365 0.000237693359 0 1.0436708e-07");
    SensorCoefficients k;
    const int result = ReadSensorFile(nullptr, slot_, k);
    std::locale::global(previous);
    EXPECT_EQ(result, 1);
    EXPECT_DOUBLE_EQ(k.firstValue, 1.5);
    EXPECT_DOUBLE_EQ(k.D, 1.0436708e-07);
}

TEST_F(SensorFileTest, UnusableFilesGiveNothing)
{
    const char* contents[] = {
        "0 0 0 0 0",                  // no sensor
        "1.68 0.00144 0.000244 0",   // four numbers
        "1.68 0.00144 x 0 6.7e-08",  // not a number
        "1.68 nan 0.000244 0 6.7e-08",
        "1.68 0.00144 0.000244 0 inf",
        "",
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        slot_.sensorFile = Write("bad.sda", content);
        // Starting at 7 shows that a failed read clears the numbers rather than leaving them as
        // they were.
        SensorCoefficients k{7, 7, 7, 7, 7};
        EXPECT_EQ(ReadSensorFile(nullptr, slot_, k), 0);
        EXPECT_EQ(k.firstValue, 0);
        EXPECT_EQ(k.A, 0);
        EXPECT_EQ(k.D, 0);
    }
    EXPECT_TRUE(host_.fileDialogs.empty());
}

TEST_F(SensorFileTest, AMissingFileLetsTheUserChooseOne)
{
    const std::string chosen = Write("probe.sda", "1 0.00144099 0.000243754 0 6.74289e-08");
    slot_.sensorFile = (folder_ / "gone.sda").string();
    // One answer only: the first dialog returns this path, and the second call below finds no
    // answer left, which counts as a cancel.
    host_.fileAnswers = {chosen};
    SensorCoefficients k;
    EXPECT_EQ(ReadSensorFile(nullptr, slot_, k), 1);
    EXPECT_DOUBLE_EQ(k.B, 0.000243754);
    EXPECT_EQ(slot_.sensorFile, chosen);
    ASSERT_EQ(host_.fileDialogs.size(), 1u);
    const win::FileDialogRequest& dialog = host_.fileDialogs[0];
    EXPECT_EQ(dialog.title, "Sensor file for COM3");
    EXPECT_FALSE(dialog.save);
    EXPECT_EQ(dialog.initialFolder, "");
    EXPECT_EQ(dialog.initialName, "*.sda");
    EXPECT_EQ(dialog.filters, (std::vector<std::pair<std::string, std::string>>{{"*.sda", "*.sda"}}));

    // Without a file named at all the dialog opens too; a cancel keeps the port's file.
    slot_.sensorFile.clear();
    EXPECT_EQ(ReadSensorFile(nullptr, slot_, k), 0);
    EXPECT_EQ(host_.fileDialogs.size(), 2u);
    EXPECT_EQ(slot_.sensorFile, "");
}

TEST_F(SensorFileTest, AnExternalSensorReadingUsesThePortsFile)
{
    std::array<std::uint8_t, LoggerHeaderSize> h{};
    h[HeaderOffset::TypeLetter] = 'E';
    h[HeaderOffset::SensorNumber] = 26;
    // Low byte first: 0x03E8 is 1000.
    h[6] = 0xE8;  // raw 1000: 2610.50 ohm
    h[7] = 0x03;
    slot_.sensorFile = Write("ext.sda", "1.0 0.00147111365 0.000237693359 0 1.0436708e-07");
    EXPECT_EQ(FormatCurrentReading(slot_, 1, h), "T:21.82 Deg.C");

    // A changed file takes effect at the next reading.
    Write("ext.sda", "0 0 0 0 0");
    EXPECT_EQ(FormatCurrentReading(slot_, 1, h), "No external sensor");

    // No file and the dialog cancelled.
    slot_.sensorFile = (folder_ / "gone.sda").string();
    EXPECT_EQ(FormatCurrentReading(slot_, 1, h), "No external sensor");
    // Only the missing file asked; a file that exists but holds unusable numbers is reported
    // without a dialog.
    EXPECT_EQ(host_.fileDialogs.size(), 1u);
}

}  // namespace
