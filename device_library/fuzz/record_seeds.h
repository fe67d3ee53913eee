// Seeds of the record and drive targets: record images of every size the factory knows, and
// reader drives holding such records.
#ifndef KALV_FUZZ_RECORD_SEEDS_H
#define KALV_FUZZ_RECORD_SEEDS_H

#include <filesystem>

void WriteRecordSeeds(const std::filesystem::path& dir);
// Drives as the drive target reads its input: a byte choosing the calls, then files of a kind
// byte, a 16-bit length and the bytes.
void WriteDriveSeeds(const std::filesystem::path& dir);

#endif
