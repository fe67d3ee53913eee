// What the logger's header means to the program beyond reading it: the commands of its
// mailbox, its id, the names of its intervals, its comment text and its free memory.
#ifndef ZKDLW_LOGGER_MEMORY_H
#define ZKDLW_LOGGER_MEMORY_H

#include <cstdint>
#include <string>

#include "memory_layout.h"

// The header with the alarm block, as the information and calibration dialogs read it.
constexpr int LoggerHeaderWithAlarmsSize = 68;

// Command mailbox values.
constexpr std::uint8_t CommandSetup = 1;
constexpr std::uint8_t CommandStop = 3;
constexpr std::uint8_t CommandCalibrationChanged = 0xE1;
std::uint8_t StartCommand(int intervalIndex, bool wrapMode, bool delayedStart);
std::uint8_t StopAlarmCommand(std::uint8_t currentCommand);

// "C01234-1"; the short id is its first six characters.
std::string LoggerId(const LoggerHeader& header);
std::string ShortLoggerId(const LoggerHeader& header);

// The English name of an interval index 0-15 ("2 sec"); callers translate it.
const char* IntervalName(int index);

// The comment text: each line cut to CommentLineLength characters and ended by a carriage return.
std::string BuildCommentText(const std::string (&lines)[4]);

// Free memory in percent, as shown for a new-layout logger that does not wrap.
int FreeMemoryPercent(int memorySize, int writePointer);

#endif
