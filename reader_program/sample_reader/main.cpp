// Writes a simulated reader drive folder: kalveror_sample_reader FOLDER [RECORDS]
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "sample_reader.h"

namespace {

const char* const Usage =
    "usage: kalveror_sample_reader FOLDER [RECORDS]\n"
    "  Writes a simulated reader drive holding RECORDS sample records (default 12, at least 0)\n"
    "  into FOLDER, made when missing. A FOLDER beginning with '-' is given as ./-name.\n";

// A record count is a whole number of at least 0, written in full.
std::optional<int> RecordCount(std::string_view text)
{
    int count = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 0)
        return std::nullopt;
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // A folder is never made from an option misspelt, nor from an empty name (the drive's root
    // would be "/").
    const std::optional<int> count = argc == 3 ? RecordCount(argv[2]) : 12;
    if (argc < 2 || argc > 3 || argv[1][0] == '-' || argv[1][0] == '\0' || !count) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        BuildSampleReader(argv[1], *count);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalveror_sample_reader: %s\n", e.what());
        return 1;
    }
    std::printf("Reader drive with %d records in %s\n", *count, argv[1]);
    return 0;
}
