// Small stand-ins for the library's objects: enough behaviour for the program's decisions,
// and a log of what the program asked in which order.
#ifndef KALVEROR_TESTS_FAKES_H
#define KALVEROR_TESTS_FAKES_H

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "libkalv.h"
#include "platform/clock/clock.h"
#include "reader_connection.h"
#include "record_text.h"

namespace fake {

using Log = std::vector<std::string>;

// The plain values a fake record answers with. A test changes the fields it cares about; the two
// times differ in day and hour, so a mix-up between them shows in the result.
struct RecordSpec {
    std::string serial = "0000000ABCDEF21";
    RecordTime reading{2012, 3, 5, 14, 3, 9};
    RecordTime logger{2012, 3, 1, 8, 0, 0};
    std::string comments[4];
    bool alarm = false;
    float low = -10.0f, high = 25.5f;
};

// Answers from its own copy of a RecordSpec, so later changes to the spec do not reach it. The
// text pointers it returns point into that copy and end with the record.
class Record : public ZKEL::KalveroRRecord {
public:
    explicit Record(RecordSpec spec) : spec_(std::move(spec)) {}
    // Fits only records made with new, as the reader and Clone() make them.
    void Destroy() override { delete this; }
    int GetRawDataSize() override { return 0; }
    bool GetRawData(unsigned char*) override { return false; }
    float GetFamilyCode() override { return 0x21; }
    float GetDeviceVariant() override { return 0; }
    const char* GetSerialNumber() override { return spec_.serial.c_str(); }
    int GetSampleInterval() override { return 1; }
    // A limit of -273 means that no alarm is set: the value is still written, but the result is
    // false. The default 25.5 gives true.
    bool GetHighTemperatureAlarm(float* d) override { *d = spec_.high; return spec_.high != -273.0f; }
    bool GetLowTemperatureAlarm(float* d) override { *d = spec_.low; return spec_.low != -273.0f; }
    bool GetLowHumidityAlarm(float* p) override { *p = -100; return false; }
    bool GetHighHumidityAlarm(float* p) override { *p = -100; return false; }
    unsigned GetSampleCount() override { return 0; }
    bool IsRollover() override { return false; }
    unsigned GetStartDelay() override { return 0; }
    bool IsAlarm(ZKEL::KalveroR*) override { return spec_.alarm; }
    int GetAlarmFlags(ZKEL::KalveroR*) override { return spec_.alarm ? 1 : 0; }
    float GetTemperature(int) override { return -273; }
    // Leaves its outputs untouched, so a caller must not read them; GetSampleCount() is 0, which
    // leaves no sample to ask for.
    void GetSampleTime(int*, int*, int*, int*, int*, int*, unsigned) override {}
    void GetReadingTime(int* y, int* mo, int* d, int* h, int* mi, int* s) override { Put(spec_.reading, y, mo, d, h, mi, s); }
    void GetLoggerTime(int* y, int* mo, int* d, int* h, int* mi, int* s) override { Put(spec_.logger, y, mo, d, h, mi, s); }
    const char* GetComment() override { return GetCommentLine(0); }
    // The line must be 0 to 3; the index is not checked.
    const char* GetCommentLine(int line) override { return spec_.comments[line].c_str(); }
    int GetChannels() override { return 1; }
    // The clone holds its own copy of the spec and can outlive this record; the caller has to
    // destroy it.
    KalveroRRecord* Clone() override { return new Record(spec_); }
    float GetTemperatureCapacity() override { return 0; }
    float GetHumidityCapacity() override { return 0; }
    float GetHumidity(int) override { return -1; }
    bool GetColdGracePeriod(int*) override { return false; }
    bool GetHotGracePeriod(int*) override { return false; }
    bool GetDryGracePeriod(int*) override { return false; }
    bool GetWetGracePeriod(int*) override { return false; }
    bool GetRangeLow(int*) override { return false; }
    bool GetRangeHigh(int*) override { return false; }

private:
    static void Put(const RecordTime& t, int* y, int* mo, int* d, int* h, int* mi, int* s)
    {
        *y = t.year, *mo = t.month, *d = t.day, *h = t.hour, *mi = t.minute, *s = t.second;
    }
    RecordSpec spec_;
};

// The simulated world the fake library's objects look at.
struct World {
    // Shared by the fakes, in call order and with the ends of readers, adaptors and detectives
    // included, so a test can check the teardown order. The fakes keep a reference to the World
    // and some write to it in their destructors, so it has to outlive them.
    Log log;
    std::set<std::string> readerAt;        // locations where a probe finds a reader
    std::set<std::string> answeringPorts;  // adaptors that answer their revision query
    char revision = 16;
    std::vector<std::string> drives;       // reader drives the detective finds
    const char* adaptorPort = nullptr;     // the adaptor's port the detective names
    std::vector<RecordSpec> records;
    int progressBase = 1;                  // first progress count: 1 for a drive, 0 over the adaptor
    int millisecondsPerRecord = 0;         // slept on the clock in force before each record
    bool countFails = false;
    // The value -1 never matches a record index, so the download completes. With three records, 0
    // fails before the first and 3 is never reached.
    int downloadFailsAfter = -1;           // records delivered before the download fails
    int unreadable = 0;                    // records counted that the download does not deliver
    std::string readerName = "USBKalveroR";
    bool statusFails = false;
    int cold = 30, hot = 60, dry = 30, wet = 60;
    bool dryWetAnswers = true;
    bool batteryAnswers = true;
    float battery = 3.05f;
    int serial = 4711;
    int convertFailsAt = -1;               // conversion number (from 0) that fails
    // Counts attempts, failed ones included, across the converters made for this World; a test
    // sets it to 0 to number them afresh.
    int conversions = 0;
    // Raised by the constructors and lowered by the destructors: 0 at the end means that each
    // reader and adaptor was destroyed.
    int liveReaders = 0, liveAdaptors = 0;
    bool eraseAnswers = true;
};

class Adaptor : public ZKEL::USBAdaptor {
public:
    Adaptor(World& world, std::string port) : world_(world), port_(std::move(port)) { ++world_.liveAdaptors; }
    ~Adaptor() override { --world_.liveAdaptors; world_.log.push_back("end adaptor " + port_); }
    void Destroy() override { delete this; }
    // The query is logged even when it fails, and a port missing from answeringPorts leaves
    // *revision unwritten.
    bool GetRevision(char* revision) override
    {
        world_.log.push_back("revision " + port_);
        if (!world_.answeringPorts.count(port_))
            return false;
        *revision = world_.revision;
        return true;
    }
    ZKEL::USBQueue* GetQueue() override { return nullptr; }
    bool Execute(unsigned char*, bool) override { return false; }
    const std::string& port() const { return port_; }

private:
    World& world_;
    std::string port_;
};

// Reads and changes the shared World instead of keeping device state of its own, so an erase
// through one reader is seen by the next. It does not destroy the adaptor it was made with; that
// stays with the code that created it.
class Reader : public ZKEL::KalveroR {
public:
    Reader(World& world, Adaptor* adaptor) : world_(world), adaptor_(adaptor) { ++world_.liveReaders; }
    ~Reader() override { --world_.liveReaders; world_.log.push_back("end reader"); }
    void Destroy() override { delete this; }
    int GetRecordSize(int) override { return 2844; }
    const char* GetName() override { return world_.readerName.c_str(); }
    bool Open(const char* location) override { location_ = location; return true; }
    bool GetStatus(int* status) override { *status = 0; return !world_.statusFails; }
    bool GetSerialNumber(int* serial) override { *serial = world_.serial; return true; }
    // A refused erase is logged too, but leaves the records and both periods as they were.
    bool EraseAndSetGracePeriods(int cold, int hot) override
    {
        world_.log.push_back("erase " + std::to_string(cold) + " " + std::to_string(hot));
        if (!world_.eraseAnswers)
            return false;
        world_.cold = cold, world_.hot = hot;
        world_.records.clear();
        return true;
    }
    // With three records and unreadable at 1 the count is 4, while the download delivers three and
    // still succeeds. The count is written even when the call reports failure.
    bool GetRecordCount(int* count) override
    {
        world_.log.push_back("count");
        *count = static_cast<int>(world_.records.size()) + world_.unreadable;
        return !world_.countFails;
    }
    bool GetGracePeriods(int* cold, int* hot) override { *cold = world_.cold, *hot = world_.hot; return true; }
    bool GetDryWetGracePeriods(int* dry, int* wet) override
    {
        *dry = world_.dry, *wet = world_.wet;
        return world_.dryWetAnswers;
    }
    bool SetClock() override { return true; }
    bool GetBatteryVoltage(float* volts) override { *volts = world_.battery; return world_.batteryAnswers; }
    // An index out of range throws from at(). The caller owns the new record.
    ZKEL::KalveroRRecord* GetRecord(int index) override { return new Record(world_.records.at(index)); }
    // Runs in the calling thread, with the progress call for a record before its delivery. Each
    // record is newly made and passes to onRecord, which has to see to its destruction.
    bool DownloadRecords(ZKEL::ProgressCallback progress, ZKEL::RecordCallback onRecord) override
    {
        world_.log.push_back("download");
        for (int i = 0; i < static_cast<int>(world_.records.size()); ++i) {
            // Checked before the sleep and the callbacks: at 2, records 0 and 1 arrive and nothing
            // more is reported.
            if (i == world_.downloadFailsAfter)
                return false;
            if (world_.millisecondsPerRecord > 0)
                platform::CurrentClock().Sleep(world_.millisecondsPerRecord);
            // Three records report 1, 2, 3 with progressBase 1, and 0, 1, 2 with 0.
            progress(i + world_.progressBase);
            onRecord(new Record(world_.records[i]));
        }
        return true;
    }
    bool SendCommand(const unsigned char*, int) override { return false; }
    // Succeeds only for locations listed in readerAt; each try is logged, so the search order can
    // be checked.
    bool Probe(const char* location) override
    {
        world_.log.push_back(std::string("probe ") + location);
        location_ = location;
        return world_.readerAt.count(location) > 0;
    }
    bool SetGracePeriods(int, int) override { return true; }

private:
    World& world_;
    Adaptor* adaptor_;
    std::string location_;
};

class Detective : public ZKEL::USBPortDetective {
public:
    explicit Detective(World& world) : world_(world) {}
    ~Detective() override { world_.log.push_back("end detective"); }
    void Destroy() override { delete this; }
    const char* AdaptorPortName() override
    {
        // Handed out once, as the real detective does.
        const char* port = handedOut_ ? nullptr : world_.adaptorPort;
        handedOut_ = true;
        return port;
    }
    int ScanReaderDrives() override { return static_cast<int>(world_.drives.size()); }
    // The copy comes from strdup, so the caller has to release it with free(). The index must be
    // below the count from ScanReaderDrives().
    char* ReaderDrive(int index) override { return strdup(world_.drives.at(index).c_str()); }

private:
    World& world_;
    bool handedOut_ = false;
};

// Writes a one-line file per record, or fails where the world says so.
class Converter : public ZKEL::Converter {
public:
    explicit Converter(World& world) : world_(world) {}
    void Destroy() override { delete this; }
    bool Convert(ZKEL::KalveroRRecord* record, const char* path) override
    {
        // The number is compared before it goes up, so the first conversion is 0. A failing one
        // returns before the file is opened and leaves nothing on disk.
        if (world_.conversions++ == world_.convertFailsAt)
            return false;
        std::ofstream file(path);
        file << record->GetSerialNumber() << "\n";
        // A path that cannot be opened leaves the stream in a failed state, which gives false
        // here.
        return static_cast<bool>(file);
    }

private:
    World& world_;
};

// The leading :: is needed, as a plain Library would name this class itself. The objects it makes
// share one World and belong to the caller.
class Library : public ::Library {
public:
    explicit Library(World& world) : world_(world) {}
    ZKEL::USBAdaptor* CreateAdaptor(const char* port) override
    {
        world_.log.push_back(std::string("adaptor ") + port);
        return new Adaptor(world_, port);
    }
    ZKEL::KalveroR* CreateReader(ZKEL::USBAdaptor* adaptor) override
    {
        // The cast holds because CreateAdaptor makes only fake adaptors. Null stays null and
        // stands for a reader reached as a drive.
        auto* a = static_cast<Adaptor*>(adaptor);
        world_.log.push_back(a ? "reader over " + a->port() : "drive reader");
        return new Reader(world_, a);
    }
    ZKEL::USBPortDetective* CreateDetective() override
    {
        world_.log.push_back("detective");
        return new Detective(world_);
    }
    ZKEL::Converter* CreateConverter() override { return new Converter(world_); }

private:
    World& world_;
};

}  // namespace fake

#endif
