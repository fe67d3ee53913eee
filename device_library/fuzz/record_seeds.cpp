// Writes the fuzz target's seed corpus: record images of every size the factory knows.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/ds1921_image.h"

namespace {

void Write(const std::filesystem::path& dir, const std::string& name, const std::vector<unsigned char>& bytes)
{
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];

    devices::DS1921Fields plain;
    plain.samples = {0x50, 0x7E, 0x90, 0x40};
    plain.lowThreshold = 0x48;
    plain.highThreshold = 0x80;
    plain.comment = "Fridge 3\nsecond line\n";
    Write(dir, "ds1921_plain", devices::BuildDS1921ReaderImage(plain));
    Write(dir, "ds1921_short", devices::BuildDS1921ReaderImage(plain, 2829));

    devices::DS1921Fields rolled = plain;
    rolled.serial = 0x4F2000000042;
    rolled.rollover = true;
    rolled.samples.assign(3000, 0x30);
    rolled.missionStamped = false;
    rolled.clock12Hour = true;
    rolled.clock = {2012, 12, 31, 23, 59, 40};
    rolled.comment = std::string(100, 'c') + "\n" + std::string(200, 'd') + "\n";
    Write(dir, "ds1921_rolled", devices::BuildDS1921ReaderImage(rolled));

    // The record file kinds, blank but for the byte that names the DS1922 or DS1923 kind.
    Write(dir, "file_2844", std::vector<unsigned char>(2844, 0));
    for (unsigned char configuration : {0x20, 0x40, 0x60, 0x80}) {
        std::vector<unsigned char> image(8860, 0);
        image[46] = configuration;
        Write(dir, "file_8860_" + std::to_string(configuration), image);
    }
    return 0;
}
