/*
 * Drives a reader object through the library's exports against a simulated reader, checking both
 * what the caller gets and what reached the simulated adaptor, flash and clock. Each test loads
 * the simulator, calls the reader object and compares results with the simulators' counters and
 * registers. The download callbacks are plain functions that record into namespace-level
 * variables, so state passes between test and callback through these. Pauses add up on a virtual
 * clock, which lets a test assert the exact length of a sequence. Two further fixtures build on
 * the first: one cuts an erase short, the other changes the PC's time zone.
 */
#include "adaptor_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/reader_simulator.h"
#include "platform/clock/clock.h"

namespace ZKEL {
namespace {

using Bytes = std::vector<unsigned char>;

std::vector<int> progressCalls;
// A delivered record belongs to the callback that receives it. Those kept here are destroyed in
// TearDown.
std::vector<KalveroRRecord*> delivered;

void OnProgress(int count)
{
    progressCalls.push_back(count);
}

void OnRecord(KalveroRRecord* record)
{
    delivered.push_back(record);
}

// A reader behind the simulated adaptor on a pseudo-terminal, reached as COM5 through the
// library's exports. Pauses run on a virtual clock, so they are counted but cost nothing.
class ReaderOnPty : public ::testing::Test {
protected:
    // The order matters: the host has to exist before its device path can be put into the
    // environment, and COM5 has to be mapped there before anything is opened under that name.
    void SetUp() override
    {
        progressCalls.clear();
        delivered.clear();
        reader.AttachTo(simulator);
        host = std::make_unique<sim::AdaptorPtyHost>(simulator);
        setenv("KALV_COM_MAP", ("COM5=" + host->DevicePath()).c_str(), 1);
        adaptor = ZKELCreateUSBAdaptor("COM5");
        kalveroR = ZKELCreateKalveroR(adaptor);
    }

    // Records and reader go before the adaptor that the reader was created on. The pseudo-terminal
    // host is a member and so is still there while all of them are destroyed.
    void TearDown() override
    {
        for (KalveroRRecord* record : delivered)
            record->Destroy();
        kalveroR->Destroy();
        adaptor->Destroy();
    }

    // GetRawData is given no buffer length, so the buffer must first be sized by GetRawDataSize.
    Bytes RecordBytes(KalveroRRecord* record)
    {
        Bytes bytes(static_cast<size_t>(record->GetRawDataSize()));
        record->GetRawData(bytes.data());
        return bytes;
    }

    // A record's raw data are its stored bytes followed by the base year given to Load: 2829
    // stored bytes and one more make the 2830 that GetRecordSize reports.
    static Bytes WithBaseYear(Bytes stored, unsigned char baseYear)
    {
        stored.push_back(baseYear);
        return stored;
    }

    platform::VirtualClock pauses;
    // Declared after the clock it refers to, and so destroyed before it.
    platform::ScopedClock useVirtualPauses{pauses};
    sim::AdaptorSimulator simulator;
    sim::ReaderSimulator reader;
    // Declared after the simulator it serves, so that it is destroyed first.
    std::unique_ptr<sim::AdaptorPtyHost> host;
    USBAdaptor* adaptor = nullptr;
    KalveroR* kalveroR = nullptr;
};

TEST_F(ReaderOnPty, DownloadGivesBackExactlyTheRecordsPutIn)
{
    const auto records = sim::ReaderRecords(5);
    // After the records come the cold and hot grace periods, the base year and the serial number.
    reader.Load(records, 30, 60, 13, 4711);

    // Progress is given before each chunk as the whole records contained in the bytes read so far.
    // With 2829 bytes a record, 3840 bytes hold 1, 7680 hold 2 and 11520 hold 4, so neither 3 nor
    // the final 5 is reported.
    ASSERT_TRUE(kalveroR->DownloadRecords(OnProgress, OnRecord));
    ASSERT_EQ(delivered.size(), 5u);
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(RecordBytes(delivered[i]), WithBaseYear(records[i], 13)) << i;
    // 14146 bytes from address 15 in chunks at 0, 3840, 7680 and 11520.
    EXPECT_EQ(progressCalls, (std::vector<int>{0, 1, 2, 4}));
    // The wake-up, the count, one open for all four chunks, and the two writes that re-arm
    // the power-off: one sync byte for each port opening.
    EXPECT_EQ(simulator.SyncBytesSeen(), 5u);
    // Each chunk is a transaction of its own although the four share one port opening: wake-up,
    // count, four chunks and two re-arming writes make 8.
    EXPECT_EQ(simulator.TransactionsSeen(), 8u);
    EXPECT_EQ(pauses.TickCount(), 0u) << "a download makes no pauses";
    EXPECT_EQ(reader.clock.Register(0x0F), 0x90);
    EXPECT_EQ(reader.clock.Register(0x08), 0x0A) << "power-off timer armed again";
}

TEST_F(ReaderOnPty, DownloadWithoutCallbacksStillReadsTheMemory)
{
    reader.Load(sim::ReaderRecords(1), 0, 0, 12, 1);
    EXPECT_TRUE(kalveroR->DownloadRecords(nullptr, nullptr));
    // One read for the count and one for the data: a single record with the base year is 2830
    // bytes, which fits into one chunk of 3840.
    EXPECT_EQ(reader.controller.FlashReads(), 2);
}

TEST_F(ReaderOnPty, GetRecordReadsOneRecordAndRefusesIndicesOutsideTheFlash)
{
    const auto records = sim::ReaderRecords(3);
    reader.Load(records, 0, 0, 14, 1);
    KalveroRRecord* record = kalveroR->GetRecord(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(RecordBytes(record), WithBaseYear(records[1], 14));
    // This record did not come through OnRecord, so TearDown does not know of it.
    record->Destroy();

    // Taken before the refused calls, so that even a wake-up sent for a bad index would show.
    const size_t before = simulator.TransactionsSeen();
    EXPECT_EQ(kalveroR->GetRecord(-1), nullptr);
    EXPECT_EQ(kalveroR->GetRecord(382), nullptr);
    EXPECT_EQ(simulator.TransactionsSeen(), before) << "no traffic for an index the flash cannot hold";
}

TEST_F(ReaderOnPty, CheckReaderValues)
{
    reader.Load(sim::ReaderRecords(2), 45, 90, 12, 0xBEEF);
    reader.controller.SetStatus(0x5A);
    int status = 0, serial = 0, count = 0, cold = 0, hot = 0;
    EXPECT_TRUE(kalveroR->GetStatus(&status));
    EXPECT_EQ(status, 0x5A);
    EXPECT_TRUE(kalveroR->GetSerialNumber(&serial));
    EXPECT_EQ(serial, 0xBEEF);
    EXPECT_TRUE(kalveroR->GetRecordCount(&count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(kalveroR->GetGracePeriods(&cold, &hot));
    EXPECT_EQ(cold, 45);
    EXPECT_EQ(hot, 90);
    // Two different values that no reader would give, so that a write to either variable, or a
    // swap, would be noticed when the query is refused.
    int dry = -5, wet = -6;
    EXPECT_FALSE(kalveroR->GetDryWetGracePeriods(&dry, &wet));
    EXPECT_EQ(dry, -5);
    EXPECT_EQ(wet, -6);
    EXPECT_STREQ(kalveroR->GetName(), "KalveroRImp");
    // The size is the same for any stored record, so it is answered for index 7 although only two
    // records are loaded.
    EXPECT_EQ(kalveroR->GetRecordSize(7), 2830);
}

TEST_F(ReaderOnPty, BatteryVoltageFromTheMeasurementRegisters)
{
    // The voltage falls as the measurement rises: the cases fit 2560 divided by the register, 256
    // giving 10 and 512 giving 5. Zero has to answer 0 here, whereas the drive reader answers
    // infinity.
    const std::pair<std::uint16_t, float> cases[] = {{0x0100, 10.0f}, {0, 0.0f}, {0x0200, 5.0f}};
    for (const auto& [measurement, volts] : cases) {
        reader.controller.SetBatteryMeasurement(measurement);
        float value = -1;
        EXPECT_TRUE(kalveroR->GetBatteryVoltage(&value));
        EXPECT_FLOAT_EQ(value, volts) << measurement;
    }
}

TEST_F(ReaderOnPty, WakeUpIsTriedThreeTimes)
{
    reader.Load(sim::ReaderRecords(1), 0, 0, 12, 1);
    reader.clock.RefuseSelections(2);
    EXPECT_TRUE(kalveroR->DownloadRecords(nullptr, OnRecord));
    EXPECT_EQ(delivered.size(), 1u);
    // Two refused wake-ups and the accepted third, then the two writes that re-arm the power-off.
    EXPECT_EQ(reader.clock.WriteSelections(), 3 + 2);
}

TEST_F(ReaderOnPty, AReaderThatDoesNotWake)
{
    reader.Load(sim::ReaderRecords(1), 0, 0, 12, 1);
    reader.clock.RefuseSelections(1000);
    EXPECT_FALSE(kalveroR->DownloadRecords(OnProgress, OnRecord));
    // The re-arm normally takes two writes. With the first one refused the second is not sent,
    // hence 1 and not 2.
    EXPECT_EQ(reader.clock.WriteSelections(), 3 + 1) << "three wake-ups, then the re-arm is tried";
    EXPECT_EQ(reader.controller.FlashReads(), 0);
    EXPECT_TRUE(progressCalls.empty());
    EXPECT_TRUE(delivered.empty());

    EXPECT_EQ(kalveroR->GetRecord(0), nullptr);
    // The counter runs on through the whole test, so each sum starts from the one before: 4 from
    // the download, 3 wake-up tries for GetRecord, then 3 more for SendCommand.
    EXPECT_EQ(reader.clock.WriteSelections(), 4 + 3) << "no re-arm without a wake-up";
    const unsigned char command[] = {0x01};
    EXPECT_FALSE(kalveroR->SendCommand(command, 1));
    EXPECT_EQ(reader.clock.WriteSelections(), 7 + 3);
}

TEST_F(ReaderOnPty, ReaderThatStopsInTheMiddleOfADownloadDeliversNothing)
{
    reader.Load(sim::ReaderRecords(5), 0, 0, 12, 1);
    reader.controller.StopAtFlashRead(2);  // the count and the first chunk, then silence
    EXPECT_FALSE(kalveroR->DownloadRecords(OnProgress, OnRecord));
    // A chunk of 3840 bytes has room for a whole record, yet none is handed over once any part of
    // the read has failed.
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(progressCalls, (std::vector<int>{0, 1, 2, 4})) << "the later chunks are still tried";
}

TEST_F(ReaderOnPty, RecordCountBeyondTheFlashIsRefused)
{
    reader.Load(sim::ReaderRecords(1), 0, 0, 12, 1);
    // The record count is stored high byte first: 383 becomes 1 and 127.
    reader.controller.Flash()[5] = 383 >> 8;
    reader.controller.Flash()[6] = 383 & 0xFF;
    EXPECT_FALSE(kalveroR->DownloadRecords(OnProgress, OnRecord));
    EXPECT_EQ(reader.controller.FlashReads(), 1) << "only the count was read";
    EXPECT_TRUE(progressCalls.empty());
    EXPECT_TRUE(delivered.empty());
}

TEST_F(ReaderOnPty, SilentAdaptorFailsEverything)
{
    reader.Load(sim::ReaderRecords(1), 0, 0, 12, 1);
    // The fault is set on an adaptor that is already created, so creation is not what fails here.
    // The status variable must keep its -1.
    simulator.SetFaults({.silent = true});
    int status = -1;
    EXPECT_FALSE(kalveroR->GetStatus(&status));
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(kalveroR->DownloadRecords(OnProgress, OnRecord));
    EXPECT_TRUE(progressCalls.empty());
    EXPECT_TRUE(delivered.empty());
}

TEST_F(ReaderOnPty, EraseSetsClockAndGracePeriods)
{
    reader.Load(sim::ReaderRecords(3), 5, 5, 12, 1);
    ASSERT_TRUE(kalveroR->EraseAndSetGracePeriods(30, 60));
    EXPECT_EQ(reader.RecordCount(), 0);
    EXPECT_EQ(reader.controller.Erasures(), 1);
    EXPECT_EQ(reader.controller.EndErasures(), 1);
    // The flash holds the hot period before the cold one, each high byte first: 60 is 00 3C at 10
    // and 11, 30 is 00 1E at 12 and 13. The GRACE file of a drive reader has them the other way
    // round.
    EXPECT_EQ(Bytes(reader.controller.Flash().begin() + 10, reader.controller.Flash().begin() + 14),
              (Bytes{0x00, 0x3C, 0x00, 0x1E}));
    int cold = 0, hot = 0;
    EXPECT_TRUE(kalveroR->GetGracePeriods(&cold, &hot));
    EXPECT_EQ(cold, 30);
    EXPECT_EQ(hot, 60);
    EXPECT_TRUE(reader.controller.ZoneCode().has_value());
    EXPECT_TRUE(reader.clock.Running());
    EXPECT_EQ(reader.clock.Register(0x08), 0x0A);
    // Five pauses of the sequence and two of the clock setting.
    EXPECT_EQ(pauses.TickCount(), 7u * 200);
}

TEST_F(ReaderOnPty, FailedEraseStillKeepsItsPausesAndRearms)
{
    reader.Load(sim::ReaderRecords(3), 5, 5, 12, 1);
    // Three refusals use up exactly the three wake-up tries, so the re-arm that follows gets
    // through and the register check below can hold.
    reader.clock.RefuseSelections(3);  // the reader does not wake
    EXPECT_FALSE(kalveroR->EraseAndSetGracePeriods(30, 60));
    EXPECT_EQ(reader.RecordCount(), 3);
    EXPECT_EQ(reader.controller.Erasures(), 0);
    EXPECT_EQ(pauses.TickCount(), 5u * 200) << "four pauses before the re-arm, one after";
    EXPECT_EQ(reader.clock.Register(0x08), 0x0A);

    // A controller that answers nothing: the erase command's acknowledgements are not
    // examined, but the grace periods that follow it fail the sequence.
    reader.controller.StopAtFlashRead(0);
    EXPECT_FALSE(kalveroR->EraseAndSetGracePeriods(30, 60));
    EXPECT_EQ(reader.RecordCount(), 3);
    EXPECT_EQ(reader.controller.EndErasures(), 0);
}

// Pauses cost nothing; the first one, which follows the erase transaction, ends the adaptor's
// fault, so that only the wake-up (six replies) and the erase (nineteen) run under it.
class FaultUntilFirstPause : public platform::Clock {
public:
    FaultUntilFirstPause(platform::VirtualClock& pauses, sim::AdaptorSimulator& adaptor)
        : pauses_(pauses), adaptor_(adaptor)
    {
    }
    // Reads the fixture's clock, so that the test can still take the sum of all pauses from there.
    std::uint32_t TickCount() override { return pauses_.TickCount(); }
    void Sleep(int milliseconds) override
    {
        // An empty set of faults restores normal replies. Later pauses set the same empty set
        // again, which changes nothing.
        adaptor_.SetFaults({});
        pauses_.Sleep(milliseconds);
    }

private:
    platform::VirtualClock& pauses_;
    sim::AdaptorSimulator& adaptor_;
};

struct CutErase {
    const char* name;
    sim::AdaptorFaults faults;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const CutErase& cut, std::ostream* out)
{
    *out << cut.name;
}

class EraseCutShort : public ReaderOnPty, public ::testing::WithParamInterface<CutErase> {};

TEST_P(EraseCutShort, StillSendsTheRestOfTheSequenceAndAnswersFalse)
{
    reader.Load(sim::ReaderRecords(3), 5, 5, 12, 1);
    FaultUntilFirstPause clock(pauses, simulator);
    // Takes over from the fixture's clock for this test only. It must come after the clock it
    // installs, so that it ends first.
    platform::ScopedClock installed(clock);
    // Set after loading and right before the erase, so that the wake-up is the first transaction
    // to run under the faults.
    simulator.SetFaults(GetParam().faults);

    EXPECT_FALSE(kalveroR->EraseAndSetGracePeriods(30, 60));
    // The erase arrived, and so did every command after it.
    EXPECT_EQ(reader.controller.Erasures(), 1);
    // The answer is false although the records are gone: false means that some step was not
    // confirmed, not that the flash is unchanged.
    EXPECT_EQ(reader.RecordCount(), 0);
    EXPECT_TRUE(reader.controller.ZoneCode().has_value());
    EXPECT_EQ(Bytes(reader.controller.Flash().begin() + 10, reader.controller.Flash().begin() + 14),
              (Bytes{0x00, 0x3C, 0x00, 0x1E}));
    EXPECT_EQ(reader.controller.EndErasures(), 1);
    EXPECT_EQ(reader.clock.Register(0x08), 0x0A);
    // The same seven pauses as in an erase without faults, so no step was left out. A reader that
    // does not wake gets only five.
    EXPECT_EQ(pauses.TickCount(), 7u * 200);
}

// Eighteen is one short of the erase's nineteen replies, and six is as many as the wake-up brings,
// so the wake-up itself succeeds in both cases. The names become part of the test names, where
// GoogleTest allows no spaces and no duplicates.
INSTANTIATE_TEST_SUITE_P(Faults, EraseCutShort,
                         ::testing::Values(CutErase{"LastReplyMissing", {.repliesCutTo = 18}},
                                           CutErase{"NoReplyPastTheWakeUps", {.repliesCutTo = 6}},
                                           CutErase{"GarbledEcho", {.wrongEchoAt = 30}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderOnPty, SendCommandWritesToTheControllerBetweenWakeAndRearm)
{
    const unsigned char command[] = {0x06, 0x00, 0x0A, 0x00, 0x14};
    EXPECT_TRUE(kalveroR->SendCommand(command, 5));
    EXPECT_EQ(reader.controller.LastCommand(), Bytes(command, command + 5));
    EXPECT_EQ(pauses.TickCount(), 200u);
    EXPECT_FALSE(kalveroR->SendCommand(command, 0));
}

// Outside a download every question reads the flash: what another reader object on the same
// adaptor wrote is seen at once.
TEST_F(ReaderOnPty, GracePeriodsAreReadFromTheFlashAtEveryCall)
{
    reader.Load(sim::ReaderRecords(1), 30, 60, 12, 1);
    // Released through its own Destroy at the end of the test body, which is before TearDown
    // destroys the adaptor that both readers share.
    std::unique_ptr<KalveroR, void (*)(KalveroR*)> other(ZKELCreateKalveroR(adaptor), [](KalveroR* r) { r->Destroy(); });
    int cold = 0, hot = 0;
    ASSERT_TRUE(kalveroR->GetGracePeriods(&cold, &hot));
    EXPECT_EQ(std::pair(cold, hot), std::pair(30, 60));

    ASSERT_TRUE(other->SetGracePeriods(45, 90));
    ASSERT_TRUE(kalveroR->GetGracePeriods(&cold, &hot));
    EXPECT_EQ(std::pair(cold, hot), std::pair(45, 90));
    // A download holds the periods while it runs. The write after it shows that they are dropped
    // at its end.
    ASSERT_TRUE(kalveroR->DownloadRecords(nullptr, nullptr));
    ASSERT_TRUE(other->SetGracePeriods(5, 10));
    ASSERT_TRUE(kalveroR->GetGracePeriods(&cold, &hot));
    EXPECT_EQ(std::pair(cold, hot), std::pair(5, 10)) << "nothing kept past a download";
}

// What a record's alarm test asks during a download, and what it puts on the wire.
std::vector<std::pair<int, int>> askedDuringDownload;
std::vector<std::size_t> transactionsWhenAsked;
// The callback receives nothing but the record, so the test leaves everything else in these
// variables. All three must be set before the download starts: the two pointers are used
// unchecked, and calling an empty std::function throws.
std::function<void()> afterAsking;
KalveroR* downloading = nullptr;
sim::AdaptorSimulator* wire = nullptr;
void AskGracePeriods(KalveroRRecord* record)
{
    int cold = -1, hot = -1;
    // The download's own transactions are counted too, so only the difference across the question
    // tells what the question itself sent.
    const std::size_t before = wire->TransactionsSeen();
    EXPECT_TRUE(downloading->GetGracePeriods(&cold, &hot));
    transactionsWhenAsked.push_back(wire->TransactionsSeen() - before);
    askedDuringDownload.emplace_back(cold, hot);
    afterAsking();
    record->Destroy();
}

// A download reads the grace periods with the record count and answers them to its records'
// alarm tests until it ends: no wire transaction per record, whatever the flash holds meanwhile.
TEST_F(ReaderOnPty, DownloadAnswersThePeriodsReadAtItsStartToItsRecords)
{
    reader.Load(sim::ReaderRecords(3), 30, 60, 12, 1);
    askedDuringDownload.clear();
    transactionsWhenAsked.clear();
    downloading = kalveroR;
    wire = &simulator;
    // Byte 13 is the low byte of the cold period, so the flash says 45 from the first record on,
    // while the download must go on answering 30.
    afterAsking = [this] { reader.controller.Flash()[13] = 45; };  // the cold period changes
    ASSERT_TRUE(kalveroR->DownloadRecords(nullptr, AskGracePeriods));
    EXPECT_EQ(askedDuringDownload, (std::vector<std::pair<int, int>>(3, {30, 60})));
    EXPECT_EQ(transactionsWhenAsked, (std::vector<std::size_t>(3, 0)));
    // Three records and the base year are 8488 bytes, which makes three chunks. Reading the
    // periods separately would show here as an extra read.
    EXPECT_EQ(reader.controller.FlashReads(), 1 + 3) << "the count with the periods, then three chunks of records";

    int cold = 0, hot = 0;
    ASSERT_TRUE(kalveroR->GetGracePeriods(&cold, &hot));
    EXPECT_EQ(std::pair(cold, hot), std::pair(45, 60)) << "read again once the download ended";
}

TEST_F(ReaderOnPty, ProbeAsksTheAdaptorThenTheReader)
{
    EXPECT_TRUE(kalveroR->Probe("COM5"));
    EXPECT_FALSE(kalveroR->Probe("/dev/kalv-no-such-port"));
}

// The clock and the zone code under the PC's zone.
class ClockUnderZone : public ReaderOnPty {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        // Copied before the base set-up calls setenv, which may invalidate the pointer from
        // getenv. The flag beside it keeps an unset TZ apart from an empty one, since the two
        // select different zones.
        savedZone_ = zone ? zone : "";
        hadZone_ = zone != nullptr;
        ReaderOnPty::SetUp();
    }
    void TearDown() override
    {
        ReaderOnPty::TearDown();
        if (hadZone_)
            setenv("TZ", savedZone_.c_str(), 1);
        else
            unsetenv("TZ");
        // Setting the variable alone is not enough: localtime_r need not look at TZ again until
        // tzset has been called.
        tzset();
    }
    static void UseZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::string savedZone_;
    bool hadZone_ = false;
};

TEST_F(ClockUnderZone, SetClockSendsZoneYearAndLocalTime)
{
    // POSIX zone strings count positive to the west, so UTC-1 lies an hour east. The code is the
    // offset in half hours, with 0x20 added for east: one hour east is 2 and gives 0x22, five west
    // is 10 or 0x0A, five and a half east is 11 and gives 0x2B.
    const std::pair<const char*, unsigned char> cases[] = {
        {"UTC0", 0x00}, {"UTC-1", 0x22}, {"EST5", 0x0A}, {"IST-5:30", 0x2B}};
    reader.clock.SetWallTime({});  // far off: 1900
    for (const auto& [zone, code] : cases) {
        UseZone(zone);
        ASSERT_TRUE(kalveroR->SetClock()) << zone;
        EXPECT_EQ(reader.controller.ZoneCode(), code) << zone;

        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        EXPECT_EQ(reader.controller.Flash()[15], local.tm_year + 1900 - 2000);
        std::tm shown = reader.clock.WallTime();
        // Both values are local wall times. Passing both through timegm as if they were UTC
        // cancels the zone and leaves only the seconds that passed between setting and reading,
        // for which three are allowed.
        const double apart = std::difftime(timegm(&shown), timegm(&local));
        EXPECT_LE(std::abs(apart), 3) << zone;
        EXPECT_TRUE(reader.clock.Running()) << zone;
    }
}

TEST_F(ClockUnderZone, ZoneCodeCountsDaylightSaving)
{
    const std::time_t winter = 1673784000;  // 2023-01-15 12:00 UTC
    const std::time_t summer = 1689422400;  // 2023-07-15 12:00 UTC
    struct Case {
        const char* zone;
        std::time_t when;
        unsigned char code;
    };
    // The offset is the one in force at the given moment, so the result does not depend on the day
    // of the test run. In summer CET is two hours east, 4 half hours and 0x24, and EST5EDT is four
    // hours west, 8 half hours and 0x08.
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, 0x22}, {"CET-1CEST,M3.5.0,M10.5.0/3", summer, 0x24},
        {"EST5EDT,M3.2.0,M11.1.0", winter, 0x0A},     {"EST5EDT,M3.2.0,M11.1.0", summer, 0x08},
    };
    for (const Case& c : cases) {
        UseZone(c.zone);
        EXPECT_EQ(KalveroRImp::TimeZoneCode(c.when), c.code) << c.zone << " " << c.when;
    }
}

}  // namespace
}  // namespace ZKEL
