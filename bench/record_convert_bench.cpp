// Decoding DS1921 reader records and writing them as .dta files: records per second, and the
// time of one record against writing the same file's bytes with one plain buffered write.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devices/ds1921_image.h"
#include "libkalv.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the step until about a second has passed; answers seconds per step.
template <class Step>
double SecondsPerStep(Step step)
{
    int steps = 0;
    const Clock::time_point start = Clock::now();
    Clock::duration spent{};
    // The clock is read once per 50 steps, which keeps its cost out of the result. At least one
    // batch runs, so the division below never meets zero steps.
    while (spent < std::chrono::seconds(1)) {
        for (int i = 0; i < 50; ++i)
            step();
        steps += 50;
        // Includes the whole last batch, even past the second, to match the steps counted.
        spent = Clock::now() - start;
    }
    return std::chrono::duration<double>(spent).count() / steps;
}

}  // namespace

int main()
{
    devices::DS1921Fields fields;
    fields.serial = 0x21000000AB12;
    fields.rollover = true;
    // 3000 samples exceed the 2048 a DS1921 log holds, hence the rollover flag above. Values cycle
    // from 60 to 99.
    for (int k = 0; k < 3000; ++k)
        fields.samples.push_back(static_cast<unsigned char>(60 + k % 40));
    fields.comment = "Fridge 3\nStore room\nChecked daily\n";
    const std::vector<unsigned char> image = devices::BuildDS1921ReaderImage(fields);

    // The process id keeps simultaneous runs out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("record_convert_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "record.dta").string();
    ZKEL::Converter* converter = ZKELCreateConverter("dta");

    bool ok = true;
    const double convert = SecondsPerStep([&] {
        ZKEL::KalveroRRecord* record = ZKELCreateKalveroRRecord(image.data(), 2830.0f);
        // Convert stands before ok so that it still runs after an earlier failure, while ok stays
        // false once any step has failed.
        ok = converter->Convert(record, path.c_str()) && ok;
        record->Destroy();
    });

    // The file left by the last conversion supplies the bytes for the plain write, so both timings
    // cover the same content.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string plainPath = (dir / "plain.dta").string();
    const double plain = SecondsPerStep([&] {
        std::FILE* file = std::fopen(plainPath.c_str(), "wb");
        ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && ok;
        // Closing flushes the buffer, so a write error may only show here; it belongs in the timed
        // step.
        ok = file && std::fclose(file) == 0 && ok;
    });

    converter->Destroy();
    // Removed before the check, so a failed run leaves no files either.
    std::filesystem::remove_all(dir);
    if (!ok) {
        std::fprintf(stderr, "a conversion or write failed\n");
        return 1;
    }
    // Seconds per step become microseconds and a rate: 0.0002 s prints as 200.0 us and 5000
    // records/s.
    std::printf("DS1921 record (2048 samples, %zu-byte .dta): decode + convert %.1f us, %.0f records/s\n",
                bytes.size(), convert * 1e6, 1.0 / convert);
    std::printf("plain buffered write of the same bytes: %.1f us; convert takes %.2f times as long\n",
                plain * 1e6, convert / plain);
    return 0;
}
