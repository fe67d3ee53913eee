/*
 * Drives the port configuration through its text file, its dialog and the cable search. The tests
 * set the globals PortSlots, AutoConfigOnStart and TransmitSpeed, call the program, then compare
 * those globals, the bytes on disk and the state of the simulated windows. The file and the dialog
 * are two views of the same globals, so a value must be in place before WritePortConfig runs or
 * the dialog is created. A modal dialog blocks its caller, so its clicks are queued with At
 * beforehand. The search tests read a device tree built under root_ and are steered by the
 * KALV_COM_MAP environment variable.
 */
#include "port_config.h"

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "adaptor_link.h"
#include "cable_timing.h"
#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/cable_sim.h"
#include "devices/disk_full.h"
#include "devices/logger_sim.h"
#include "platform/usb/adaptor_port.h"
#include "platform/win/backend.h"
#include "program_fixture.h"

namespace {

using namespace win;
namespace fs = std::filesystem;

class PortConfigTest : public ProgramTest {
protected:
    static std::string ConfigPath() { return SideFilePath(SideFilePortConfiguration); }

    void WriteConfig(const std::string& bytes)
    {
        // An ofstream does not create folders. Without this the write would fail silently and the
        // test would go on with no file at all.
        fs::create_directories(fs::path(ConfigPath()).parent_path());
        // Binary mode keeps CR and LF exactly as given. The temporary stream is closed at the end
        // of the statement, so the bytes are on disk before the program reads them.
        std::ofstream(ConfigPath(), std::ios::binary) << bytes;
    }

    static std::string ReadConfig()
    {
        // A missing file comes back as an empty string, the same as an empty one, so tests about
        // absence ask fs::exists instead.
        std::ifstream file(ConfigPath(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    static std::string Text(HWND dialog, int id)
    {
        // Starts empty, so a call that writes nothing into it yields "" and not stray bytes.
        char text[300] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
};

TEST_F(PortConfigTest, WrittenConfigurationReadsBackIntoTheSameSlots)
{
    // The slots get differing values so that a mix-up of slots or fields shows in the line: only
    // slot 2 checks its cable and only slot 3 uses the adaptor.
    AutoConfigOnStart = 0;
    TransmitSpeed = 55;
    for (int n = 0; n < PortSlotCount; ++n) {
        PortSlots[n].declared = n % 2;
        PortSlots[n].checkCableOnStart = n == 2;
        PortSlots[n].linkType = n == 3 ? UsbAdaptorLink : SerialCableLink;
        PortSlots[n].comNumber = 10 + n;
        PortSlots[n].sensorFile = "/data/sensor " + std::to_string(n + 1) + ".sda";
    }
    WritePortConfig();
    // The first line holds AutoConfigOnStart, TransmitSpeed, a declared/check pair per slot, the
    // four link types and the four COM numbers. Here the pairs are 0 0, 1 0, 0 1, 1 0 and the link
    // types 0 0 0 1. The sensor files have a line each, so a path with a blank stays whole.
    EXPECT_EQ(ReadConfig(), "0 55 0 0 1 0 0 1 1 0 0 0 0 1 10 11 12 13\r\n"
                            "/data/sensor 1.sda\r\n/data/sensor 2.sda\r\n/data/sensor 3.sda\r\n/data/sensor 4.sda\r\n");

    // Moves the slots away from what was written, so the checks below can only pass if the file
    // was really read.
    for (PortSlot& slot : PortSlots)
        slot = PortSlot{};
    AutoConfigOnStart = 1;
    ReadPortConfig();
    EXPECT_EQ(AutoConfigOnStart, 0);
    EXPECT_EQ(TransmitSpeed, 55);
    for (int n = 0; n < PortSlotCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(PortSlots[n].declared, n % 2);
        EXPECT_EQ(PortSlots[n].checkCableOnStart, n == 2 ? 1 : 0);
        EXPECT_EQ(PortSlots[n].linkType, n == 3 ? UsbAdaptorLink : SerialCableLink);
        EXPECT_EQ(PortSlots[n].comNumber, 10 + n);
        EXPECT_EQ(PortSlots[n].sensorFile, "/data/sensor " + std::to_string(n + 1) + ".sda");
    }
    EXPECT_TRUE(host_.messageBoxes.empty());
}

TEST_F(PortConfigTest, DamagedFilesKeepWhatCouldBeReadAndDefaultTheRest)
{
    struct Case {
        const char* name;
        std::optional<std::string> file;
        // Expected values after the read. Where the file gives none, AutoConfigOnStart becomes 1,
        // a slot is undeclared, and its COM number is its index plus one: 1 for slot 0 and 4 for
        // slot 3.
        int autoConfig, speed, declared0, comNumber0, comNumber3;
        const char* sensor0;
        const char* sensor3;
    };
    // In the row with the word, 0, 40, 1 and 0 are taken and the reading of numbers ends at x, so
    // the 9s do not reach the COM numbers, yet a.sda is still read from the next line. In the row
    // with the large number only the leading 0 counts: the speed stays 77 and the 1 after it is
    // not taken for slot 0.
    const Case cases[] = {
        {"missing file", std::nullopt, 1, 77, 0, 1, 4, "sen1.sda", "sen1.sda"},
        {"empty file", "", 1, 77, 0, 1, 4, "sen1.sda", "sen1.sda"},
        // A word stops the numbers; what came before it is kept.
        {"word among the numbers", "0 40 1 0 x 1 1 1 1 1 1 1 1 1 9 9 9 9\r\na.sda\r\n", 0, 40, 1, 1, 4, "a.sda",
         "sen1.sda"},
        // A short first line never takes the sensor lines for numbers.
        {"short first line", "0 60\r\na.sda\r\nb.sda\r\nc.sda\r\nd.sda\r\n", 0, 60, 0, 1, 4, "a.sda", "d.sda"},
        {"number too large", "0 99999999999999999999 1\r\n", 0, 77, 0, 1, 4, "sen1.sda", "sen1.sda"},
        {"lines without CR", "1 30 1 1 0 0 0 0 0 0 0 0 0 0 5 6 7 8\nx.sda\ny.sda\nz.sda\nw.sda", 1, 30, 1, 5, 8,
         "x.sda", "w.sda"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the file of the previous case, which the missing-file case would otherwise
        // read.
        fs::remove(ConfigPath());
        if (c.file)
            WriteConfig(*c.file);
        TransmitSpeed = 77;  // kept when the file does not give it
        // None of the cases expects 5, so the check shows that the read replaces it, with the
        // file's number or with the default 1.
        AutoConfigOnStart = 5;
        // The slots still hold the previous case's values here. Slot 0 goes from declared back to
        // 0 in the short-line case only because the read resets what the file leaves out.
        ReadPortConfig();
        EXPECT_EQ(AutoConfigOnStart, c.autoConfig);
        EXPECT_EQ(TransmitSpeed, c.speed);
        EXPECT_EQ(PortSlots[0].declared, c.declared0);
        EXPECT_EQ(PortSlots[0].comNumber, c.comNumber0);
        EXPECT_EQ(PortSlots[3].comNumber, c.comNumber3);
        EXPECT_EQ(PortSlots[0].sensorFile, c.sensor0);
        EXPECT_EQ(PortSlots[3].sensorFile, c.sensor3);
    }
}

TEST_F(PortConfigTest, AFileThatCannotBeWrittenIsReportedAndTheValuesStay)
{
    // The shared folder's place is taken by a file, so the configuration cannot be written.
    std::ofstream(root_ / SharedDataFolderName) << "in the way";
    // The error box is expected to belong to the main window, so the window has to exist before
    // the write.
    CreateMainWindow();
    PortSlots[1].declared = 1;
    WritePortConfig();
    // ASSERT and not EXPECT, because the next lines index the first box.
    ASSERT_EQ(host_.messageBoxes.size(), 1u);
    EXPECT_EQ(host_.messageBoxes[0].caption, "Can not open file");
    EXPECT_EQ(host_.messageBoxes[0].owner, MainWindow);
    EXPECT_EQ(PortSlots[1].declared, 1);
}

TEST_F(PortConfigTest, AWriteThatFailsKeepsTheOldFile)
{
    const std::string old = "1 100 1 0 0 0 0 0 0 0 0 0 0 0 3 2 3 4\r\nsen1.sda\r\nsen1.sda\r\nsen1.sda\r\nsen1.sda\r\n";
    WriteConfig(old);
    CreateMainWindow();
    {
        // The inner block ends the life of full right after the write, so the checks below run
        // without it.
        const DiskFullAfter full(20);
        WritePortConfig();
    }

    ASSERT_EQ(host_.messageBoxes.size(), 1u);
    EXPECT_EQ(host_.messageBoxes[0].text, ConfigPath());
    EXPECT_EQ(host_.messageBoxes[0].caption, "Can not open file");
    // The old bytes must survive whole, so new content may not replace the file until it has been
    // written completely.
    EXPECT_EQ(ReadConfig(), old);
    // Looks for a partly written file left in the folder. The final dot of the prefix keeps a file
    // named just zkdlwprt.cfg from matching.
    for (const auto& entry : fs::directory_iterator(fs::path(ConfigPath()).parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("zkdlwprt.cfg.")) << "left beside it: " << entry.path();
}

TEST_F(PortConfigTest, DialogShowsTheSlotsAndSavesWhatWasEntered)
{
    CreateMainWindow();
    // The control numbers run in step with the slots: declared from 103, cable check from 107,
    // sensor file from 116, COM number from 121 and link type from 125. 115 is AutoConfigOnStart
    // and 120 the speed, so 109 shows slot 2 and 126 slot 1.
    PortSlots[0].declared = 1;
    PortSlots[1].linkType = UsbAdaptorLink;
    PortSlots[1].comNumber = 34;
    PortSlots[2].checkCableOnStart = 1;
    PortSlots[3].sensorFile = "t.sda";
    AutoConfigOnStart = 0;
    TransmitSpeed = 80;
    // Created without a modal loop, so the test can look at the dialog and send it messages
    // directly. It shows the globals as they stand now.
    const HWND dialog = CreateDialog(ProgramInstance, "PORTCFG", MainWindow, PortConfigDlgProc);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 103), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 104), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 109), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 115), BST_UNCHECKED);
    EXPECT_EQ(SendDlgItemMessage(dialog, 126, CB_GETCURSEL, 0, 0), 1);
    // The order of the items matters: the selected index stands for the link type, 0 for the cable
    // and 1 for the adaptor.
    EXPECT_EQ(GetWindowState(GetDlgItem(dialog, 126))->items, (std::vector<std::string>{"Com", "Usb-Com"}));
    EXPECT_EQ(Text(dialog, 122), "34");
    EXPECT_EQ(Text(dialog, 119), "t.sda");
    EXPECT_EQ(Text(dialog, 120), "80");

    struct Entry {
        const char* speed;
        int saved;
    };
    // The saved speed is held between 20 and 100: 5 is raised to 20, 250 lowered to 100 and 64
    // kept. A word ends at the lower bound too.
    for (const Entry& entry : {Entry{"5", 20}, Entry{"250", 100}, Entry{"64", 64}, Entry{"fast", 20}}) {
        SCOPED_TRACE(entry.speed);
        UserEditedText(GetDlgItem(dialog, 120), entry.speed);
        UserEditedText(GetDlgItem(dialog, 121), "COM1");  // not a number: 0
        UserEditedText(GetDlgItem(dialog, 124), "7");
        UserSelectedItem(GetDlgItem(dialog, 125), 1);
        CheckDlgButton(dialog, 115, BST_CHECKED);
        CheckDlgButton(dialog, 103, BST_UNCHECKED);
        SendMessage(dialog, WM_COMMAND, 101, 0);
        EXPECT_EQ(TransmitSpeed, entry.saved);
        EXPECT_EQ(PortSlots[0].comNumber, 0);
        EXPECT_EQ(PortSlots[0].linkType, UsbAdaptorLink);
        EXPECT_EQ(PortSlots[0].declared, 0);
        EXPECT_EQ(PortSlots[3].comNumber, 7);
        // The loop does not touch this box, so Save must bring back the value the dialog took from
        // the slot.
        EXPECT_EQ(PortSlots[2].checkCableOnStart, 1);
        EXPECT_EQ(AutoConfigOnStart, 1);
    }
}

TEST_F(PortConfigTest, SaveWritesTheFileAndCancelWritesNothing)
{
    CreateMainWindow();
    // Queued first, because RunPortConfigDialog returns only when the dialog closes. 102 is Cancel
    // and 101 is Save.
    At(1500, [] { Click(OpenDialog("Ports Configuration"), 102); });
    RunPortConfigDialog();
    EXPECT_EQ(OpenDialog("Ports Configuration"), nullptr);
    EXPECT_FALSE(fs::exists(ConfigPath()));

    // Through the menu command, which also renews the port labels.
    PortSlots[3].linkType = UsbAdaptorLink;
    PortSlots[3].comNumber = 5;
    At(1500, [] {
        const HWND dialog = OpenDialog("Ports Configuration");
        CheckDlgButton(dialog, 106, BST_CHECKED);
        Click(dialog, 101);
    });
    // Returns after the queued Save has closed the dialog, so the results can be checked at once.
    SendMessage(MainWindow, WM_COMMAND, CommandPortConfiguration, 0);
    EXPECT_EQ(PortSlots[3].declared, 1);
    // These 21 characters cover AutoConfigOnStart, the speed and the four declared/check pairs.
    // The last pair, 1 0, is slot 3 as ticked in the dialog.
    EXPECT_EQ(ReadConfig().substr(0, 21), "1 100 0 0 0 0 0 0 1 0");
    EXPECT_EQ(Text(MainWindow, 204), "USB-COM:5");
    EXPECT_EQ(Text(MainWindow, 201), "COM0");
}

TEST_F(PortConfigTest, ChosenSensorFileStaysInTheSlotAfterCancel)
{
    CreateMainWindow();
    PortSlots[1].comNumber = 2;
    // The answer the simulated file chooser will give. It has to be queued before the click on
    // 112, which opens the chooser for slot 1.
    host_.fileAnswers.push_back(std::string("/sensors/pt100.sda"));
    At(1000, [] { Click(OpenDialog("Ports Configuration"), 112); });
    At(2000, [this] {
        const HWND dialog = OpenDialog("Ports Configuration");
        EXPECT_EQ(Text(dialog, 117), "/sensors/pt100.sda");
        // The choose button carries a check state, which must be off again once the chooser is
        // done.
        EXPECT_EQ(IsDlgButtonChecked(dialog, 112), BST_UNCHECKED);
        Click(dialog, 102);
    });
    RunPortConfigDialog();
    ASSERT_EQ(host_.fileDialogs.size(), 1u);
    EXPECT_EQ(host_.fileDialogs[0].title, "Sensor file for COM2");
    // The choice goes into the slot at once, so Cancel does not take it back; only the file stays
    // unwritten.
    EXPECT_EQ(PortSlots[1].sensorFile, "/sensors/pt100.sda");
    EXPECT_FALSE(fs::exists(ConfigPath()));
}

// A fake sysfs with the adaptor on ttyUSB1 (COM34 unless the COM map names it otherwise).
class AutosearchTest : public PortConfigTest {
protected:
    AutosearchTest()
    {
        // Follows the kernel's layout: the device folder holds the attribute files, the tty lies
        // below its interface, and bus/usb/devices refers to the device by a link. The folders
        // come first because the attribute files are written into them.
        const fs::path device = root_ / "sys/devices/pci0000:00/1-2";
        fs::create_directories(device / "1-2:1.0/ttyUSB1/tty/ttyUSB1");
        std::ofstream(device / "idVendor") << "0403\n";
        std::ofstream(device / "idProduct") << "6001\n";
        std::ofstream(device / "serial") << platform::AdaptorSerial << "\n";
        fs::create_directories(root_ / "sys/bus/usb/devices");
        fs::create_directory_symlink(device, root_ / "sys/bus/usb/devices/1-2");
    }
    std::string Sysfs() const { return (root_ / "sys").string(); }
};

TEST_F(AutosearchTest, ClearsTheSlotsAndPutsTheAdaptorOnTheSlotOfItsComNumber)
{
    CreateMainWindow();
    for (PortSlot& slot : PortSlots) {
        slot.declared = 1;
        slot.checkCableOnStart = 1;
        slot.sensorFile = "old.sda";
    }
    setenv("KALV_COM_MAP", "COM3=/dev/ttyUSB1", 1);
    AutosearchCables(Sysfs());

    for (int n = 0; n < PortSlotCount; ++n) {
        SCOPED_TRACE(n);
        // The search leaves the name empty, unlike ReadPortConfig, which falls back to sen1.sda.
        EXPECT_EQ(PortSlots[n].sensorFile, "");
        EXPECT_EQ(PortSlots[n].checkCableOnStart, 0);
        EXPECT_EQ(PortSlots[n].declared, n == 2 ? 1 : 0);
        EXPECT_EQ(PortSlots[n].shownDeclared, 1);  // every column is refreshed at its next visit
        EXPECT_EQ(IsWindowVisible(GetDlgItem(MainWindow, 1001 + n)), n == 2);
    }
    EXPECT_EQ(PortSlots[2].linkType, UsbAdaptorLink);
    EXPECT_EQ(PortSlots[2].comNumber, 3);
    EXPECT_EQ(AutoConfigOnStart, 0);
    // The count stands at 4 after a finished search, whether or not an adaptor was found.
    EXPECT_EQ(AutosearchCountdown, 4);
    EXPECT_EQ(OpenDialog(""), nullptr);  // the wait box is closed again
    EXPECT_FALSE(fs::exists(ConfigPath()));  // only Save in the dialog writes
}

// The adaptor's tty is the device the simulated adaptor is served on, and the map names it by a
// link, as /dev/serial/by-id/... names a real one: the search takes the link's port for the
// adaptor's, and the slot it declares reaches the logger.
TEST_F(AutosearchTest, AnAdaptorMappedByALinkToItsDeviceIsFoundOnThatPort)
{
    // The order of these objects matters: logger and host both work on adaptor, and destruction in
    // reverse order takes them down before it.
    sim::AdaptorSimulator adaptor;
    sim::LoggerSim logger(32768);
    logger.AttachTo(adaptor.Bus());
    // A marker byte. Reading it back at the end proves that the declared slot reaches this very
    // logger.
    logger.Memory()[0] = 0x5A;
    sim::AdaptorPtyHost host(adaptor);
    // A tty's dev file in sysfs holds its device number as major:minor. Writing the pty's numbers
    // there makes ttyUSB1 and the pty one device by number, though their paths differ.
    struct stat status {};
    ASSERT_EQ(stat(host.DevicePath().c_str(), &status), 0);
    std::ofstream(root_ / "sys/devices/pci0000:00/1-2/1-2:1.0/ttyUSB1/tty/ttyUSB1/dev")
        << major(status.st_rdev) << ":" << minor(status.st_rdev) << "\n";
    const fs::path link = root_ / "usb-adaptor-if00";
    fs::create_symlink(host.DevicePath(), link);
    setenv("KALV_COM_MAP", ("COM5=" + link.string()).c_str(), 1);
    CreateMainWindow();
    AutosearchCables(Sysfs());

    // No slot carries number 5, so the adaptor takes the first undeclared one.
    EXPECT_EQ(PortSlots[0].declared, 1);
    EXPECT_EQ(PortSlots[0].linkType, UsbAdaptorLink);
    EXPECT_EQ(PortSlots[0].comNumber, 5);
    ASSERT_EQ(UsbReadBlock(PortSlots[0], 0, 1, nullptr), 0);
    EXPECT_EQ(UsbReplyBuffer()[0], 0x5A);
    unsetenv("KALV_COM_MAP");
}

TEST_F(AutosearchTest, ACableFoundDeclaresItsSlotAndKeepsItsPortOpen)
{
    // A PC whose busy loops take time, with a cable on COM2 and the adaptor on COM34.
    sim::CableClock cableClock{CableLoopCount, 1.0, 10000};
    platform::ScopedClock onCableTime(cableClock);
    // These globals outlive a test; clearing them keeps earlier cable timings out of this search.
    CableState = {};
    CableTimes = {};
    sim::CableSimulator cable(cableClock);
    // A null port means that the name could not be opened, so only COM2 offers a cable. The lambda
    // holds cable by reference and is of use only while cable lives.
    SetCablePortOpener([&cable](const std::string& name) {
        return name == "COM2" ? cable.Open() : std::unique_ptr<platform::SerialPort>();
    });
    CreateMainWindow();
    AutosearchCables(Sysfs());

    EXPECT_EQ(PortSlots[1].declared, 1);
    EXPECT_EQ(PortSlots[1].linkType, SerialCableLink);
    EXPECT_NE(PortSlots[1].cablePort, nullptr);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(MainWindow, 1002)));
    // The adaptor takes the first slot the cable tests left undeclared.
    EXPECT_EQ(PortSlots[0].declared, 1);
    EXPECT_EQ(PortSlots[0].linkType, UsbAdaptorLink);
    EXPECT_EQ(PortSlots[0].comNumber, 34);
    for (int n : {2, 3}) {
        EXPECT_EQ(PortSlots[n].declared, 0) << n;
        EXPECT_EQ(PortSlots[n].cablePort, nullptr) << n;
    }
    // PortSlots is global. The port must be closed while the cable simulator and its clock, both
    // local to this test, still exist.
    CloseCablePort(PortSlots[1]);
}

TEST_F(AutosearchTest, AdaptorPortNamesThatDeclareWhichSlot)
{
    struct Case {
        const char* comMap;  // null: the fixed name COM34
        int slot;            // -1: none
    };
    const Case cases[] = {
        {nullptr, 0},                       // no slot carries 34: the first undeclared one
        {"COM256=/dev/ttyUSB1", 0},
        {"COM4=/dev/ttyUSB1", 3},
        {"COM257=/dev/ttyUSB1", -1},        // above 256
        {"COM1000=/dev/ttyUSB1", -1},       // does not fit the name's room
    };
    CreateMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comMap ? c.comMap : "COM34");
        if (c.comMap)
            setenv("KALV_COM_MAP", c.comMap, 1);
        else
            unsetenv("KALV_COM_MAP");
        // Runs again over the slots the previous case left, so the declared slot of that case must
        // be cleared by the search itself.
        AutosearchCables(Sysfs());
        for (int n = 0; n < PortSlotCount; ++n)
            EXPECT_EQ(PortSlots[n].declared, n == c.slot ? 1 : 0) << n;
    }
    // Without an adaptor nothing is declared and the search ends normally.
    unsetenv("KALV_COM_MAP");
    // A folder that does not exist stands for a system without the USB tree.
    AutosearchCables((root_ / "nothing").string());
    for (const PortSlot& slot : PortSlots)
        EXPECT_EQ(slot.declared, 0);
    EXPECT_EQ(AutosearchCountdown, 4);
}

}  // namespace
