#include "adaptor_reader.h"

#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <vector>

#include "time_utils.h"

namespace ZKEL {
namespace {

constexpr unsigned char ControllerAddress = 0xB0;
constexpr unsigned char ClockAddress = 0xA2;

constexpr unsigned char ReaderCmdEndErase = 0x01;
constexpr unsigned char ReaderCmdReadRegister = 0x04;
constexpr unsigned char ReaderCmdMeasureBattery = 0x05;
constexpr unsigned char ReaderCmdSetGracePeriods = 0x06;
constexpr unsigned char ReaderCmdSetZoneYear = 0x07;
constexpr unsigned char ReaderCmdErase[] = {0x50, 0x00, 0x00, 0x00};

constexpr unsigned char RegisterStatus = 0;
constexpr unsigned char RegisterBatteryHigh = 30;
constexpr unsigned char RegisterBatteryLow = 158;

// Where the reader keeps things in its flash.
constexpr unsigned RecordCountAddress = 5;
constexpr unsigned GracePeriodsAddress = 10;
constexpr unsigned BaseYearAddress = 15;
constexpr unsigned FirstRecordAddress = 16;
constexpr unsigned SerialNumberAddress = 0x107EF6;
constexpr unsigned StoredRecordBytes = 2829;
constexpr unsigned RecordImageBytes = 2830;  // the stored bytes and the base year

constexpr int PauseMs = 200;
constexpr int WakeAttempts = 3;

int BigEndian16(const unsigned char* bytes)
{
    return bytes[0] << 8 | bytes[1];
}

// The hot period first, then the cold one, as the reader keeps them.
GracePeriods GracePeriodsAt(const unsigned char* bytes)
{
    return {.cold = BigEndian16(bytes + 2), .hot = BigEndian16(bytes)};
}

unsigned char High(int value)
{
    return static_cast<unsigned char>(value >> 8);
}

unsigned char Low(int value)
{
    return static_cast<unsigned char>(value);
}

}  // namespace

KalveroRImp::KalveroRImp(USBCollectorBridge* bridge)
    : I2CSlave(bridge, ControllerAddress, true), clock_(bridge, ClockAddress, false), memory_(bridge)
{
}

KalveroRImp::~KalveroRImp()
{
    openedBridge_.reset();
    if (openedAdaptor_)
        openedAdaptor_->Destroy();
}

int KalveroRImp::GetRecordSize(int)
{
    return RecordImageBytes;
}

const char* KalveroRImp::GetName()
{
    return "KalveroRImp";
}

bool KalveroRImp::Open(const char* location)
{
    // Flash reads and the erase go through the new port from now on; the controller commands
    // and the clock stay on the adaptor the reader was made with.
    USBAdaptor* previousAdaptor = openedAdaptor_;
    openedAdaptor_ = ZKELCreateUSBAdaptor(location);
    openedBridge_ = std::make_unique<USBCollectorBridge>(openedAdaptor_);
    memory_ = openedBridge_.get();
    if (previousAdaptor)
        previousAdaptor->Destroy();
    int status;
    return GetStatus(&status);
}

bool KalveroRImp::ReadRegister(unsigned char reg, unsigned char* value)
{
    return WriteCommand({ReaderCmdReadRegister, reg}) && Read(value, 1);
}

bool KalveroRImp::WriteCommand(std::initializer_list<unsigned char> bytes)
{
    return Write(bytes.begin(), static_cast<int>(bytes.size()));
}

bool KalveroRImp::ReadMemory(unsigned address, unsigned char* data, unsigned length,
                             CollectorBridge::ReadFlashCallback* progress)
{
    return memory_->ReadFlash(ControllerAddress, data, length, address, progress);
}

bool KalveroRImp::GetStatus(int* status)
{
    unsigned char value;
    if (!ReadRegister(RegisterStatus, &value))
        return false;
    *status = value;
    return true;
}

bool KalveroRImp::GetSerialNumber(int* serial)
{
    unsigned char bytes[2];
    if (!ReadMemory(SerialNumberAddress, bytes, 2))
        return false;
    *serial = BigEndian16(bytes);
    return true;
}

bool KalveroRImp::GetRecordCount(int* count)
{
    unsigned char bytes[2];
    if (!ReadMemory(RecordCountAddress, bytes, 2))
        return false;
    *count = BigEndian16(bytes);
    return true;
}

bool KalveroRImp::GetGracePeriods(int* cold, int* hot)
{
    return grace_.Get(cold, hot, [this] { return ReadGracePeriods(); });
}

std::optional<GracePeriods> KalveroRImp::ReadGracePeriods()
{
    unsigned char bytes[4];
    if (!ReadMemory(GracePeriodsAddress, bytes, 4))
        return std::nullopt;
    return GracePeriodsAt(bytes);
}

// The count and the grace periods lie a few bytes apart: one flash read takes both, so the
// periods a download's records are judged against cost it nothing on the wire.
bool KalveroRImp::ReadCountAndGracePeriods(int* count, GracePeriods* grace)
{
    unsigned char bytes[GracePeriodsAddress + 4 - RecordCountAddress];
    if (!ReadMemory(RecordCountAddress, bytes, sizeof bytes))
        return false;
    *count = BigEndian16(bytes);
    *grace = GracePeriodsAt(bytes + (GracePeriodsAddress - RecordCountAddress));
    return true;
}

bool KalveroRImp::GetDryWetGracePeriods(int*, int*)
{
    return false;
}

bool KalveroRImp::SetGracePeriods(int cold, int hot)
{
    return WriteCommand({ReaderCmdSetGracePeriods, High(hot), Low(hot), High(cold), Low(cold)});
}

unsigned char KalveroRImp::TimeZoneCode(long long now)
{
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_isdst = 0;
    const std::time_t standard = std::mktime(&local);
    // UTC's wall time read as local standard time, so that daylight saving in force counts.
    std::tm utc{};
    gmtime_r(&t, &utc);
    utc.tm_isdst = 0;
    const std::time_t utcAsLocal = std::mktime(&utc);
    const long long halfHours = static_cast<long long>(utcAsLocal - standard) / 1800;
    return halfHours >= 0 ? static_cast<unsigned char>(halfHours) : static_cast<unsigned char>(-halfHours | 0x20);
}

bool KalveroRImp::SetClock()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const bool zoneSet = WriteCommand({ReaderCmdSetZoneYear, TimeZoneCode(now), Low(local.tm_year + 1900 - 2000)});
    SleepMs(PauseMs);

    const unsigned char time[8] = {
        0x00,
        0x80,  // stop counting while the time is set
        0x00,
        Int2Bcd(static_cast<unsigned char>(local.tm_sec)),
        Int2Bcd(static_cast<unsigned char>(local.tm_min)),
        Int2Bcd(static_cast<unsigned char>(local.tm_hour)),
        static_cast<unsigned char>(((local.tm_year + 1900) % 4) * 64 + Int2Bcd(static_cast<unsigned char>(local.tm_mday))),
        static_cast<unsigned char>(local.tm_wday * 32 + Int2Bcd(static_cast<unsigned char>(local.tm_mon + 1))),
    };
    // The time block leaves the clock stopped; start it again, or it would keep the time it was
    // given for good.
    const unsigned char start[2] = {0x00, 0x00};
    const bool clockSet = clock_.Write(time, sizeof time) && clock_.Write(start, sizeof start);
    SleepMs(PauseMs);
    return zoneSet && clockSet;
}

bool KalveroRImp::WakeReader()
{
    const unsigned char noAlarm[2] = {0x08, 0x00};
    for (int attempt = 0; attempt < WakeAttempts; ++attempt) {
        if (clock_.Write(noAlarm, 2))
            return true;
    }
    return false;
}

void KalveroRImp::RearmPowerOff()
{
    const unsigned char timerValue[2] = {0x0F, 0x90};  // 90 seconds, BCD
    const unsigned char timerOn[2] = {0x08, 0x0A};
    if (clock_.Write(timerValue, 2))
        clock_.Write(timerOn, 2);
}

bool KalveroRImp::EraseAndSetGracePeriods(int cold, int hot)
{
    // Every path takes the same pauses, so the reader sees the same rhythm whatever failed.
    bool ok = WakeReader();
    // An erase whose answer went missing may still have reached the reader: the rest of the
    // sequence, the closing command above all, goes on, and the failure is reported at the end.
    const bool erased = ok && memory_->SendCommand(ControllerAddress, ReaderCmdErase, sizeof ReaderCmdErase);
    SleepMs(PauseMs);
    ok = ok && SetClock();
    SleepMs(PauseMs);
    ok = ok && SetGracePeriods(cold, hot);
    SleepMs(PauseMs);
    ok = ok && WriteCommand({ReaderCmdEndErase});
    SleepMs(PauseMs);
    RearmPowerOff();
    SleepMs(PauseMs);
    return ok && erased;
}

bool KalveroRImp::GetBatteryVoltage(float* volts)
{
    unsigned char high, low;
    if (!WriteCommand({ReaderCmdMeasureBattery}) || !ReadRegister(RegisterBatteryHigh, &high) ||
        !ReadRegister(RegisterBatteryLow, &low))
        return false;
    const int v = high * 256 + low;
    *volts = v == 0 ? 0.0f : static_cast<float>(2.5 / v * 1024);
    return true;
}

KalveroRRecord* KalveroRImp::GetRecord(int index)
{
    if (index < 0 || index >= MaxRecords)
        return nullptr;
    if (!WakeReader())
        return nullptr;
    unsigned char image[RecordImageBytes];
    const bool read = ReadMemory(FirstRecordAddress + StoredRecordBytes * index, image, StoredRecordBytes) &&
                      ReadMemory(BaseYearAddress, image + StoredRecordBytes, 1);
    RearmPowerOff();
    return read ? ZKELCreateKalveroRRecord(image, RecordImageBytes) : nullptr;
}

bool KalveroRImp::DownloadRecords(ProgressCallback progress, RecordCallback onRecord)
{
    int count;
    GracePeriods grace;
    // A count beyond what the flash holds is not a reader's answer: read nothing.
    if (!WakeReader() || !ReadCountAndGracePeriods(&count, &grace) || count > MaxRecords) {
        RearmPowerOff();
        return false;
    }
    const DownloadGracePeriods::During held(grace_, grace);
    std::vector<unsigned char> data(count * StoredRecordBytes + 1);
    KalveroRDownloadCallback callback(progress);
    const bool read = ReadMemory(BaseYearAddress, data.data(), static_cast<unsigned>(data.size()),
                                 progress ? &callback : nullptr);
    if (read && onRecord) {
        unsigned char image[RecordImageBytes];
        for (int j = 0; j < count; ++j) {
            std::copy_n(data.begin() + 1 + StoredRecordBytes * j, StoredRecordBytes, image);
            image[StoredRecordBytes] = data[0];
            onRecord(ZKELCreateKalveroRRecord(image, RecordImageBytes));
        }
    }
    RearmPowerOff();
    return read;
}

bool KalveroRImp::SendCommand(const unsigned char* bytes, int length)
{
    if (length < 1 || length > 255 || !WakeReader())
        return false;
    const bool written = Write(bytes, length);
    SleepMs(PauseMs);
    RearmPowerOff();
    return written;
}

bool KalveroRImp::Probe(const char* location)
{
    USBAdaptor* adaptor = ZKELCreateUSBAdaptor(location);
    char revision;
    const bool answered = adaptor->GetRevision(&revision);
    adaptor->Destroy();
    int status;
    return answered && GetStatus(&status);
}

}  // namespace ZKEL

void KalveroRDownloadCallback::Progress(unsigned bytesDone)
{
    progress_(static_cast<int>(bytesDone / 2829));
}
