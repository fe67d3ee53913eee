// The seed writer of one fuzz target: <target>_seeds FOLDER.
#include <cstdio>
#include <filesystem>

#include "fuzz_target.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    WriteSeeds(argv[1]);
    return 0;
}
