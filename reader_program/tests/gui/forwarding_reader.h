// A library reader with every operation passed on to it, for tests that watch or break one.
#ifndef KALVEROR_TESTS_GUI_FORWARDING_READER_H
#define KALVEROR_TESTS_GUI_FORWARDING_READER_H

#include "libkalv.h"

// A subclass overrides the operation it watches or breaks and inherits the rest. Only calls made
// through the wrapper pass here; those the wrapped reader makes on itself do not.
class ForwardingReader : public ZKEL::KalveroR {
public:
    // Takes over the reader, which must not be null and must not be destroyed by anyone else.
    explicit ForwardingReader(ZKEL::KalveroR* reader) : reader_(reader) {}
    // Ends the wrapped reader through its own Destroy(), so destroying the wrapper ends both.
    ~ForwardingReader() override { reader_->Destroy(); }
    // The wrapper therefore has to be made with new.
    void Destroy() override { delete this; }

    // Both callbacks go on unchanged, so records reach the caller directly; an override can pass
    // its own callbacks instead.
    bool DownloadRecords(ZKEL::ProgressCallback progress, ZKEL::RecordCallback onRecord) override
    {
        return reader_->DownloadRecords(progress, onRecord);
    }
    int GetRecordSize(int index) override { return reader_->GetRecordSize(index); }
    const char* GetName() override { return reader_->GetName(); }
    bool Open(const char* location) override { return reader_->Open(location); }
    bool GetStatus(int* status) override { return reader_->GetStatus(status); }
    bool GetSerialNumber(int* serial) override { return reader_->GetSerialNumber(serial); }
    bool EraseAndSetGracePeriods(int cold, int hot) override { return reader_->EraseAndSetGracePeriods(cold, hot); }
    bool GetRecordCount(int* count) override { return reader_->GetRecordCount(count); }
    bool GetGracePeriods(int* cold, int* hot) override { return reader_->GetGracePeriods(cold, hot); }
    bool GetDryWetGracePeriods(int* dry, int* wet) override { return reader_->GetDryWetGracePeriods(dry, wet); }
    bool SetClock() override { return reader_->SetClock(); }
    bool GetBatteryVoltage(float* volts) override { return reader_->GetBatteryVoltage(volts); }
    ZKEL::KalveroRRecord* GetRecord(int index) override { return reader_->GetRecord(index); }
    bool SendCommand(const unsigned char* bytes, int length) override { return reader_->SendCommand(bytes, length); }
    bool Probe(const char* location) override { return reader_->Probe(location); }
    bool SetGracePeriods(int cold, int hot) override { return reader_->SetGracePeriods(cold, hot); }

protected:
    // Open to subclasses, so an override can still call the real operation.
    ZKEL::KalveroR* reader_;
};

#endif
