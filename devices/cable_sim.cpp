/*
 * Simulates a logger on a serial cable against a clock that moves by counted busy loops and by the
 * cost of each port call. A program drives it through the Port that Open returns, and each
 * modem-line call advances the clock, lets Update bring the logger's handshake up to that time and
 * then samples or changes the lines. LineEdges turns the level changes into handshake answers, I2C
 * starts and stops, or clock edges, and the latter step the slave that moves bytes to and from
 * bus_. Serial bytes take a separate path, from Write through received_ back to Read.
 */
#include "devices/cable_sim.h"

#include <cmath>
#include <stdexcept>

namespace sim {

// Members initialise in declaration order: loopCounter_ must be in place before loopsAtStart_
// calls it. Loops run before construction therefore cost no time.
CableClock::CableClock(std::function<std::uint64_t()> loopCounter, double microsecondsPerLoop, std::uint32_t startMs)
    : loopCounter_(std::move(loopCounter)),
      msPerLoop_(microsecondsPerLoop / 1000.0),
      loopsAtStart_(loopCounter_()),
      baseMs_(startMs)
{
}

double CableClock::NowMs() const
{
    // The loop part is computed afresh from the total, so only explicit advances build up in
    // baseMs_. With 0.5 microseconds a loop, 2000 loops add 1 ms.
    return baseMs_ + static_cast<double>(loopCounter_() - loopsAtStart_) * msPerLoop_;
}

std::uint32_t CableClock::TickCount()
{
    baseMs_ += tickCallMs;
    // Going through 64 bits makes the tick wrap at 2^32 ms; converting a larger double straight to
    // 32 bits would be undefined.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::floor(NowMs())));
}

// The handle the program holds; it outlives the simulator harmlessly.
class CableSimulator::Port : public platform::SerialPort {
public:
    explicit Port(CableSimulator* cable) : cable_(cable) {}
    ~Port() override
    {
        // Port and simulator point at each other without owning, and whichever dies first clears
        // the other's pointer. Clearing open_ here lets Open succeed again.
        if (cable_ != nullptr) {
            cable_->open_ = false;
            cable_->port_ = nullptr;
        }
    }
    void Detach() { cable_ = nullptr; }

    bool Configure(int, const platform::SerialTimeouts& timeouts) override
    {
        if (cable_ == nullptr)
            return false;
        // Of the settings only the constant read time-out matters to the simulation; Read charges
        // it to the clock.
        cable_->readTimeoutMs_ = timeouts.readTotalConstantMs;
        return true;
    }
    int Write(const void* data, int length) override
    {
        if (cable_ == nullptr)
            return -1;
        // The full length is reported even if the break or echoBytes swallows bytes, so the loss
        // shows only when the echo is read back.
        cable_->Write(static_cast<const std::uint8_t*>(data), length);
        return length;
    }
    int Read(void* data, int length) override
    {
        return cable_ == nullptr ? -1 : cable_->Read(static_cast<std::uint8_t*>(data), length);
    }
    bool Purge() override
    {
        if (cable_ != nullptr)
            cable_->received_.clear();
        return cable_ != nullptr;
    }
    bool SetDtr(bool on) override { return Line(true, on); }
    bool SetRts(bool on) override { return Line(false, on); }
    bool GetModemStatus(platform::ModemStatus* status) override
    {
        if (cable_ == nullptr)
            return false;
        *status = cable_->Status();
        return true;
    }
    bool SetBreak(bool on) override
    {
        if (cable_ != nullptr)
            cable_->break_ = on;
        return cable_ != nullptr;
    }

private:
    bool Line(bool dtr, bool on)
    {
        if (cable_ != nullptr)
            cable_->SetLine(dtr, on);
        return cable_ != nullptr;
    }

    CableSimulator* cable_;
};

// The negated comparison also rejects NaN, which a plain "<= 0" test would let through.
CableSimulator::CableSimulator(CableClock& clock, const CableSettings& settings)
    : clock_(clock), settings_(settings)
{
    // The PC's polling loops rely on time passing with every line call.
    if (!(settings.lineCallMicroseconds > 0))
        throw std::invalid_argument("cable simulator: a modem-line call must take some time");
    nextCall_ = clock_.NowMs() + settings_.handshake.callPeriodMs;
}

CableSimulator::~CableSimulator()
{
    // A port that outlives the simulator must lose its pointer here; afterwards its calls fail
    // instead of reaching a destroyed object.
    if (port_ != nullptr)
        port_->Detach();
}

std::unique_ptr<platform::SerialPort> CableSimulator::Open()
{
    clock_.Advance(settings_.lineCallMicroseconds / 1000.0);  // a refused open costs a call too
    if (faults_.openFails || open_)
        return nullptr;
    open_ = true;
    ++opens_;
    auto port = std::make_unique<Port>(this);
    // The caller owns the port; this plain pointer serves only to detach it.
    port_ = port.get();
    return port;
}

bool CableSimulator::Sda() const
{
    // A wire is high only when nobody pulls it, so the PC's letting go gives no edge while the
    // logger or the slave still holds it low.
    return !(dtr_ || loggerHolds_ || slaveSdaLow_);
}

bool CableSimulator::Scl() const
{
    return !(rts_ || loggerHolds_ || faults_.clockHeldLow);
}

void CableSimulator::SetLine(bool dtr, bool on)
{
    ++lineCalls_;
    clock_.Advance(settings_.lineCallMicroseconds / 1000.0);
    // The logger catches up before the old levels are sampled. Otherwise the start or end of its
    // own call would look like an edge made by the PC.
    Update();
    const bool sda = Sda(), scl = Scl();
    (dtr ? dtr_ : rts_) = on;
    LineEdges(sda, scl);
}

platform::ModemStatus CableSimulator::Status()
{
    ++lineCalls_;
    clock_.Advance(settings_.lineCallMicroseconds / 1000.0);
    Update();
    platform::ModemStatus status;
    // A status line reads on when its wire is low, hence the inversion.
    status.cts = !Scl();
    status.dsr = !Sda();
    status.ri = dtr_ && !faults_.riBroken;
    return status;
}

void CableSimulator::Write(const std::uint8_t* data, int length)
{
    // Time passes even when the break keeps the bytes from coming back: 96 bytes take 100 ms.
    clock_.Advance(length * 10 * 1000.0 / 9600);  // ten bits a byte at 9600 baud
    if (break_)
        return;
    const int echoed = faults_.echoBytes ? std::min(length, *faults_.echoBytes) : length;
    received_.insert(received_.end(), data, data + echoed);
}

int CableSimulator::Read(std::uint8_t* data, int length)
{
    int got = 0;
    while (got < length && !received_.empty()) {
        data[got++] = received_.front();
        received_.pop_front();
    }
    // A short read costs the whole time-out once, however many bytes it got; a satisfied read
    // costs nothing.
    if (got < length)
        clock_.Advance(readTimeoutMs_);  // the read waits out its time-out
    return got;
}

void CableSimulator::Update()
{
    // With no logger the state stays Waiting, so LineEdges ignores the edges and only the PC moves
    // the wires.
    if (!settings_.loggerAttached)
        return;
    const LoggerHandshake& h = settings_.handshake;
    const double now = clock_.NowMs();
    // Runs through every state change due by now, taking each deadline from the previous one so
    // that rare calls lose no time. With the defaults and a clock started at 0, an update at 120
    // ms passes the call of 50 to 55, listening until 65, the call of 100 to 105 and listening
    // until 115, then waits for 150.
    for (;;) {
        switch (logger_) {
        case Logger::Waiting:
            if (now < nextCall_)
                return;
            logger_ = Logger::Calling;
            loggerHolds_ = true;
            callEnd_ = nextCall_ + h.callLengthMs;
            nextCall_ += h.callPeriodMs;
            break;
        case Logger::Calling:
            if (now < callEnd_)
                return;
            logger_ = Logger::Listening;
            loggerHolds_ = false;
            listenEnd_ = callEnd_ + h.answerWaitMs;
            answerStart_.reset();
            break;
        case Logger::Listening:
            // An answer already begun keeps the logger listening past listenEnd_ until LineEdges
            // sees SDA released.
            if (answerStart_ || now < listenEnd_)
                return;
            logger_ = Logger::Waiting;
            break;
        case Logger::Serving:
            if (now < windowEnd_)
                return;
            EndWindow();
            break;
        }
    }
}

void CableSimulator::EndWindow()
{
    bus_.Stop();
    slave_ = Slave::Idle;
    slaveSdaLow_ = false;
    logger_ = Logger::Waiting;
    // The next call is due the moment the window closes, so Update's loop goes straight on to it.
    nextCall_ = windowEnd_;
}

void CableSimulator::LineEdges(bool sdaBefore, bool sclBefore)
{
    const bool sda = Sda(), scl = Scl();
    if (logger_ == Logger::Listening) {
        // The answer: SDA held low under a released SCL, then let go.
        if (scl && sdaBefore && !sda) {
            answerStart_ = clock_.NowMs();
        } else if (answerStart_ && !sdaBefore && sda) {
            // An answer that is too short, or released under a low SCL, is dropped. With the
            // defaults, SDA low from 57 to 73 ms lasts 16 ms, is accepted and opens the window
            // until 873.
            if (scl && clock_.NowMs() - *answerStart_ >= settings_.handshake.answerMinMs) {
                ++handshakes_;
                logger_ = Logger::Serving;
                windowEnd_ = clock_.NowMs() + settings_.handshake.windowMs;
                slave_ = Slave::Idle;
            }
            answerStart_.reset();
        }
        return;
    }
    if (logger_ != Logger::Serving)
        return;
    // Data bits change under a low SCL, so an SDA change while SCL stays high can only be a start
    // or a stop.
    if (sclBefore && scl && sda != sdaBefore) {
        if (!sda) {  // start, or a repeated start
            bus_.Start();
            slave_ = Slave::Receiving;
            addressPhase_ = true;
            bits_ = 0;
            shift_ = 0;
        } else {  // stop
            bus_.Stop();
            slave_ = Slave::Idle;
        }
        slaveSdaLow_ = false;
        return;
    }
    if (!sclBefore && scl)
        ClockRises();
    else if (sclBefore && !scl)
        ClockFalls();
}

void CableSimulator::ClockRises()
{
    if (slave_ == Slave::Receiving) {
        // Bits arrive highest first and are sampled on the rise; ClockFalls acts on them once SCL
        // is low again.
        shift_ = static_cast<std::uint8_t>(shift_ << 1 | (Sda() ? 1 : 0));
        ++bits_;
    } else if (slave_ == Slave::AckIn) {
        masterAcked_ = !Sda();
    }
}

void CableSimulator::LoadByteToSend()
{
    shift_ = bus_.Read(true);
    bits_ = 0;
    // The top bit goes on the wire at once, since the master samples it on the next rise.
    slaveSdaLow_ = (shift_ & 0x80) == 0;
    slave_ = Slave::Sending;
}

void CableSimulator::ClockFalls()
{
    switch (slave_) {
    case Slave::Receiving:
        // The fall that follows a start finds bits_ at 0 and does nothing. After the eighth bit
        // the byte goes to the bus, and the lowest bit of an address byte picks the direction:
        // 0xA1 reads, 0xA0 writes.
        if (bits_ == 8) {
            const bool acknowledged = bus_.Write(shift_);
            if (addressPhase_)
                readMode_ = (shift_ & 1) != 0;
            addressPhase_ = false;
            slaveSdaLow_ = acknowledged;
            slave_ = acknowledged ? Slave::AckOut : Slave::Ignoring;
        }
        break;
    case Slave::AckOut:
        // The ninth clock is over, so the acknowledge is released before the next byte; when
        // reading, LoadByteToSend may pull SDA low again.
        slaveSdaLow_ = false;
        if (readMode_) {
            LoadByteToSend();
        } else {
            slave_ = Slave::Receiving;
            bits_ = 0;
            shift_ = 0;
        }
        break;
    case Slave::Sending:
        // bits_ counts the bits already clocked out. For 0x5A the first bit is 0 and holds SDA
        // low; after one fall, 0x5A << 1 has its top bit set and SDA is released.
        if (++bits_ < 8) {
            slaveSdaLow_ = ((shift_ << bits_) & 0x80) == 0;
        } else {
            slaveSdaLow_ = false;
            slave_ = Slave::AckIn;
        }
        break;
    case Slave::AckIn:
        // A master that leaves SDA high wants no more bytes, and the slave stays off the wire
        // until the next start.
        if (masterAcked_)
            LoadByteToSend();
        else
            slave_ = Slave::Ignoring;
        break;
    default:
        break;
    }
}

}  // namespace sim
