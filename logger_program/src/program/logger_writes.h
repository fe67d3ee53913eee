// The operations that change a logger: start it with its comments, alarm block and time, check
// that it logs, stop it, stop its alarm, and write its main and protected memory. Each works
// over the slot's link, chosen by linkType, with the same arguments and results on every link:
// 0, the cable handshake's or probe's positive code, or a negative code of the operation (a
// cable failure also leaves a translated text in the slot).
#ifndef ZKDLW_LOGGER_WRITES_H
#define ZKDLW_LOGGER_WRITES_H

#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "port_slots.h"

constexpr int UserDeclined = -2000;  // the user answered No to the confirmation

// Serial cable codes.
constexpr int StartErrorTimeStamps = -20;
constexpr int StartErrorCommentDevice = -21;
constexpr int StartErrorCommentAddress = -22;
constexpr int StartErrorCommentData = -23;
constexpr int StartErrorAlarmBlock = -24;
constexpr int StartErrorSetup = -27;         // the set-up command was not acknowledged
constexpr int StartErrorStartCommand = -28;  // the start command and its fields were not acknowledged
constexpr int StopErrorCommand = -13;        // the stop command was not acknowledged
constexpr int StopErrorTime = -14;           // the stop time was not acknowledged
constexpr int StopAlarmErrorFirst = -25;
constexpr int StopAlarmErrorSecond = -26;
constexpr int WriteErrorDevice = -51;
constexpr int WriteErrorAddress = -52;
constexpr int WriteErrorData = -53;
constexpr int WriteErrorControl = -54;
constexpr int ProtectedErrorDevice = -61;
constexpr int ProtectedErrorAddress = -62;
constexpr int ProtectedErrorData = -63;

// Refusals on both links, before anything is sent.
constexpr int StartErrorInterval = -29;     // the interval choice lies outside 0 to 12
// A set alarm whose value has no raw reading on this logger, or whose minutes do not fit the
// alarm block (AlarmField of BuildAlarmBlock).
constexpr int StartErrorAlarm1Value = -30;
constexpr int StartErrorAlarm1Minutes = -31;
constexpr int StartErrorAlarm2Value = -32;
constexpr int StartErrorAlarm2Minutes = -33;
constexpr int WriteErrorRange = -292;       // the bytes do not fit the memory, the header page or a protected write

// The start dialog's intervals, "1 sec" to "6 hour"; the logger's interval index is choice + 1.
constexpr int IntervalChoiceCount = 13;

// Results of CheckLogging.
enum LoggingState { NotLogging = 0, Logging = 1, LoggingNotChecked = 2, NotPLogger = 3 };

// start: the wanted start (calendar seconds); it is delayed when it lies more than a second ahead.
// Lines longer than 40 characters are cut. The alarm block comes from the logger settings.
int StartLogger(PortSlot& slot, std::time_t start, const std::string (&lines)[4], bool wrapMode, int intervalChoice);
// result: a LoggingState. A 'P' logger logs when its count or delay moves within 1.5 s.
int CheckLogging(int& result, PortSlot& slot, bool skip);
// Both ask first, with the main window as owner, and show the wait box while they work.
int StopLogger(PortSlot& slot);
int StopAlarm(PortSlot& slot);
// For the calibration edition: header bytes below 256, then the control byte into the mailbox
// unless control is negative. written: the bytes acknowledged.
int WriteMemoryControl(PortSlot& slot, int address, int& written, std::span<const std::uint8_t> data, int control);
// For the service edition: anywhere in the memory.
int WriteMemory(PortSlot& slot, int address, int& written, std::span<const std::uint8_t> data);
// The protected memory at device 0xA2, at most 81 bytes.
int WriteProtected(PortSlot& slot, std::uint8_t address, std::span<const std::uint8_t> data);

// True when the low byte of value lies in low..high.
bool ByteInRange(int value, int low, int high);

#endif
