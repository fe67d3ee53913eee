// The calibration dialogs of the calibration and service editions: each reads the logger's
// first 68 bytes, checks its type and firmware version, shows its id and reading, and writes
// new calibration constants or display units into the header's scale constants (bytes 32-36).
// The humidity calibration also copies its constants into the protected memory.
#ifndef ZKDLW_CALIBRATION_DIALOGS_H
#define ZKDLW_CALIBRATION_DIALOGS_H

#include <array>
#include <cstdint>
#include <vector>

#include "logger_memory.h"
#include "platform/win/win.h"
#include "port_slots.h"

// Logger memory 0..67 as last read; a write edits it in place right after a fresh read.
extern std::array<std::uint8_t, LoggerHeaderWithAlarmsSize> CalibrationBlock;

// Each runs its dialog for the slot until the dialog ends.
void HumidityCalibDialog(win::HWND parent, PortSlot& slot);     // CALCHCAL
void ScalingCalibDialog(win::HWND parent, PortSlot& slot);      // CALIBSCMAV
void ScalingUnitsDialog(win::HWND parent, PortSlot& slot);      // CALIBMAVUNITS
void TempCalibDialog(win::HWND parent, PortSlot& slot);         // CALIBTEMP
void TempDefaultCalibDialog(win::HWND parent, PortSlot& slot);  // CALIBSCTEMP
void TempUnitsDialog(win::HWND parent, PortSlot& slot);         // CALIBTEMPUNITS

// Reads memory 0..67 of the dialog's slot into CalibrationBlock: 0 or the link's code, which
// is shown on the dialog. Unless quiet the busy picture shows meanwhile.
int ReadLoggerInfoBlock(win::HWND dialog, bool quiet);
// 1 when the logger fits the dialog's family ('C' 28..30; 'A' or 'V' 50..59; 'P' 50..59),
// else 0. Unless quiet the dialog then shows the logger's constants or reading and units.
int ReadHumidityLogger(win::HWND dialog, bool quiet);
int ReadScalingLogger(win::HWND dialog, bool quiet);
int ReadTempLogger(win::HWND dialog, bool quiet);

// The humidity constants that make the measured humidities read as the real ones, from the
// present constants and the temperatures at both points. Single precision throughout.
struct HumidityCalibrationPoints {
    float lowConstant, highConstant;
    float lowTemperature, highTemperature;
    float measuredLow, measuredHigh;
    float realLow, realHigh;
};
struct HumidityConstants {
    float low, high;
};
HumidityConstants CalculateHumidityConstants(const HumidityCalibrationPoints& points);

// One end of the linear scale as its two header bytes, for a value of 0 up to 32767: the
// hundredths form below 256, else the whole number.
std::array<std::uint8_t, 2> EncodeScaleEnd(float value);

win::INT_PTR HumidityCalibDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR ScalingCalibDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR TempCalibDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// The six templates, for the program's resource table.
std::vector<win::DialogTemplate> CalibrationDialogTemplates();

#endif
