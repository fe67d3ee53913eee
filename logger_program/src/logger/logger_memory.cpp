/*
 * Packs start settings into mailbox command bytes and turns header fields, interval indexes,
 * comment lines and the write pointer into text or numbers. The functions share no state and need
 * no call order.
 */
#include "logger_memory.h"

#include <cstdio>

namespace {

const char* const intervalNames[16] = {"0 sec",  "1 sec",  "2 sec",  "5 sec",  "10 sec",  "30 sec",
                                       "1 min",  "2 min",  "5 min",  "10 min", "30 min",  "1 hour",
                                       "2 hours", "6 hours", "12 hours", "1 day"};

}  // namespace

std::uint8_t StartCommand(int intervalIndex, bool wrapMode, bool delayedStart)
{
    // The index fills the high four bits, so it must stay within 0-15: index 3 with wrap and no
    // delay gives 48 + 8 = 0x38.
    return static_cast<std::uint8_t>(intervalIndex * 16 + (wrapMode ? 8 : 0) + (delayedStart ? 4 : 0));
}

std::uint8_t StopAlarmCommand(std::uint8_t currentCommand)
{
    // Keeps the low four bits, so 0x38 becomes 0xE8.
    return static_cast<std::uint8_t>((currentCommand & 0x0F) | 0xE0);
}

std::string LoggerId(const LoggerHeader& header)
{
    char text[32];
    std::snprintf(text, sizeof text, "%c%05u-%u", header.TypeLetter, static_cast<unsigned>(header.SerialNumber),
                  static_cast<unsigned>(header.SensorNumber));
    return text;
}

std::string ShortLoggerId(const LoggerHeader& header)
{
    return LoggerId(header).substr(0, 6);
}

const char* IntervalName(int index)
{
    return index >= 0 && index < 16 ? intervalNames[index] : "";
}

std::string BuildCommentText(const std::string (&lines)[4])
{
    std::string text;
    for (const std::string& line : lines) {
        text += line.substr(0, CommentLineLength);
        text += '\r';
    }
    return text;
}

int FreeMemoryPercent(int memorySize, int writePointer)
{
    // Whole percent: a pointer of 8192 in 32768 bytes gives 75.
    return memorySize > 0 ? (memorySize - writePointer) * 100 / memorySize : 0;
}
