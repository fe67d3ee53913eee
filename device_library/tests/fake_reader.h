// A reader that only answers grace periods, for the records' alarm test.
#ifndef KALV_TESTS_FAKE_READER_H
#define KALV_TESTS_FAKE_READER_H

#include "libkalv.h"

// The constructor decides which questions succeed: two values serve cold and hot, four also serve
// dry and wet. A question that fails leaves the caller's variables as they were, so a test can
// tell no answer from an answer of zero.
class GraceReader : public ZKEL::KalveroR {
public:
    // answers false: the reader fails both questions and writes nothing.
    GraceReader(int cold, int hot, bool answers = true) : cold_(cold), hot_(hot), answers_(answers) {}
    GraceReader(int cold, int hot, int dry, int wet)
        : cold_(cold), hot_(hot), dry_(dry), wet_(wet), answers_(true), dryWet_(true)
    {
    }

    bool GetGracePeriods(int* cold, int* hot) override
    {
        if (answers_)
            *cold = cold_, *hot = hot_;
        return answers_;
    }
    bool GetDryWetGracePeriods(int* dry, int* wet) override
    {
        if (dryWet_)
            *dry = dry_, *wet = wet_;
        return dryWet_;
    }

    // Deletes the object itself, so it may be called only on a reader made with new, and only
    // once.
    void Destroy() override { delete this; }
    // Apart from GetName, the methods from here on return zero, null or false and leave their
    // output arguments unwritten.
    int GetRecordSize(int) override { return 0; }
    const char* GetName() override { return "GraceReader"; }
    bool Open(const char*) override { return false; }
    bool GetStatus(int*) override { return false; }
    bool GetSerialNumber(int*) override { return false; }
    bool EraseAndSetGracePeriods(int, int) override { return false; }
    bool GetRecordCount(int*) override { return false; }
    bool SetClock() override { return false; }
    bool GetBatteryVoltage(float*) override { return false; }
    ZKEL::KalveroRRecord* GetRecord(int) override { return nullptr; }
    bool DownloadRecords(ZKEL::ProgressCallback, ZKEL::RecordCallback) override { return false; }
    bool SendCommand(const unsigned char*, int) override { return false; }
    bool Probe(const char*) override { return false; }
    bool SetGracePeriods(int, int) override { return false; }

private:
    int cold_, hot_, dry_ = 0, wet_ = 0;
    bool answers_;
    // Stays false after the first constructor, so the zeros in dry_ and wet_ are not handed out.
    bool dryWet_ = false;
};

#endif
