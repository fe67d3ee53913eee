// printf-style formatting with bounds, and the check that a translated format asks for the
// same arguments as the text it replaces.
#ifndef ZKDLW_TEXT_FORMAT_H
#define ZKDLW_TEXT_FORMAT_H

#include <string>
#include <string_view>

// Formats into a string of whatever length the result needs.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One letter per argument the format consumes, in order, by the argument's type (so "%d" and
// "%x" agree, "%d" and "%ld" do not); a '!' stands for a conversion that is malformed or that
// no translation may bring in ("%n", positional arguments, a width or precision of more than
// three digits).
std::string ConversionSignature(std::string_view format);

#endif
