// What every fuzz target gives besides LLVMFuzzerTestOneInput: the writer of its seed corpus,
// built from the simulated devices, so that the fuzzer starts from inputs that go deep.
#ifndef KALV_FUZZ_TARGET_H
#define KALV_FUZZ_TARGET_H

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Writes the target's seeds into dir, which exists.
void WriteSeeds(const std::filesystem::path& dir);

inline void WriteSeed(const std::filesystem::path& dir, const std::string& name, const std::vector<unsigned char>& bytes)
{
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

#endif
