// The serial cable: the PC is I2C bus master on a COM port's modem lines (DTR is SDA out,
// RTS is SCL out, DSR is SDA in, CTS is SCL in), and meets the logger with a handshake on the
// same lines before every transfer.
#ifndef ZKDLW_CABLE_LINK_H
#define ZKDLW_CABLE_LINK_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/serial/serial_port.h"
#include "port_slots.h"

// The link state shared by every slot; only one transfer runs at a time.
struct CableLinkState {
    int sdaOut = 1;
    int sclOut = 1;
    int sdaIn = 0;
    int sclIn = 0;
    bool transferError = false;  // a byte was not acknowledged or the clock stuck
    bool clockStuck = false;     // SCL did not read 1 after the PC released it
    std::uint32_t transferWindowStart = 0;
};

extern CableLinkState CableState;

// A transfer that reads ends this long after the handshake, one that writes sooner.
constexpr std::uint32_t ReadWindowMs = 750;
constexpr std::uint32_t WriteWindowMs = 600;

// Opens a port by its COM name; null when it cannot be opened. The program opens real ports;
// tests put a simulated cable here.
using CablePortOpener = std::function<std::unique_ptr<platform::SerialPort>(const std::string& name)>;
void SetCablePortOpener(CablePortOpener opener);  // an empty opener restores the real one

// Leaves the failure's translated text in the slot, or, when the slot's port did not open and its
// device tells why, that reason: the failure then comes of that, whatever step it showed in.
void SetCableErrorText(PortSlot& slot, const char* text);

// Port and lines.
platform::SerialPort* OpenCablePort(PortSlot& slot);  // null when it cannot be opened
void CloseCablePort(PortSlot& slot);
void SetCableBreak(PortSlot& slot, bool on);
void ReadCableLines(PortSlot& slot);
void DriveCableLines(PortSlot& slot);
int CableEchoTest(platform::SerialPort& port);
int DetectCable(PortSlot& slot);

// I2C primitives.
void BusIdle(PortSlot& slot);
void BusStart(PortSlot& slot);
void BusStop(PortSlot& slot);
void BusWriteBit(PortSlot& slot, int bit);
void BusReadBit(PortSlot& slot, int* bit);
void BusWriteByte(PortSlot& slot, std::uint8_t byte, bool* acknowledged);
void BusReadByteAck(PortSlot& slot, std::uint8_t* byte);
void BusReadByteLast(PortSlot& slot, std::uint8_t* byte, bool* ok);
// Writes the byte; whether it was acknowledged within an unbroken transfer.
bool WriteOk(PortSlot& slot, std::uint8_t byte);
// The device byte that addresses the memory at address: the main memory's with two-byte
// addressing, else the one that carries the address's page.
std::uint8_t DeviceByte(const PortSlot& slot, int address);

// Leaves the translated text in the slot and gives code.
int Fail(PortSlot& slot, int code, const char* text);

// Transfer control: 0, or the failing phase's code (1, 3, 6, 7; 21 to 24 for the probe).
int StartCommunication(PortSlot& slot);
int ProbeAddressWidth(PortSlot& slot, bool handshakeFirst);
constexpr bool BuildSwitch()
{
    return true;
}

// True once the transfer window that the last handshake opened has run for `limitMs`.
bool TransferWindowOver(std::uint32_t limitMs);

#endif
