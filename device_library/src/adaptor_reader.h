// The reader attached to the USB adaptor: its controller, its clock and its flash.
#ifndef KALV_ADAPTOR_READER_H
#define KALV_ADAPTOR_READER_H

#include <initializer_list>
#include <memory>
#include <optional>

#include "collector_bridge.h"
#include "dll_impl.h"
#include "download_grace_periods.h"

namespace ZKEL {

class KalveroRImp : public DLLImpl<KalveroR>, private I2CSlave {
public:
    // Takes the bridge: the controller slave owns it, the clock shares it.
    explicit KalveroRImp(USBCollectorBridge* bridge);
    ~KalveroRImp() override;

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

    // Records the flash holds between the first record and the reader's serial number.
    static constexpr int MaxRecords = 382;

    // The clock's zone code for the PC's zone: half hours behind UTC, or ahead with bit 5 set.
    static unsigned char TimeZoneCode(long long now);

private:
    bool WakeReader();
    void RearmPowerOff();
    bool ReadRegister(unsigned char reg, unsigned char* value);
    bool WriteCommand(std::initializer_list<unsigned char> bytes);
    bool ReadMemory(unsigned address, unsigned char* data, unsigned length,
                    CollectorBridge::ReadFlashCallback* progress = nullptr);
    std::optional<GracePeriods> ReadGracePeriods();
    bool ReadCountAndGracePeriods(int* count, GracePeriods* grace);

    PCF8593 clock_;
    CollectorBridge* memory_;                  // flash reads and the erase command
    USBAdaptor* openedAdaptor_ = nullptr;      // made by Open, owned
    std::unique_ptr<USBCollectorBridge> openedBridge_;
    DownloadGracePeriods grace_;
};

}  // namespace ZKEL

// Turns the flash read's byte counts into record counts for the caller's progress function.
class KalveroRDownloadCallback : public ZKEL::CollectorBridge::ReadFlashCallback {
public:
    explicit KalveroRDownloadCallback(ZKEL::ProgressCallback progress) : progress_(progress) {}
    void Progress(unsigned bytesDone) override;

private:
    ZKEL::ProgressCallback progress_;
};

#endif
