// The logger on a serial cable: the cable's wiring on a COM port's modem lines, the logger's
// handshake and a bit-banged I2C slave that serves the devices on its bus (a LoggerSim's
// memories), as an in-process serial port.
//
// Wiring (a line "on" pulls its wire low; every wire is a wired AND of all who pull it):
// DTR pulls SDA low, RTS pulls SCL low, DSR reads SDA low and CTS reads SCL low; RI follows
// DTR; TxD loops to RxD while the break is off.
#ifndef KALV_DEVICES_CABLE_SIM_H
#define KALV_DEVICES_CABLE_SIM_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "devices/i2c_bus.h"
#include "platform/clock/clock.h"
#include "platform/serial/serial_port.h"

namespace sim {

// Time on a simulated PC: busy loops and port calls take time, and so does sleeping.
// The loop counter tells how many busy-loop steps have run so far.
class CableClock : public platform::Clock {
public:
    CableClock(std::function<std::uint64_t()> loopCounter, double microsecondsPerLoop, std::uint32_t startMs = 0);

    std::uint32_t TickCount() override;  // every call first costs tickCallMs
    void Sleep(int milliseconds) override { Advance(milliseconds); }
    void Advance(double milliseconds) { baseMs_ += milliseconds; }
    double NowMs() const;

    // A tick that moves when it is read, whatever the loops did: a machine too coarse to time.
    double tickCallMs = 0;

private:
    std::function<std::uint64_t()> loopCounter_;
    double msPerLoop_;
    std::uint64_t loopsAtStart_;
    double baseMs_;
};

// The logger's side of the handshake, in milliseconds.
struct LoggerHandshake {
    double callPeriodMs = 50;  // from one call's start to the next while nobody answers
    double callLengthMs = 5;   // both lines held low
    double answerWaitMs = 10;  // the answer must begin this soon after the call
    double answerMinMs = 15;   // SDA low under a released SCL for this long is the answer
    double windowMs = 800;     // the bus is served this long after the answer; then it calls again
};

struct CableFaults {
    bool riBroken = false;             // RI never follows DTR
    std::optional<int> echoBytes{};    // at most this many bytes of each write come back
    bool openFails = false;            // the port will not open
    bool clockHeldLow = false;         // SCL never rises
};

struct CableSettings {
    bool loggerAttached = true;  // false: a cable with nothing at its end
    double lineCallMicroseconds = 10;  // each modem-line call's cost; more than 0
    LoggerHandshake handshake{};
};

class CableSimulator {
public:
    // Throws std::invalid_argument for a line call costing nothing.
    CableSimulator(CableClock& clock, const CableSettings& settings = {});
    ~CableSimulator();
    CableSimulator(const CableSimulator&) = delete;
    CableSimulator& operator=(const CableSimulator&) = delete;

    // The port on the cable's end; null when it will not open or is open already.
    std::unique_ptr<platform::SerialPort> Open();

    // The logger's I2C bus; attach its devices while the port is idle.
    I2CBus& Bus() { return bus_; }
    void SetFaults(const CableFaults& faults) { faults_ = faults; }

    std::size_t Opens() const { return opens_; }
    std::size_t Handshakes() const { return handshakes_; }  // answers the logger accepted
    std::size_t LineCalls() const { return lineCalls_; }

private:
    class Port;
    friend class Port;
    enum class Logger { Waiting, Calling, Listening, Serving };
    enum class Slave { Idle, Receiving, AckOut, Sending, AckIn, Ignoring };

    // Port side.
    void SetLine(bool dtr, bool on);
    platform::ModemStatus Status();
    void Write(const std::uint8_t* data, int length);
    int Read(std::uint8_t* data, int length);

    bool Sda() const;
    bool Scl() const;
    void Update();  // brings the logger up to the clock
    void LineEdges(bool sdaBefore, bool sclBefore);
    void ClockRises();
    void ClockFalls();
    void LoadByteToSend();
    void EndWindow();

    CableClock& clock_;
    const CableSettings settings_;
    CableFaults faults_;
    I2CBus bus_;

    bool open_ = false;
    Port* port_ = nullptr;
    bool dtr_ = false, rts_ = false, break_ = true;
    int readTimeoutMs_ = 0;
    std::deque<std::uint8_t> received_;

    Logger logger_ = Logger::Waiting;
    double nextCall_ = 0, callEnd_ = 0, listenEnd_ = 0, windowEnd_ = 0;
    std::optional<double> answerStart_;
    bool loggerHolds_ = false;  // both lines, during a call

    Slave slave_ = Slave::Idle;
    bool slaveSdaLow_ = false;
    bool addressPhase_ = false, readMode_ = false, masterAcked_ = false;
    int bits_ = 0;
    std::uint8_t shift_ = 0;

    std::size_t opens_ = 0, handshakes_ = 0, lineCalls_ = 0;
};

}  // namespace sim

#endif
