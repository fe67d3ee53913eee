// Shared by the record and reader tests: records made through the exported factory, and a
// reader drive whose grace periods the alarm tests ask.
#ifndef KALV_TESTS_RECORD_TEST_SUPPORT_H
#define KALV_TESTS_RECORD_TEST_SUPPORT_H

#include <memory>
#include <ostream>

#include "devices/reader_drive.h"
#include "libkalv.h"

struct Destroyer {
    void operator()(ZKEL::DLLInterface* object) const { object->Destroy(); }
};
using RecordPtr = std::unique_ptr<ZKEL::KalveroRRecord, Destroyer>;
using ReaderPtr = std::unique_ptr<ZKEL::KalveroR, Destroyer>;

inline RecordPtr MakeRecord(const devices::Bytes& image)
{
    return RecordPtr(ZKELCreateKalveroRRecord(image.data(), static_cast<float>(image.size())));
}

// A drive reader whose ZKEL carries the given grace periods (cold and dry, hot and wet).
struct GraceDrive {
    GraceDrive(unsigned cold, unsigned hot) : reader(ZKELCreateKalveroR(nullptr))
    {
        devices::ZkelFields zkel;
        zkel.coldGrace = cold;
        zkel.hotGrace = hot;
        devices::BuildReaderDrive(folder.Root(), {devices::ZkelFile(zkel), {}, {}});
        reader->Open(folder.Root().c_str());
    }

    devices::TempFolder folder;
    ReaderPtr reader;
};

struct Moment {
    int year, month, day, hour, minute, second;
    bool operator==(const Moment&) const = default;
};

inline void PrintTo(const Moment& m, std::ostream* os)
{
    *os << m.year << '-' << m.month << '-' << m.day << ' ' << m.hour << ':' << m.minute << ':' << m.second;
}

inline Moment SampleTime(ZKEL::KalveroRRecord& r, unsigned index)
{
    Moment m{};
    r.GetSampleTime(&m.year, &m.month, &m.day, &m.hour, &m.minute, &m.second, index);
    return m;
}

inline Moment ReadingTime(ZKEL::KalveroRRecord& r)
{
    Moment m{};
    r.GetReadingTime(&m.year, &m.month, &m.day, &m.hour, &m.minute, &m.second);
    return m;
}

inline Moment LoggerTime(ZKEL::KalveroRRecord& r)
{
    Moment m{};
    r.GetLoggerTime(&m.year, &m.month, &m.day, &m.hour, &m.minute, &m.second);
    return m;
}

#endif
