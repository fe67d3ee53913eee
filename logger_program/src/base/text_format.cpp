/*
 * Formats printf-style text into a string of the measured size, and reduces a format to a
 * signature of the arguments it consumes. ConversionSignature scans the format once, and
 * ArgumentClass turns each conversion letter and its length modifier into one letter.
 */
#include "text_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring uses up a va_list, so it works on a copy and args stays fresh for the writing
    // pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    // A negative length, an encoding error, gives an empty text just as an empty result does.
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

namespace {

constexpr std::size_t MaxFieldDigits = 3;

bool OneOf(const char* set, char c)
{
    // strchr also finds the set's terminator, so a null character would otherwise match every set.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// The argument class a conversion letter takes with a given length modifier.
char ArgumentClass(char conversion, std::string_view length)
{
    const bool integer = OneOf("diouxXc", conversion);
    const bool floating = OneOf("fFeEgGaA", conversion);
    if (integer) {
        // Variadic char and short arguments are promoted to int, so these modifiers share one
        // class.
        if (length.empty() || length == "h" || length == "hh")
            return 'i';
        if (length == "l")
            return conversion == 'c' ? 'w' : 'l';
        if (conversion == 'c')
            return '!';
        if (length == "ll" || length == "q")
            return 'L';
        if (length == "z")
            return 'z';
        if (length == "j")
            return 'j';
        if (length == "t")
            return 't';
        return '!';
    }
    if (floating)
        return length.empty() || length == "l" ? 'd' : length == "L" ? 'D' : '!';
    if (conversion == 's')
        return length.empty() ? 's' : length == "l" ? 'S' : '!';
    if (conversion == 'p')
        return length.empty() ? 'p' : '!';
    return '!';  // %n and anything unknown
}

}  // namespace

std::string ConversionSignature(std::string_view format)
{
    std::string signature;
    std::size_t i = 0;
    const auto more = [&] { return i < format.size(); };
    const auto isDigit = [&] { return more() && format[i] >= '0' && format[i] <= '9'; };
    // A width or precision of more than three digits would make a text of up to gigabytes.
    const auto skipNumber = [&] {
        const std::size_t start = i;
        while (isDigit())
            ++i;
        // The scan goes on after the mark: "%1000d" gives "!i", while "%999d" gives "i".
        if (i - start > MaxFieldDigits)
            signature += '!';
    };
    while (i < format.size()) {
        if (format[i++] != '%')
            continue;
        if (more() && format[i] == '%') {
            ++i;
            continue;
        }
        while (more() && OneOf("-+ #0'", format[i]))
            ++i;
        if (more() && format[i] == '*') {
            // A star takes an int of its own before the value, so "%*.*f" gives "iid".
            signature += 'i';
            ++i;
        }
        skipNumber();
        if (more() && format[i] == '$') {
            // In "%1$s" skipNumber has passed the 1; the "s" left over is then read as plain text.
            signature += '!';
            ++i;
            continue;
        }
        if (more() && format[i] == '.') {
            ++i;
            if (more() && format[i] == '*') {
                signature += 'i';
                ++i;
            }
            skipNumber();
        }
        const std::size_t lengthStart = i;
        // The whole run is taken, so a combination such as "lll" reaches ArgumentClass and gives
        // '!'.
        while (more() && OneOf("hlLqjzt", format[i]))
            ++i;
        const std::string_view length = format.substr(lengthStart, i - lengthStart);
        // A format that ends inside a conversion, such as "%5", gives '!' too.
        signature += more() ? ArgumentClass(format[i++], length) : '!';
    }
    return signature;
}
