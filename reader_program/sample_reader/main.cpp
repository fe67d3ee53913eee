// Writes a simulated reader drive folder: kalveror_sample_reader FOLDER [RECORDS]
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "sample_reader.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FOLDER [RECORDS]\n", argv[0]);
        return 2;
    }
    const int count = argc == 3 ? std::atoi(argv[2]) : 12;
    try {
        BuildSampleReader(argv[1], count);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    std::printf("Reader drive with %d records in %s\n", count, argv[1]);
    return 0;
}
