// The logger set-up dialog and the start dialog: both edit the logger settings, which are kept
// between runs in logset.dat; the start dialog also chooses the start time and starts the
// logger of one port slot.
#ifndef ZKDLW_SETUP_DIALOGS_H
#define ZKDLW_SETUP_DIALOGS_H

#include <ctime>
#include <string>

#include "platform/win/win.h"
#include "port_slots.h"

// Kept for the run: the delay flag and the chosen start (calendar seconds, 0 = none chosen).
struct DelayedStartChoice {
    int delay = 0;
    std::time_t chosen = 0;
};
extern DelayedStartChoice DelayedStart;

// "2.9 hours", "1   hour ", "90   sec  ": the number (two blanks stand for a decimal of 0 and
// follow a number of 10 or more) and the translated unit.
std::string FormatDuration(double seconds);

// Reads the settings file into settings; a missing file changes nothing (false).
bool ReadLoggerSettings(const std::string& path, LoggerSettings& settings);
// Writes the 11 lines, with opened as the time the dialog was opened; false when the file
// cannot be written, which then keeps what it held.
bool WriteLoggerSettings(const std::string& path, const LoggerSettings& settings, const std::tm& opened);

// The chosen start kept between now and the same clock time seven days ahead.
std::time_t KeepStartInRange(std::time_t chosen, std::time_t now);
// The start day typed into the start dialog: that day of this month when it is today or later,
// else of the next month, at the chosen start's clock time; -1 when no valid time results.
std::time_t StartOnDay(std::time_t chosen, std::time_t now, int day);

// Menu command 103 and the port popup's command 2003.
void SetupLoggerDialog();
void StartLoggerDialog(PortSlot& slot);

win::INT_PTR SetupLoggerDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR StartLoggerDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// The templates "SETUPLOGGER" and "STARTSETLOG", for the program's resource table.
win::DialogTemplate SetupLoggerTemplate();
win::DialogTemplate StartLoggerTemplate();

#endif
