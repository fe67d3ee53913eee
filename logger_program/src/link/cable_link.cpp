/*
 * Runs an I2C bus over a COM port by setting and sampling its modem lines. The bus functions put
 * the wanted levels into CableState, DriveCableLines sends them out, and ReadCableLines brings the
 * sampled levels back. Bytes are built from single clocked bits, and a clock that reads low after
 * its release ends the byte and marks the transfer as failed. A transfer begins with
 * StartCommunication, which also opens the time window, then ProbeAddressWidth, whose result
 * DeviceByte depends on. The port is opened on first need and stays in the slot until it is
 * closed.
 */
#include "cable_link.h"

#include <array>
#include <cstdio>

#include "cable_timing.h"
#include "language_catalogue.h"
#include "memory_layout.h"
#include "platform/clock/clock.h"
#include "platform/win/win.h"
#include "text_format.h"

// The out levels are only wishes until DriveCableLines runs, so a changed field may stay pending
// across calls.
CableLinkState CableState;

namespace {

// Sent through the cable's TxD-to-RxD loop by the echo test.
constexpr std::array<std::uint8_t, 4> EchoPattern{0x55, 0xAA, 0x0F, 0xF0};

// Each handshake phase gives up this long after the handshake began.
constexpr std::uint32_t HandshakeLimitMs = 3000;

// The opener is built on first use, so it exists whenever it is first asked for. While it is
// empty, OpenByName opens the real port.
CablePortOpener& PortOpener()
{
    static CablePortOpener opener;
    return opener;
}

// The port, or null with the errno value of the failed open in error (0 for a test's opener).
std::unique_ptr<platform::SerialPort> OpenByName(const std::string& name, int& error)
{
    error = 0;
    if (PortOpener())
        return PortOpener()(name);
    return platform::OpenSerialPort(name, &error);
}

std::uint32_t Now()
{
    return platform::CurrentClock().TickCount();
}

// Only sets the flag. It stays set until the next byte begins, which is how the bit loops notice a
// clock that stuck inside a bit function.
void StuckCheck()
{
    if (CableState.sclIn == 0)
        CableState.clockStuck = true;
}

// Drives the levels, then samples with the stuck check: the step after releasing SCL.
void DriveAndCheck(PortSlot& slot)
{
    DriveCableLines(slot);
    ReadCableLines(slot);
    StuckCheck();
}

void SetLevels(int sda, int scl)
{
    CableState.sdaOut = sda;
    CableState.sclOut = scl;
}

bool BothLow()
{
    return CableState.sdaIn == 0 && CableState.sclIn == 0;
}

bool BothHigh()
{
    return CableState.sdaIn == 1 && CableState.sclIn == 1;
}

int HandshakeFailure(PortSlot& slot, int code)
{
    SetCableErrorText(slot, "Start communication error");
    return code;
}

int ProbeFailure(PortSlot& slot, int code)
{
    SetCableErrorText(slot, "Reading memory error");
    return code;
}

}  // namespace

void SetCableErrorText(PortSlot& slot, const char* text)
{
    slot.lastErrorText = slot.cablePort || slot.openRefusal.empty() ? Translate(text) : slot.openRefusal;
}

void SetCablePortOpener(CablePortOpener opener)
{
    PortOpener() = std::move(opener);
}

// A failed open is not remembered: each later call tries again, and so does every line read or
// drive made without a port.
platform::SerialPort* OpenCablePort(PortSlot& slot)
{
    if (slot.cablePort)
        return slot.cablePort.get();
    // Sixteen characters hold even the longest int: "COM-2147483648" takes 14 and the terminator
    // one more.
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", slot.comNumber);
    int error = 0;
    std::unique_ptr<platform::SerialPort> port = OpenByName(name, error);
    // Rewritten at each attempt, so a successful open clears the reason left by an earlier
    // refusal.
    slot.openRefusal = error != 0 ? OpenRefusalText(slot.comNumber) : std::string();
    if (!port)
        return nullptr;
    port->SetBreak(false);
    platform::SerialTimeouts timeouts;
    // Bounds the wait in CableEchoTest, where a cable without the loop sends nothing back.
    timeouts.readTotalConstantMs = 1000;
    port->Configure(9600, timeouts);
    port->SetBreak(true);
    slot.cablePort = std::move(port);
    return slot.cablePort.get();
}

void CloseCablePort(PortSlot& slot)
{
    if (!slot.cablePort)
        return;
    slot.cablePort->SetBreak(false);
    slot.cablePort.reset();
}

void SetCableBreak(PortSlot& slot, bool on)
{
    if (slot.cablePort)
        slot.cablePort->SetBreak(on);
}

void ReadCableLines(PortSlot& slot)
{
    // Both inputs start low, so a missing port or a failed status call reads as two low lines.
    // StartCommunication can take that for the logger's call and then gives up with code 3, as no
    // line ever rises.
    CableState.sclIn = 0;
    CableState.sdaIn = 0;
    platform::SerialPort* port = OpenCablePort(slot);
    platform::ModemStatus status;
    if (port == nullptr || !port->GetModemStatus(&status))
        return;
    // The lines are inverted: an active CTS or DSR means a low bus level, just as DriveCableLines
    // activates RTS or DTR to pull low.
    CableState.sclIn = status.cts ? 0 : 1;
    CableState.sdaIn = status.dsr ? 0 : 1;
}

void DriveCableLines(PortSlot& slot)
{
    platform::SerialPort* port = OpenCablePort(slot);
    if (port == nullptr)
        return;
    // SCL first: a falling clock then always comes before the data change it allows.
    port->SetRts(CableState.sclOut == 0);
    port->SetDtr(CableState.sdaOut == 0);
    BitDelay();
}

int CableEchoTest(platform::SerialPort& port)
{
    port.SetBreak(true);
    DelayMs(100);
    port.Purge();
    // A port in break cannot send data, so break is off during the test and set again afterwards,
    // whether it passed or not.
    port.SetBreak(false);
    int passed = 0;
    if (port.Write(EchoPattern.data(), static_cast<int>(EchoPattern.size())) == static_cast<int>(EchoPattern.size())) {
        std::array<std::uint8_t, EchoPattern.size()> back{};
        const int got = port.Read(back.data(), static_cast<int>(back.size()));
        passed = got == static_cast<int>(EchoPattern.size()) && back == EchoPattern ? 1 : 0;
    }
    port.SetBreak(true);
    return passed;
}

int DetectCable(PortSlot& slot)
{
    platform::SerialPort* port = OpenCablePort(slot);
    if (port == nullptr) {
        if (!slot.openRefusal.empty())
            slot.lastErrorText = slot.openRefusal;
        return 0;
    }
    platform::ModemStatus on, off;
    // RI must go on with DTR and off again with it; one sample alone could come from a line that
    // is constantly on or off. The chain stops at the first failure, and then the echo test is
    // skipped.
    const bool riFollows = port->SetDtr(true) && port->GetModemStatus(&on) && on.ri && port->SetDtr(false) &&
                           port->GetModemStatus(&off) && !off.ri;
    if (riFollows && CableEchoTest(*port) == 1)
        return 1;
    // Only a detected cable keeps its port open.
    CloseCablePort(slot);
    return 0;
}

void BusIdle(PortSlot& slot)
{
    SetLevels(1, 1);
    DriveCableLines(slot);
}

// SDA is released before SCL rises, so this also works as a repeated start in the middle of a
// transfer. The start itself is SDA falling while SCL is high.
void BusStart(PortSlot& slot)
{
    CableState.sdaOut = 1;
    DriveCableLines(slot);
    CableState.sclOut = 1;
    DriveAndCheck(slot);
    CableState.sdaOut = 0;
    DriveCableLines(slot);
    CableState.sclOut = 0;
    DriveCableLines(slot);
}

void BusStop(PortSlot& slot)
{
    CableState.sdaOut = 0;
    DriveCableLines(slot);
    CableState.sclOut = 0;
    DriveCableLines(slot);
    CableState.sclOut = 1;
    DriveAndCheck(slot);
    CableState.sdaOut = 1;
    DriveCableLines(slot);
}

void BusWriteBit(PortSlot& slot, int bit)
{
    CableState.sdaOut = bit ? 1 : 0;
    DriveCableLines(slot);
    CableState.sclOut = 1;
    DriveAndCheck(slot);
    // The next drive lowers SCL before it changes SDA.
    CableState.sclOut = 0;
    // After a 0 the falling clock stays pending until the next drive. After a 1 it is driven at
    // once, and SDA is then only noted as low, so that BusReadBit sees it must release the line.
    if (bit) {
        DriveCableLines(slot);
        CableState.sdaOut = 0;
    }
}

void BusReadBit(PortSlot& slot, int* bit)
{
    // SDA must be released before the other side can drive it. After a previous read bit it is
    // still released and the extra drive is saved.
    if (CableState.sdaOut == 0) {
        CableState.sdaOut = 1;
        DriveCableLines(slot);
    }
    CableState.sclOut = 1;
    DriveAndCheck(slot);
    *bit = CableState.sdaIn;
    CableState.sclOut = 0;
    DriveCableLines(slot);
}

void BusWriteByte(PortSlot& slot, std::uint8_t byte, bool* acknowledged)
{
    CableState.transferError = false;
    CableState.clockStuck = false;
    for (int k = 7; k >= 0 && !CableState.clockStuck; --k)
        BusWriteBit(slot, (byte >> k) & 1);
    // Starts as not acknowledged, since the ninth clock is skipped when the clock stuck.
    int ack = 1;
    if (!CableState.clockStuck)
        BusReadBit(slot, &ack);
    *acknowledged = !CableState.clockStuck && ack == 0;
    if (!*acknowledged) {
        CableState.transferError = true;
        BusIdle(slot);
    }
}

namespace {

// Eight bits, most significant first, stopping at a stuck clock.
std::uint8_t ReadEightBits(PortSlot& slot)
{
    CableState.transferError = false;
    CableState.clockStuck = false;
    std::uint8_t value = 0;
    for (int k = 0; k < 8 && !CableState.clockStuck; ++k) {
        int bit = 0;
        BusReadBit(slot, &bit);
        // Earlier bits move up as each arrives: 1, 0, 1 gives 1, 2, 5.
        value = static_cast<std::uint8_t>(value << 1 | bit);
    }
    return value;
}

}  // namespace

// Has no result of its own: callers must look at CableState.transferError. The acknowledging 0
// leaves SCL's fall pending for the next bus call.
void BusReadByteAck(PortSlot& slot, std::uint8_t* byte)
{
    *byte = ReadEightBits(slot);
    if (!CableState.clockStuck)
        BusWriteBit(slot, 0);
    if (CableState.clockStuck) {
        CableState.transferError = true;
        BusIdle(slot);
    }
}

void BusReadByteLast(PortSlot& slot, std::uint8_t* byte, bool* ok)
{
    *byte = ReadEightBits(slot);
    // The ninth bit is read with SDA released, and that high level is itself the missing
    // acknowledgement that ends a read. Reading 0 there counts as a failure.
    int nack = 0;
    if (!CableState.clockStuck)
        BusReadBit(slot, &nack);
    *ok = !CableState.clockStuck && nack == 1;
    if (!*ok) {
        CableState.transferError = true;
        BusIdle(slot);
    }
}

int StartCommunication(PortSlot& slot)
{
    const std::uint32_t t0 = Now();
    // One limit covers all three waits. The unsigned difference survives the tick counter's wrap:
    // from 0xFFFFFFF0 to 0x10 gives 32 ms.
    auto overdue = [t0] { return Now() - t0 > HandshakeLimitMs; };
    BusIdle(slot);

    // The logger calls by holding both lines low for more than 2 ms.
    int lowRun = 0;
    std::uint32_t lowRunTick = 0;
    for (;;) {
        if (overdue())
            return HandshakeFailure(slot, 1);
        ShortDelay();
        ReadCableLines(slot);
        if (!BothLow()) {
            lowRun = 0;
            continue;
        }
        if (lowRun++ == 0)
            lowRunTick = Now();
        // With the first low sample at tick 100, the call is accepted from tick 103 on. A single
        // sample that is not low on both lines starts the run anew.
        if (lowRun >= 2 && Now() - lowRunTick > 2)
            break;
    }
    // The window counts from the recognised call, so the remaining handshake, including the 30 ms
    // of delays below, is taken out of it.
    CableState.transferWindowStart = Now();

    // It lets go of the lines ...
    for (;;) {
        if (overdue())
            return HandshakeFailure(slot, 3);
        ReadCableLines(slot);
        if (CableState.sdaIn == 1 || CableState.sclIn == 1)
            break;
    }

    // ... and the bus must then stay idle for more than ten samples.
    int idleRun = 0;
    std::uint32_t idleRunTick = 0;
    for (;;) {
        if (overdue())
            return HandshakeFailure(slot, 7);
        ShortDelay();
        ReadCableLines(slot);
        if (!BothHigh()) {
            idleRun = 0;
            continue;
        }
        if (idleRun++ == 0)
            idleRunTick = Now();
        // The eleventh idle sample in a row ends the wait; idleRunTick serves only the message
        // below.
        if (idleRun > 10)
            break;
    }

    // The answer: SDA falls while SCL is released.
    SetLevels(0, 1);
    DriveCableLines(slot);
    DelayMs(20);
    BusIdle(slot);
    DelayMs(10);
    ReadCableLines(slot);
    if (BothHigh()) {
        ReadCableLines(slot);
        return 0;
    }
    HandshakeFailure(slot, 6);
    const std::string text = FormatText("60=%d 80=%d %ld %ld %ld %ld", lowRun, idleRun, static_cast<long>(t0),
                                        static_cast<long>(lowRunTick), static_cast<long>(idleRunTick),
                                        static_cast<long>(Now()));
    win::MessageBox(nullptr, text.c_str(), nullptr, win::MB_OK);
    return 6;
}

int ProbeAddressWidth(PortSlot& slot, bool handshakeFirst)
{
    // Stays 0 when the probe fails early, so one-byte addressing is then in force.
    slot.twoByteAddressing = 0;
    if (handshakeFirst)
        StartCommunication(slot);
    BusStart(slot);
    bool acknowledged = false;
    // Bit 0 set asks for a read, so the memory gives a byte from its current position without an
    // address being sent. This shows that it answers before the width is tested.
    BusWriteByte(slot, MainMemoryDevice | 1, &acknowledged);
    if (!acknowledged)
        return ProbeFailure(slot, 21);
    if (CableState.transferError)
        return ProbeFailure(slot, 22);
    std::uint8_t byte = 0;
    bool ok = false;
    BusReadByteLast(slot, &byte, &ok);
    if (!ok)
        return ProbeFailure(slot, 23);
    if (CableState.transferError)
        return ProbeFailure(slot, 24);
    // Only a one-byte part answers the device byte of its highest 256-byte block.
    BusStart(slot);
    BusWriteByte(slot, 0xAE, &acknowledged);
    // Here a missing acknowledgement is an answer, not a failure, though it leaves transferError
    // set until the next byte begins.
    if (!acknowledged)
        slot.twoByteAddressing = 1;
    BusStop(slot);
    return 0;
}

bool TransferWindowOver(std::uint32_t limitMs)
{
    // True from the limit itself: at 750 ms, 749 is still inside the window and 750 is over.
    return Now() - CableState.transferWindowStart >= limitMs;
}

bool WriteOk(PortSlot& slot, std::uint8_t byte)
{
    bool acknowledged = false;
    BusWriteByte(slot, byte, &acknowledged);
    return acknowledged && !CableState.transferError;
}

std::uint8_t DeviceByte(const PortSlot& slot, int address)
{
    // For address 0x0312 two-byte addressing keeps the device byte fixed and AddressRead sends
    // 0x03 and 0x12; otherwise the page goes into the device byte and only 0x12 follows.
    return slot.twoByteAddressing ? MainMemoryDevice : OneByteAddressDevice(address);
}

int Fail(PortSlot& slot, int code, const char* text)
{
    SetCableErrorText(slot, text);
    return code;
}
