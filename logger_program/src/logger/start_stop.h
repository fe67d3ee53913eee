// Starting a logger with its comments, alarm block and time, checking that it logs, stopping it
// and stopping its alarm. Each works over the slot's link, chosen by linkType, with the same
// arguments and results on every link: 0, the cable handshake's or probe's positive code, or a
// negative code of the operation (a cable failure also leaves a translated text in the slot).
#ifndef ZKDLW_START_STOP_H
#define ZKDLW_START_STOP_H

#include <cstdint>
#include <ctime>
#include <string>

#include "logger_reads.h"
#include "port_slots.h"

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

// Refusals on both links, before anything is sent.
constexpr int StartErrorInterval = -29;     // the interval choice lies outside 0 to 12
// A set alarm whose value has no raw reading on this logger, or whose minutes do not fit the
// alarm block (AlarmField of BuildAlarmBlock); the slot's lastErrorText then names the alarm
// and the limit of this logger that it passes.
constexpr int StartErrorAlarm1Value = -30;
constexpr int StartErrorAlarm1Minutes = -31;
constexpr int StartErrorAlarm2Value = -32;
constexpr int StartErrorAlarm2Minutes = -33;

// The start dialog's intervals, "1 sec" to "6 hour"; the logger's interval index is choice + 1.
constexpr int IntervalChoiceCount = 13;

// Results of CheckLogging.
enum LoggingState { NotLogging = 0, Logging = 1, LoggingNotChecked = 2, NotPLogger = 3 };

// start: the wanted start (calendar seconds); it is delayed when it lies more than a second ahead.
// Lines longer than 40 characters are cut. The alarm block comes from the logger settings.
int StartLogger(PortSlot& slot, std::time_t start, const std::string (&lines)[4], bool wrapMode, int intervalChoice);
// result: a LoggingState. A 'P' logger logs when its count or delay moves within 1.5 s.
int CheckLogging(int& result, PortSlot& slot, bool skip);

// What each link does for a start and a stop; WriteStepsFor picks a link's table by linkType.
struct LinkWriteSteps {
    int (*startLogger)(PortSlot&, std::time_t, const std::string (&)[4], bool, int);
    int (*stopLogger)(PortSlot&);
    // The header the alarm stop works from, without the support test.
    int (*readStopAlarmHeader)(PortSlot&, HeaderBytes);
    int (*stopAlarm)(PortSlot&, std::uint8_t old);
};

// The steps of the slot's link, or null when its link type names none.
const LinkWriteSteps* WriteStepsFor(const PortSlot& slot);

#endif
