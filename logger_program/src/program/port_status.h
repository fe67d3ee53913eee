// What the main window's port columns show of the logger on each port, the texts several
// windows share about a logger (description, battery, sensor, alarms, the port's name), and
// the information dialog that queries one logger and shows everything it holds.
#ifndef ZKDLW_PORT_STATUS_H
#define ZKDLW_PORT_STATUS_H

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "alarm_settings.h"
#include "port_slots.h"
#include "platform/win/win.h"

// Controls of column p (0-3) of the main window: each id + p.
enum PortColumnControl {
    ColumnStartTime = 301,
    ColumnBattery = 401,
    ColumnLogs = 501,
    ColumnTransmission1 = 541,
    ColumnSensor = 561,
    ColumnTransmission2 = 581,
    ColumnStartDate = 601,
    ColumnLoggerId = 701,
    ColumnPicture = 870,
    ColumnReading = 1021,
};

// Logger id and state, logs and interval, start date, start time, battery.
constexpr int DescriptionLineCount = 5;
constexpr std::size_t DescriptionLineLength = 63;
using LoggerDescription = std::array<std::string, DescriptionLineCount>;

// The first six characters of the last described logger's id ("C01234"); empty when the last
// refresh found no supported logger. It names the download's default file.
extern std::string CurrentShortLoggerId;

// Thresholds t0 > t1 > t2 in volts of the firmware version's row (which 0, 1 or 2); -1 for
// any other which.
float BatteryThreshold(int version, int which);
// 0 OK (t1 <= v <= t0), 1 LOW, 2 above t0, 3 REPL (below t2).
int BatteryState(double volts, int version);
// "Battery: 4.0 V OK"; a state outside 0-3 shows as "???".
std::string BatteryText(double volts, int state);

// Fills the five lines from a header of 37 bytes and sets CurrentShortLoggerId.
void DescribeLogger(LoggerDescription& description, std::span<const std::uint8_t> header);
std::string SensorText(std::span<const std::uint8_t> header, const PortSlot& slot);
// The file name part of a sensor file path: the text after its last ':', '\\' or '/'.
std::string SensorFileName(const std::string& path);
// Empty for an alarm that is not set.
std::string AlarmText(const AlarmEntry& alarm);
// "COM3" for a cable port, "USB-COM:5" for an adaptor port.
std::string PortDisplayName(const PortSlot& slot);

void ClearItems(win::HWND window, std::initializer_list<int> ids);

// Flags of UpdatePortStatus.
constexpr int StatusColonPhase = 1;  // which label of the reading shows its colon
constexpr int StatusForceRead = 2;   // read the logger even when nothing asked for it

// Refreshes column p from the slot: reads the logger when the slot asks for it (or the flags
// force it), else shows the idle texts and the result of a requested cable check.
void UpdatePortStatus(win::HWND window, int p, PortSlot& slot, int flags);

// Runs the information dialog for the slot.
void ShowInfo(win::HWND window, PortSlot& slot);
win::INT_PTR InfoDialogProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// The "INFO" template, for the program's resource table.
win::DialogTemplate InfoDialogTemplate();

#endif
