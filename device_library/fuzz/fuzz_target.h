// What every fuzz target gives besides LLVMFuzzerTestOneInput: the writer of its seed corpus,
// built from the simulated devices, so that the fuzzer starts from inputs that go deep.
#ifndef KALV_FUZZ_TARGET_H
#define KALV_FUZZ_TARGET_H

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// Writes the target's seeds into dir, which exists.
void WriteSeeds(const std::filesystem::path& dir);

inline void WriteSeed(const std::filesystem::path& dir, const std::string& name, const std::vector<unsigned char>& bytes)
{
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A folder of this process's own for the files a target writes and reads, in memory (tmpfs)
// where the machine has it, so that the file system costs the fuzzer little.
inline std::filesystem::path ScratchFolder(const std::string& target)
{
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    return base / (target + "_" + std::to_string(getpid()));
}

#endif
