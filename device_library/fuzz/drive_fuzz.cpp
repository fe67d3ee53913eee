// Builds a reader drive folder from the input's files and works through it with the drive
// reader: every query, the download of every record the drive holds, then an erase. Any crash
// or sanitizer report is a finding.
//
// Input: one byte choosing the calls, then a sequence of files, each a kind byte, a 16-bit
// little-endian length and the bytes. Kind 0 is ZKEL, 1 GRACE, 2 a record file as given, 3 a
// record file stretched or cut to the size of the record kind named by its first byte, so that
// whole records are common. Every call that takes a record's index lists the folder again, so
// the first byte names the one index asked singly (bits 0-6, modulo the count and two, from -1
// to the count), and whether the download hands its records to receivers (bit 7 clear) or ends
// them itself.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/reader_drive.h"
#include "fuzz_target.h"
#include "libkalv.h"
#include "platform/clock/clock.h"
#include "record_seeds.h"

namespace {

const char* const kRecordNames[] = {"a.QVD", "b.qvd", "C.QvD", "d.QVD", "e.QVD", "f.qvd", "g.QVD", "h.QVD"};
constexpr std::size_t kRecordSizes[] = {2829, 2830, 2844, 8860};

devices::ReaderDriveFields DriveFrom(const uint8_t* data, size_t size)
{
    devices::ReaderDriveFields drive;
    drive.zkel.reset();
    std::size_t at = 0;
    while (at + 3 <= size && drive.recordFiles.size() < std::size(kRecordNames)) {
        const int kind = data[at] % 4;
        const std::size_t length = std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        devices::Bytes bytes(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        if (kind == 0) {
            drive.zkel = bytes;
        } else if (kind == 1) {
            drive.grace = bytes;
        } else {
            if (kind == 3)
                bytes.resize(kRecordSizes[bytes.empty() ? 0 : bytes[0] % std::size(kRecordSizes)]);
            drive.recordFiles.emplace_back(kRecordNames[drive.recordFiles.size()], std::move(bytes));
        }
    }
    return drive;
}

constexpr std::uint8_t kNoReceivers = 0x80;

volatile float sink;  // keeps the answers from being optimised away

void OnProgress(int count)
{
    sink = static_cast<float>(count);
}

// Each record is asked what the record list shows, then ended by its receiver. Its samples and
// its alarm evaluation (a walk over every sample) are the record target's business; here they
// would only slow down the drive's own files.
void OnRecord(ZKEL::KalveroRRecord* record)
{
    float value = 0;
    int t[6];
    const int n = static_cast<int>(record->GetSampleCount());
    float f = record->GetTemperature(0) + record->GetTemperature(n - 1) + record->GetHumidity(n - 1) +
              record->GetHighTemperatureAlarm(&value) + value + record->GetCommentLine(3)[0];
    record->GetSampleTime(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], static_cast<unsigned>(n));
    record->GetReadingTime(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    sink = f;
    record->Destroy();
}

// The drive's folder, made once in memory (tmpfs) where the machine has it: each input only
// replaces the files the last one left.
class DriveFolder {
public:
    DriveFolder() : root_(ScratchFolder("drive_fuzz").string() + "/")
    {
        std::filesystem::create_directories(root_);
    }
    ~DriveFolder() { std::filesystem::remove_all(root_); }
    const std::string& Emptied() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            std::filesystem::remove(entry.path());
        return root_;
    }

private:
    std::string root_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const DriveFolder folder;
    static platform::VirtualClock clock;  // the erase pauses; the fuzzer need not wait
    static platform::ScopedClock installed(clock);

    const std::string& root = folder.Emptied();
    const std::uint8_t choice = data[0];
    devices::BuildReaderDrive(root, DriveFrom(data + 1, size - 1));

    ZKEL::KalveroR* drive = ZKELCreateKalveroR(nullptr);
    int a = 0, b = 0;
    float volts = 0;
    float f = drive->Probe(root.c_str());
    f += drive->GetStatus(&a) + drive->GetSerialNumber(&b) + static_cast<float>(a + b);
    f += drive->GetGracePeriods(&a, &b) + drive->GetDryWetGracePeriods(&a, &b) + static_cast<float>(a + b);
    f += drive->GetBatteryVoltage(&volts) + volts;
    int count = 0;
    f += drive->GetRecordCount(&count);
    const int index = (choice & ~kNoReceivers) % (count + 2) - 1;
    f += static_cast<float>(drive->GetRecordSize(index));
    if (ZKEL::KalveroRRecord* record = drive->GetRecord(index))
        OnRecord(record);
    f += choice & kNoReceivers ? drive->DownloadRecords(nullptr, nullptr) : drive->DownloadRecords(OnProgress, OnRecord);
    f += drive->EraseAndSetGracePeriods(a, b);
    sink = f;
    delete drive;
    return 0;
}

void WriteSeeds(const std::filesystem::path& dir)
{
    WriteDriveSeeds(dir);
}
