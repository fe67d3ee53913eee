// Writes a simulated reader drive folder: kalveror_sample_reader FOLDER [RECORDS]
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>
#include <string_view>

#include "sample_reader.h"

namespace {

void SayUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: kalveror_sample_reader FOLDER [RECORDS]\n"
                 "  Writes a simulated reader drive holding RECORDS sample records (default 12, 0 to %d),\n"
                 "  all read before now, into FOLDER, made when missing. A FOLDER beginning with '-' is\n"
                 "  given as ./-name.\n",
                 MaxSampleRecords);
}

// A record count is a whole number from 0 to the most a drive holds, written in full.
std::optional<int> RecordCount(std::string_view text)
{
    int count = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 0 || count > MaxSampleRecords)
        return std::nullopt;
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        SayUsage(stdout);
        return 0;
    }
    // A folder is never made from an option misspelt, nor from an empty name (the drive's root
    // would be "/").
    const std::optional<int> count = argc == 3 ? RecordCount(argv[2]) : 12;
    if (argc < 2 || argc > 3 || argv[1][0] == '-' || argv[1][0] == '\0' || !count) {
        SayUsage(stderr);
        return 2;
    }
    try {
        BuildSampleReader(argv[1], *count, std::time(nullptr));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalveror_sample_reader: %s\n", e.what());
        return 1;
    }
    std::printf("Reader drive with %d records in %s\n", *count, argv[1]);
    return 0;
}
