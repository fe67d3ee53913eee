#include "drive_reader.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

#include "time_utils.h"

namespace ZKEL {

namespace {

const char DeviceFile[] = "ZKEL";
const char GraceFile[] = "GRACE";
const char TimedataFile[] = "TIMEDATA";

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const std::string& path, const char* mode)
{
    return File(std::fopen(path.c_str(), mode));
}

long SizeOf(std::FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(f);
    return std::fseek(f, 0, SEEK_SET) == 0 ? size : -1;
}

// Record files hold one record image; a file of any other size is not read at all.
bool IsRecordSize(long size)
{
    return size == 2829 || size == 2830 || size == 2844 || size == 8860;
}

bool MatchesRecordPattern(const std::string& name, const std::string& prefix)
{
    const std::size_t extension = 4;  // ".QVD", any case, as on the reader's FAT drive
    return name.size() >= prefix.size() + extension && name.compare(0, prefix.size(), prefix) == 0 &&
           strcasecmp(name.c_str() + name.size() - extension, ".qvd") == 0;
}

// Reads the record in an open record file; null when the file names no record. False when
// a record file could not be read to its end: the drive failed under it.
bool ReadRecord(std::FILE* f, KalveroRRecord** record)
{
    *record = nullptr;
    const long size = SizeOf(f);
    if (!IsRecordSize(size))
        return true;
    std::vector<unsigned char> contents(static_cast<std::size_t>(size));
    if (std::fread(contents.data(), 1, contents.size(), f) != contents.size())
        return false;
    *record = ZKELCreateKalveroRRecord(contents.data(), static_cast<float>(size));
    return true;
}

// A record file listed a moment ago that cannot be opened now: the reader is gone when the
// file (or its folder) no longer exists or the drive reports an I/O error. A file that is
// there but may not be opened for update is the reader's to keep, and is passed over.
bool ReaderLost(const std::string& path, int openError)
{
    struct stat entry;
    return openError == EIO || ::lstat(path.c_str(), &entry) != 0;
}

}  // namespace

const char* USBKalveroR::GetName()
{
    return "USBKalveroR";
}

bool USBKalveroR::Open(const char* location)
{
    if (!location) {
        folder_.reset();
        return false;
    }
    folder_ = location;
    return true;
}

bool USBKalveroR::Probe(const char* location)
{
    return Open(location) && OpenFile(PathOf(DeviceFile), "rb") != nullptr;
}

std::vector<std::string> USBKalveroR::RecordFiles() const
{
    return ListRecordFiles().value_or(std::vector<std::string>());
}

// Paths of the record files, in the order the directory lists them; none when the folder
// cannot be listed (to its end). The pattern is the folder text followed by "*.QVD", so a
// folder text without a final separator names a prefix of file names within its parent
// directory.
std::optional<std::vector<std::string>> USBKalveroR::ListRecordFiles() const
{
    if (!folder_)
        return std::nullopt;
    std::vector<std::string> paths;
    const std::size_t slash = folder_->rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : folder_->substr(0, slash + 1);
    const std::string prefix = folder_->substr(directory.size());

    std::error_code error;
    std::filesystem::directory_iterator entry(directory.empty() ? "." : directory, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code kindError;
        if (MatchesRecordPattern(name, prefix) && !entry->is_directory(kindError))
            paths.push_back(directory + name);
    }
    if (error)
        return std::nullopt;
    return paths;
}

bool USBKalveroR::GetRecordCount(int* count)
{
    if (!folder_)
        return false;
    *count = static_cast<int>(RecordFiles().size());
    return true;
}

int USBKalveroR::GetRecordSize(int index)
{
    const std::vector<std::string> files = RecordFiles();
    if (index < 0 || static_cast<std::size_t>(index) >= files.size())
        return 0;
    const File f = OpenFile(files[static_cast<std::size_t>(index)], "a+");
    if (!f)
        return 0;
    const long size = SizeOf(f.get());
    return size > 0 && size <= std::numeric_limits<int>::max() ? static_cast<int>(size) : 0;
}

KalveroRRecord* USBKalveroR::GetRecord(int index)
{
    const std::vector<std::string> files = RecordFiles();
    if (index < 0 || static_cast<std::size_t>(index) >= files.size())
        return nullptr;
    const File f = OpenFile(files[static_cast<std::size_t>(index)], "rb+");
    KalveroRRecord* record = nullptr;
    return f && ReadRecord(f.get(), &record) ? record : nullptr;
}

// Files that name no record, or that the reader keeps from being opened for update, are passed
// over; a reader that goes away in the middle (unplugged, or its drive failing) fails the
// download, so that nobody takes the records that did arrive for all of them.
bool USBKalveroR::DownloadRecords(ProgressCallback progress, RecordCallback onRecord)
{
    const std::optional<std::vector<std::string>> files = ListRecordFiles();
    if (!files)
        return false;
    const DownloadGracePeriods::During held(grace_, ReadGracePeriods());
    int opened = 0;
    for (const std::string& path : *files) {
        const File f = OpenFile(path, "rb+");
        if (!f) {
            if (ReaderLost(path, errno))
                return false;
            continue;
        }
        KalveroRRecord* record = nullptr;
        if (!ReadRecord(f.get(), &record))
            return false;
        if (record && onRecord)
            onRecord(record);
        else if (record)
            record->Destroy();
        if (progress)
            progress(++opened);
    }
    return true;
}

bool USBKalveroR::ReadZkel(long offset, unsigned char* bytes, std::size_t count) const
{
    if (!folder_)
        return false;
    const File f = OpenFile(PathOf(DeviceFile), "rb");
    return f && std::fseek(f.get(), offset, SEEK_SET) == 0 && std::fread(bytes, 1, count, f.get()) == count;
}

bool USBKalveroR::GetStatus(int* status)
{
    unsigned char byte;
    if (!ReadZkel(3, &byte, 1))
        return false;
    *status = byte;
    return true;
}

bool USBKalveroR::GetSerialNumber(int* serial)
{
    unsigned char bytes[2];
    if (!ReadZkel(0, bytes, 2))
        return false;
    *serial = bytes[0] << 8 | bytes[1];
    return true;
}

bool USBKalveroR::GetBatteryVoltage(float* volts)
{
    unsigned char bytes[2];
    if (!ReadZkel(8, bytes, 2))
        return false;
    const int v = bytes[0] << 8 | bytes[1];
    *volts = v == 0 ? std::numeric_limits<float>::infinity() : static_cast<float>(2.5 / v * 1024);
    return true;
}

bool USBKalveroR::GetGracePeriods(int* cold, int* hot)
{
    return grace_.Get(cold, hot, [this] { return ReadGracePeriods(); });
}

// GRACE, when the PC wrote one, overrides the periods the reader reports in ZKEL; a GRACE
// that is there but damaged is an error rather than a reason to trust ZKEL.
std::optional<GracePeriods> USBKalveroR::ReadGracePeriods() const
{
    if (!folder_)
        return std::nullopt;
    unsigned char bytes[6];
    if (const File grace = OpenFile(PathOf(GraceFile), "rb")) {
        if (SizeOf(grace.get()) != 6 || std::fread(bytes, 1, 6, grace.get()) != 6)
            return std::nullopt;
    } else if (!ReadZkel(4, bytes, 4)) {
        return std::nullopt;
    }
    return GracePeriods{.cold = bytes[0] << 8 | bytes[1], .hot = bytes[2] << 8 | bytes[3]};
}

bool USBKalveroR::GetDryWetGracePeriods(int* dry, int* wet)
{
    return GetGracePeriods(dry, wet);
}

bool USBKalveroR::WriteDeviceFile(const char* name, const void* bytes, std::size_t count) const
{
    if (!folder_)
        return false;
    std::FILE* f = std::fopen(PathOf(name).c_str(), "w+b");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes, 1, count, f) == count;
    // A full drive shows itself only when the buffered bytes are flushed.
    return std::fclose(f) == 0 && written;
}

bool USBKalveroR::SetGracePeriods(int cold, int hot)
{
    const unsigned char bytes[6] = {static_cast<unsigned char>(cold >> 8), static_cast<unsigned char>(cold),
                                    static_cast<unsigned char>(hot >> 8), static_cast<unsigned char>(hot), 0, 0};
    return WriteDeviceFile(GraceFile, bytes, sizeof bytes);
}

bool USBKalveroR::SetClock()
{
    const std::string line = std::string(TimedataToken) + "\n";
    return WriteDeviceFile(TimedataFile, line.data(), line.size());
}

bool USBKalveroR::EraseAndSetGracePeriods(int cold, int hot)
{
    const bool result = SetGracePeriods(cold & 0xFFFF, hot & 0xFFFF);
    SleepMs(100);
    for (const std::string& path : RecordFiles())
        std::remove(path.c_str());
    SetClock();
    return result;
}

bool USBKalveroR::SendCommand(const unsigned char*, int)
{
    return false;
}

}  // namespace ZKEL
