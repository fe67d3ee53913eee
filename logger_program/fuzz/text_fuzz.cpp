// The logger program's text files, each read the way the program reads it and then used the
// way the program uses it: the language file (its translations in the texts and formats the
// windows show), the port configuration and the logger settings (shown in their dialogs, saved
// and read back) and a sensor file (under a current reading). Any crash or sanitizer report is
// a finding.
//
// Input: one byte naming the file (% 4: 0 zkdlw.lng, 1 zkdlwprt.cfg, 2 logset.dat, 3 a sensor
// file), then the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "alarm_settings.h"
#include "devices/logger_image.h"
#include "dialog_support.h"
#include "fuzz_target.h"
#include "language_catalogue.h"
#include "logger_memory.h"
#include "platform/clock/clock.h"
#include "platform/win/backend.h"
#include "platform/win/scripted_host.h"
#include "port_config.h"
#include "port_slots.h"
#include "port_status.h"
#include "program_start.h"
#include "reading_conversions.h"
#include "sensor_files.h"
#include "setup_dialogs.h"
#include "side_files.h"
#include "text_format.h"

namespace {

enum TextFile { LanguageFile = 0, PortConfigFile = 1, SettingsFile = 2, SensorFile = 3, TextFileCount = 4 };

constexpr int kSaveButton = 101;  // in both settings dialogs

volatile std::size_t sink;  // keeps the texts from being optimised away

void Keep(const std::string& text)
{
    sink = sink + text.size() + (text.empty() ? 0 : static_cast<unsigned char>(text.back()));
}

// The per-user data folder and the program's files, made once in memory (tmpfs) where the
// machine has it; the side files are found there through XDG_DATA_HOME.
class Folder {
public:
    Folder() : root_(ScratchFolder("text_fuzz"))
    {
        std::filesystem::create_directories(root_ / SharedDataFolderName);
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    ~Folder() { std::filesystem::remove_all(root_); }
    std::string File(const char* name) const { return (root_ / name).string(); }

private:
    std::filesystem::path root_;
};

// A 'C' logger with the external sensor of the port's sensor file, logging with both alarms set.
std::vector<std::uint8_t> ExternalSensorHeader()
{
    devices::LoggerImageFields fields;
    fields.firmwareVersion = 45;
    fields.sensorNumber = 26;
    fields.stateByte = 0x20;
    fields.currentRaw = {0x30, 0x52, 0x02};
    fields.alarmBlock = {0x11, 0x20, 0x03, 0x05, 0x00, 0x22, 0x40, 0x01, 0x06, 0x00, 0x0C};
    std::vector<std::uint8_t> image = devices::BuildLoggerImage(fields);
    image.resize(LoggerHeaderWithAlarmsSize);
    return image;
}

// What the port columns and the information dialog show of a logger, with the port's sensor.
void ShowLogger(PortSlot& slot)
{
    static const std::vector<std::uint8_t> header = ExternalSensorHeader();
    LoggerDescription description;
    DescribeLogger(description, header);
    for (const std::string& line : description)
        Keep(line);
    Keep(SensorText(header, slot));
    Keep(FormatCurrentReading(slot, 1, header));
    AlarmSettings alarms;
    if (DecodeAlarmSettings(alarms, header))
        for (const AlarmEntry& alarm : alarms.alarm)
            Keep(AlarmText(alarm));
}

void UseTranslations()
{
    PortSlot slot;
    slot.comNumber = 3;
    ShowLogger(slot);
    for (int state = 0; state < 4; ++state)
        Keep(BatteryText(3.6, state));
    Keep(FormatDuration(10599));
    Keep(FormatText(Translate("Sensor file for COM%d"), slot.comNumber));
    Keep(FormatText(Translate("Do you really want to stop logger %d?"), 2));
    Keep(FormatText(Translate("Can not open file:%s ?"), "zkdlwprt.cfg"));
    Keep(FormatText(Translate("%lu logs / "), 1234ul));
    Keep(FormatText(Translate("   (%ld%% memory free)"), 42l));
    Keep(TranslateDateText("Wed Jan  2 02:03:55 1980"));
}

// Presses the open dialog's save button, and cancels the dialog if its checks keep it open.
void DriveDialog(win::HWND driver, win::UINT, win::UINT_PTR id, win::DWORD)
{
    static bool saved = false;
    const win::HWND dialog = win::GetActiveWindow();
    if (dialog == nullptr || dialog == driver) {
        win::KillTimer(driver, id);
        saved = false;
        return;
    }
    if (!saved)
        win::SendDlgItemMessage(dialog, kSaveButton, win::BM_CLICK, 0, 0);
    else
        win::PostMessage(dialog, win::WM_COMMAND, win::IDCANCEL, 0);
    saved = !saved;
}

// Runs the dialog as the menu command does, its save pressed, while the windowing runs headless.
template <typename Command>
void RunSaved(Command command)
{
    win::ResetWindowing();
    ProgramInstance = &ProgramResources();
    static const win::ResourceTable driverTemplate{.dialogs = {{.name = "DRIVER", .caption = "driver", .style = win::WS_POPUP}}};
    const win::HWND driver =
        win::CreateDialog(&driverTemplate, "DRIVER", nullptr, [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::INT_PTR { return 0; });
    win::SetTimer(driver, 1, 10, DriveDialog);
    command();
    win::DestroyWindow(driver);
    ProgramInstance = nullptr;
}

void Use(int file, const std::string& path)
{
    switch (file) {
    case LanguageFile:
        ReadLanguageCatalogue(path);
        UseTranslations();
        ReadLanguageCatalogue("");  // the other files are read with the English texts
        break;
    case PortConfigFile:
        ReadPortConfig();
        for (const PortSlot& slot : PortSlots)
            Keep(PortDisplayName(slot) + SensorFileName(slot.sensorFile));
        RunSaved(RunPortConfigDialog);
        ReadPortConfig();
        break;
    case SettingsFile:
        ReadLoggerSettings(path, Settings);
        Keep(BuildCommentText(Settings.commentLines));
        RunSaved(SetupLoggerDialog);
        Settings = LoggerSettings{};
        break;
    case SensorFile: {
        PortSlot slot;
        slot.sensorFile = path;
        SensorCoefficients coefficients;
        sink = sink + ReadSensorFile(nullptr, slot, coefficients);
        ShowLogger(slot);
        break;
    }
    }
}

std::string PathOf(const Folder& folder, int file)
{
    static const int sideFiles[] = {-1, SideFilePortConfiguration, SideFileLoggerSettings, -1};
    return sideFiles[file] >= 0 ? SideFilePath(sideFiles[file]) : folder.File(file == LanguageFile ? "zkdlw.lng" : "sen1.sda");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Folder folder;
    static platform::VirtualClock clock;  // the dialogs' timers fire at once
    static platform::ScopedClock installed(clock);
    if (size < 1)
        return 0;
    const int file = data[0] % TextFileCount;
    const std::string path = PathOf(folder, file);
    WriteSeed(std::filesystem::path(path).parent_path(), std::filesystem::path(path).filename(), {data + 1, data + size});

    win::ScriptedHost host;  // file dialogs are cancelled, messages answered with their first button
    win::SetHost(&host);
    Use(file, path);
    win::SetHost(nullptr);
    return 0;
}

// Each file as the program writes it (the port configuration and the logger settings) or as it
// comes with the program (a translation and a sensor file).
void WriteSeeds(const std::filesystem::path& dir)
{
    const auto seed = [&dir](const char* name, int file, const std::string& content) {
        std::vector<unsigned char> bytes{static_cast<unsigned char>(file)};
        bytes.insert(bytes.end(), content.begin(), content.end());
        WriteSeed(dir, name, bytes);
    };
    seed("language", LanguageFile,
         "; translations\r\n\"Battery: %0.1f V OK\" \"Batterie: %0.1f V gut\"\r\n"
         "\"Sensor file for COM%d\" \"F\\374hlerdatei f\\374r COM%d\"\r\n\"Wed\" \"Mer\"\r\n\"Jan\" \"Janvier\"\r\n"
         "\"%lu logs / \"   \"%lu Messungen / \"\r\n\"Stop Logger\" \"Arr\\352t\\n\\t\\\"x\\\"\"\r\n"
         "\"Sensor: %s\" \"Capteur %d\"\r\n\"Cable detected\" \"\"\r\n\"unknown text\" \"nothing\"\r\n");
    seed("sensor", SensorFile, "1.68481 0.00144099 0.000243754 0 6.74289e-08\r\n");
    seed("sensor_bad", SensorFile, "1 2 nan 4 5\r\n");

    static const Folder folder;
    for (int file : {PortConfigFile, SettingsFile}) {
        const std::string path = PathOf(folder, file);
        PortSlots[1].declared = 1;
        PortSlots[2].linkType = UsbAdaptorLink;
        PortSlots[2].comNumber = 40;
        PortSlots[3].sensorFile = "C:\\Sensors\\sen026.sda";
        Settings.commentLines[0] = "Cold store";
        Settings.alarmLimitType[0] = AlarmMax;
        Settings.alarmValue[0] = -12.5f;
        Settings.resetTimeOn = 1;
        Settings.resetHour = 23;
        if (file == PortConfigFile)
            WritePortConfig();
        else
            WriteLoggerSettings(path, Settings, std::tm{});
        std::ifstream in(path, std::ios::binary);
        seed(file == PortConfigFile ? "port_config" : "settings", file,
             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
}
