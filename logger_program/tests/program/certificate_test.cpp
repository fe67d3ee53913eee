/*
 * Checks the certificate text that is written to a side file and then opened in an editor. Each
 * printing test loads a logger image, calls PrintCertificate with a fixed time, and reads back the
 * side file, the message boxes and the started programs. The fixture first gives XDG_DATA_HOME a
 * folder of its own and fixes the time zone, as the output depends on both. The last two tests
 * call the title and line-writing helpers directly.
 */
#include "certificate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "served_logger_fixture.h"
#include "side_files.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing certificate and an empty one
// look alike here. Binary mode keeps each carriage return as stored.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::time_t certificateTime = 1710498645;  // 15.03.2024 10:30:45 UTC

class CertificateTest : public ServedLoggerTest {
protected:
    CertificateTest()
    {
        folder = fs::temp_directory_path() / ("certificate_test_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~CertificateTest() override
    {
        unsetenv("TZ");
        tzset();
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(folder);
    }

    static std::string Certificate() { return ReadFile(SideFilePath(SideFileCertificate)); }

    // The line of the certificate that begins with the label, without its line ends.
    static std::string Line(const std::string& label)
    {
        const std::string text = Certificate();
        const std::size_t begin = text.find(label);
        if (begin == std::string::npos)
            return "";
        // Stored lines end in \r\n or \r\r\n, so stopping at the first \r drops either form. With
        // no \r left, npos - begin is still at least as long as the rest, and substr stops at the
        // end of the text.
        return text.substr(begin, text.find('\r', begin) - begin);
    }

    fs::path folder;
};

TEST_F(CertificateTest, MatchesTheGoldenFileAndOpensInTheEditor)
{
    devices::LoggerImageFields fields = LoggingLogger();
    fields.samples.assign(17, 0x40);
    Load(fields);

    PrintCertificate(slot, certificateTime);

    const std::string golden = ReadFile(fs::path(CERTIFICATE_GOLDEN_FILE));
    // Without this, a missing golden file and a missing certificate would both read as empty and
    // compare equal.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(Certificate(), golden);
    EXPECT_TRUE(host_.messageBoxes.empty());
    ASSERT_EQ(host_.started.size(), 1u);
    EXPECT_EQ(host_.started[0].arguments,
              (std::vector<std::string>{"xdg-open", SideFilePath(SideFileCertificate)}));
}

TEST_F(CertificateTest, StateBatteryAndSensorLines)
{
    struct Case {
        int state;
        int wrap;
        int battery;
        int sensor;
        const char* stateLine;
        const char* batteryLine;
        const char* sensorLine;
    };
    // A larger raw battery byte means fewer volts (90 gives 7.1, 130 gives 4.9, 140 gives 4.6),
    // but 0 gives 2.5, the lowest. Sensor 26 shows the slot's own sensor file without its folder,
    // while 1 and 12 give sen1.sda and sen012.sda although the slot still names sen7.sda.
    const Case cases[] = {
        {0x2B, 0, 130, 26, " Datalogger is       stopped  Wrap around", " Battery:            4.9 V OK",
         " Sensor:             sen7.sda"},
        {0x20, 0, 0, 1, " Datalogger is       logging  5 Logs", " Battery:            2.5 V REPL",
         " Sensor:             sen1.sda"},
        {0x2F, 0, 90, 12, " Datalogger is       delay start", " Battery:            7.1 V ???",
         " Sensor:             sen012.sda"},
        {0x20, 0, 140, 1, " Datalogger is       logging  5 Logs", " Battery:            4.6 V LOW",
         " Sensor:             sen1.sda"},
    };
    slot.sensorFile = "C:\\data\\sen7.sda";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stateLine);
        devices::LoggerImageFields fields = LoggingLogger();
        fields.stateByte = static_cast<std::uint8_t>(c.state);
        fields.batteryRaw = static_cast<std::uint8_t>(c.battery);
        fields.sensorNumber = static_cast<std::uint8_t>(c.sensor);
        fields.samples.assign(5, 0x40);
        // Kept across Load so that each case starts with the same sensor file, whatever loading
        // does to the slot.
        const std::string sensorFile = slot.sensorFile;
        Load(fields);
        slot.sensorFile = sensorFile;
        PrintCertificate(slot, certificateTime);
        EXPECT_EQ(Line(" Datalogger is"), c.stateLine);
        EXPECT_EQ(Line(" Battery:"), c.batteryLine);
        EXPECT_EQ(Line(" Sensor:"), c.sensorLine);
    }
}

TEST_F(CertificateTest, FailuresWriteNoCertificateOrSayWhy)
{
    // The host keeps its boxes from one step to the next, so the expected counts run 1, 2, 3, 4
    // and no step can be moved alone.
    Unplug();
    PrintCertificate(slot, certificateTime);
    ASSERT_EQ(host_.messageBoxes.size(), 1u);
    EXPECT_EQ(host_.messageBoxes[0].text, "Reading error");
    EXPECT_EQ(host_.messageBoxes[0].owner, nullptr);
    EXPECT_FALSE(fs::exists(SideFilePath(SideFileCertificate)));

    // The header reads, then the adaptor is pulled before the comments: no certificate without
    // them. The header read is four transactions: the probe, its closing, the read, its closing.
    {
        SteppingClock stepping;
        platform::ScopedClock scoped(stepping);
        Load(LoggingLogger());
        adaptor->SetFaults({.unplugAfter = 0, .transactionsBeforeUnplug = 4});
        PrintCertificate(slot, certificateTime);
    }
    ASSERT_EQ(host_.messageBoxes.size(), 2u);
    EXPECT_EQ(host_.messageBoxes[1].text, "Reading error");
    EXPECT_FALSE(fs::exists(SideFilePath(SideFileCertificate)));
    EXPECT_TRUE(host_.started.empty());

    // The certificate's place is taken by a folder.
    Load(LoggingLogger());
    fs::create_directories(SideFilePath(SideFileCertificate));
    PrintCertificate(slot, certificateTime);
    ASSERT_EQ(host_.messageBoxes.size(), 3u);
    EXPECT_EQ(host_.messageBoxes[2].text, "Printer error");
    EXPECT_TRUE(host_.started.empty());

    OpenTextFile("/tmp/x.txt");
    EXPECT_EQ(host_.started.size(), 1u);
    // No editor starts: the box tells where the certificate lies, which the user then opens.
    fs::remove(SideFilePath(SideFileCertificate));
    Load(LoggingLogger());
    host_.startError = 2;
    PrintCertificate(slot, certificateTime);
    ASSERT_EQ(host_.messageBoxes.size(), 4u);
    EXPECT_EQ(host_.messageBoxes[3].text,
              "WinExec error 2: xdg-open or gedit could not be started (No such file or directory).\n\nThe file is " +
                  (folder / "Z-KELW" / "zkdlwtmp.txt").string());
    EXPECT_TRUE(fs::is_regular_file(SideFilePath(SideFileCertificate)));
    EXPECT_EQ(host_.messageBoxes[3].caption, "Error");
    EXPECT_EQ(host_.messageBoxes[3].type & win::MB_ICONMASK, win::MB_ICONSTOP);
}

TEST_F(CertificateTest, TitleWordFromTheVersionFile)
{
    const fs::path version = folder / "z-kelw.ver";
    EXPECT_EQ(CertificateTitleWord(version.string()), "Z-KEL");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // it is read back; opening it again below empties the file first.
    std::ofstream(version) << "Z-KELW 12.3 and more\nsecond line\n";
    EXPECT_EQ(CertificateTitleWord(version.string()), "Z-KELW 12.3");
    std::ofstream(version) << "V9\r\n";
    EXPECT_EQ(CertificateTitleWord(version.string()), "V9");
}

TEST_F(CertificateTest, EveryLineFeedIsStoredAsCarriageReturnAndLineFeed)
{
    std::FILE* file = std::tmpfile();
    // Five bytes go in and nine come out: the \n after a becomes \r\n behind the \r already there,
    // the one after b becomes \r\n, and the call adds a further \r\n as the end of the line.
    ASSERT_TRUE(WritePrintLine(file, "a\r\nb\n"));
    std::rewind(file);
    char bytes[16] = {};
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    EXPECT_EQ(std::string(bytes, got), "a\r\r\nb\r\n\r\n");
}

}  // namespace
