// The reader mounted as a removable drive: its state and settings are small device files in
// the drive's root, its records are files, one per mission.
#ifndef KALV_DRIVE_READER_H
#define KALV_DRIVE_READER_H

#include <optional>
#include <string>
#include <vector>

#include "dll_impl.h"
#include "download_grace_periods.h"

namespace ZKEL {

// The fixed six-digit line SetClock leaves in TIMEDATA for the reader's firmware, which sets
// its clock when it finds the file.
inline constexpr char TimedataToken[] = "000000";

class USBKalveroR : public DLLImpl<KalveroR> {
public:
    int GetRecordSize(int index) override;
    const char* GetName() override;
    bool Open(const char* location) override;
    bool GetStatus(int* status) override;
    bool GetSerialNumber(int* serial) override;
    bool EraseAndSetGracePeriods(int cold, int hot) override;
    bool GetRecordCount(int* count) override;
    bool GetGracePeriods(int* cold, int* hot) override;
    bool GetDryWetGracePeriods(int* dry, int* wet) override;
    bool SetClock() override;
    bool GetBatteryVoltage(float* volts) override;
    KalveroRRecord* GetRecord(int index) override;
    bool DownloadRecords(ProgressCallback progress, RecordCallback onRecord) override;
    bool SendCommand(const unsigned char* bytes, int length) override;
    bool Probe(const char* location) override;
    bool SetGracePeriods(int cold, int hot) override;

private:
    // The folder is a plain prefix: a file's path is the folder text followed by its name.
    std::string PathOf(const std::string& name) const { return *folder_ + name; }
    std::vector<std::string> RecordFiles() const;
    std::optional<std::vector<std::string>> ListRecordFiles() const;
    bool ReadZkel(long offset, unsigned char* bytes, std::size_t count) const;
    std::optional<GracePeriods> ReadGracePeriods() const;
    bool WriteDeviceFile(const char* name, const void* bytes, std::size_t count) const;

    std::optional<std::string> folder_;
    DownloadGracePeriods grace_;
};

}  // namespace ZKEL

#endif
