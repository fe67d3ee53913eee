// libkalv: the device library's public boundary.
//
// Programs receive library objects only as pointers to the abstract classes below, made by the
// eight exported functions at the end of this file. Ownership:
//  - The receiver owns every object a creating function, KalveroR::GetRecord,
//    KalveroR::DownloadRecords (each record handed to the RecordCallback) or
//    KalveroRRecord::Clone gives it, and ends it either with Destroy() or by deleting it
//    through its interface pointer. Both free the object inside the library.
//  - An adaptor passed to ZKELCreateKalveroR or ZKELCreateZKELLogger is used, not owned:
//    end the reader or logger first, then the adaptor.
//  - Text returned by an operation belongs to the object (or is static) and lives as long as
//    the object. The one exception is USBPortDetective::ReaderDrive, whose copy is allocated
//    with malloc() and released by the caller with free().
//  - Callbacks are plain functions, called synchronously and never after the call returns.
// Operations report failure only through their results; nothing is thrown but std::bad_alloc.
#ifndef LIBKALV_H
#define LIBKALV_H

#define ZKEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace ZKEL {

class KalveroRRecord;

// Root of every object the library hands out.
class DLLInterface {
public:
    virtual void Destroy() = 0;
    virtual ~DLLInterface() = default;
};

using ProgressCallback = void (*)(int count);
using RecordCallback = void (*)(KalveroRRecord* record);  // the receiver owns the record

// The adaptor's command list (reply counts are per command; see the adaptor protocol).
class USBQueue : public DLLInterface {
public:
    virtual void QueueRevisionRequest() = 0;
    virtual void QueueSetMode(unsigned char mode) = 0;
    virtual void QueueSetPin(unsigned char a, unsigned char b) = 0;
    virtual void QueueOpcode02(unsigned char a) = 0;
    virtual void QueueSetControl(bool x, bool y) = 0;
    virtual void QueueStart() = 0;
    virtual void QueueStop() = 0;
    virtual void QueueWriteByte(unsigned char b) = 0;
    virtual void QueueReadByte() = 0;
    virtual void QueueReadLastByte() = 0;
    virtual void QueueModeHigh() = 0;
    virtual void QueueModeLow() = 0;
    virtual void QueuePin21On() = 0;
    virtual void QueuePin21Off() = 0;
    virtual void QueueSetPage(int page) = 0;
    virtual int QueueReadBytes(unsigned char n) = 0;
    virtual int QueueReadPages(unsigned char n) = 0;
    virtual int ReplyIndex() = 0;
    virtual void Clear() = 0;
};

// One USB adaptor on one named COM port.
class USBAdaptor : public DLLInterface {
public:
    virtual bool GetRevision(char* revision) = 0;
    virtual USBQueue* GetQueue() = 0;
    virtual bool Execute(unsigned char* replies, bool keepOpen) = 0;
};

// Finds the adaptor's port and the reader drives.
class USBPortDetective : public DLLInterface {
public:
    virtual const char* AdaptorPortName() = 0;
    virtual int ScanReaderDrives() = 0;
    virtual char* ReaderDrive(int index) = 0;  // malloc'd copy; the caller frees it
};

// The reader, over the adaptor or as a drive. Grace periods are whole minutes, cold and hot; the
// drive reader answers the same two as dry and wet, the adaptor reader has no dry and wet (false,
// outputs untouched). Operations answer false on failure and then leave their outputs as they were.
// DownloadRecords: either callback may be null. Over the adaptor, progress receives the records
// read so far before each chunk of the bulk read (first 0, never the final count) and the records
// follow only once the whole read succeeded; as a drive, progress receives the record files opened
// so far after each file (first 1) and each record comes right after its file. A record never
// keeps a reference to the reader; a reader passed to a record is borrowed for that call only.
class KalveroR : public DLLInterface {
public:
    virtual int GetRecordSize(int index) = 0;
    virtual const char* GetName() = 0;
    virtual bool Open(const char* location) = 0;
    virtual bool GetStatus(int* status) = 0;
    virtual bool GetSerialNumber(int* serial) = 0;
    virtual bool EraseAndSetGracePeriods(int cold, int hot) = 0;
    virtual bool GetRecordCount(int* count) = 0;
    virtual bool GetGracePeriods(int* cold, int* hot) = 0;
    virtual bool GetDryWetGracePeriods(int* dry, int* wet) = 0;
    virtual bool SetClock() = 0;
    virtual bool GetBatteryVoltage(float* volts) = 0;
    virtual KalveroRRecord* GetRecord(int index) = 0;
    virtual bool DownloadRecords(ProgressCallback progress, RecordCallback onRecord) = 0;
    virtual bool SendCommand(const unsigned char* bytes, int length) = 0;
    virtual bool Probe(const char* location) = 0;
    virtual bool SetGracePeriods(int cold, int hot) = 0;
};

// One downloaded mission record. Dates are year, month 1-12, day, hour 0-23, minute, second.
class KalveroRRecord : public DLLInterface {
public:
    virtual int GetRawDataSize() = 0;
    virtual bool GetRawData(unsigned char* destination) = 0;
    virtual float GetFamilyCode() = 0;
    virtual float GetDeviceVariant() = 0;
    virtual const char* GetSerialNumber() = 0;
    virtual int GetSampleInterval() = 0;
    virtual bool GetHighTemperatureAlarm(float* degrees) = 0;
    virtual bool GetLowTemperatureAlarm(float* degrees) = 0;
    virtual bool GetLowHumidityAlarm(float* percent) = 0;
    virtual bool GetHighHumidityAlarm(float* percent) = 0;
    virtual unsigned GetSampleCount() = 0;
    virtual bool IsRollover() = 0;
    virtual unsigned GetStartDelay() = 0;
    virtual bool IsAlarm(KalveroR* reader) = 0;
    virtual int GetAlarmFlags(KalveroR* reader) = 0;
    virtual float GetTemperature(int index) = 0;
    virtual void GetSampleTime(int* year, int* month, int* day, int* hour, int* minute, int* second,
                               unsigned index) = 0;
    virtual void GetReadingTime(int* year, int* month, int* day, int* hour, int* minute, int* second) = 0;
    virtual void GetLoggerTime(int* year, int* month, int* day, int* hour, int* minute, int* second) = 0;
    virtual const char* GetComment() = 0;
    virtual const char* GetCommentLine(int line) = 0;
    virtual int GetChannels() = 0;
    virtual KalveroRRecord* Clone() = 0;
    virtual float GetTemperatureCapacity() = 0;
    virtual float GetHumidityCapacity() = 0;
    virtual float GetHumidity(int index) = 0;
    virtual bool GetColdGracePeriod(int* minutes) = 0;
    virtual bool GetHotGracePeriod(int* minutes) = 0;
    virtual bool GetDryGracePeriod(int* minutes) = 0;
    virtual bool GetWetGracePeriod(int* minutes) = 0;
    virtual bool GetRangeLow(int* degrees) = 0;
    virtual bool GetRangeHigh(int* degrees) = 0;
};

// Writes one record to a file.
class Converter : public DLLInterface {
public:
    virtual bool Convert(KalveroRRecord* record, const char* path) = 0;
};

// A logger's memory read through the adaptor.
class ZKELLogger : public DLLInterface {
public:
    virtual bool ReadHeader(unsigned char* image) = 0;
    virtual bool Download(unsigned char* image, ProgressCallback progress) = 0;
};

}  // namespace ZKEL

ZKEL_EXPORT ZKEL::USBPortDetective* ZKELCreateUSBPortDetective();
ZKEL_EXPORT ZKEL::USBAdaptor* ZKELCreateUSBAdaptor(const char* portName);
ZKEL_EXPORT ZKEL::KalveroR* ZKELCreateKalveroR(ZKEL::USBAdaptor* adaptor);
ZKEL_EXPORT ZKEL::ZKELLogger* ZKELCreateZKELLogger(ZKEL::USBAdaptor* adaptor);
ZKEL_EXPORT ZKEL::KalveroRRecord* ZKELCreateKalveroRRecord(const unsigned char* data, float length);
ZKEL_EXPORT ZKEL::Converter* ZKELCreateConverter(const char* format);
ZKEL_EXPORT void ZKELDecodeKalveroRTimestamp(int* year, int* month, int* day, int* hour, int* minute,
                                             int* second, const unsigned char* stamp);
ZKEL_EXPORT const char* ZKELVersionString();

#endif
