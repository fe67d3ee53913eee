// Serial ports by COM name, with the Win32 time-out rules the programs are written against.
#ifndef KALV_PLATFORM_SERIAL_PORT_H
#define KALV_PLATFORM_SERIAL_PORT_H

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The meaning of the Win32 communication time-outs, in milliseconds; 0 means no limit.
// A read ends when readIntervalMs passes between two bytes (counted from the first byte on), or
// when readTotalMultiplierMs * length + readTotalConstantMs passes in all; a write ends when
// writeTotalMultiplierMs * length + writeTotalConstantMs passes. Either then gives what it moved.
struct SerialTimeouts {
    int readIntervalMs = 0;
    int readTotalMultiplierMs = 0;
    int readTotalConstantMs = 0;
    int writeTotalMultiplierMs = 0;
    int writeTotalConstantMs = 0;
};

struct ModemStatus {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
};

// An open port. Every operation completes before it returns. Configure it before reading or
// writing. A port without modem lines (a pseudo-terminal) opens and carries data all the same;
// only the modem-line operations answer false on it.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Raw 8 data bits, no parity, one stop bit, no flow control, at the given rate
    // (the standard rates 1200 to 921600; any other rate answers false).
    virtual bool Configure(int baud, const SerialTimeouts& timeouts) = 0;
    virtual int Write(const void* data, int length) = 0;  // bytes written, or -1
    virtual int Read(void* data, int length) = 0;         // bytes read (fewer on a time-out), or -1
    virtual bool Purge() = 0;                             // drops pending input and output
    virtual bool SetDtr(bool on) = 0;  // false when the port has no modem lines
    virtual bool SetRts(bool on) = 0;  // false when the port has no modem lines
    virtual bool GetModemStatus(ModemStatus* status) = 0;  // false when the port has no modem lines
    virtual bool SetBreak(bool on) = 0;
};

// Opens a port by COM name ("COM5") or device path ("/dev/..."), exclusively: a port that is
// already open elsewhere fails. On failure gives null and an errno value in *error.
std::unique_ptr<SerialPort> OpenSerialPort(const std::string& name, int* error);

// The device a COM name stands for: the KALV_COM_MAP override ("COM5=/dev/pts/7,COM6=...", each
// device any path to a terminal, a link too) first, then COM1-32 -> /dev/ttyS0-31, COM33-64 ->
// /dev/ttyUSB0-31, COM65-96 -> /dev/ttyACM0-31. A /dev/ path stands as it is. Empty when the
// name maps to nothing.
std::string DevicePathForPort(const std::string& name);

// A KALV_COM_MAP entry that cannot be used, as it stands, and why: no terminal, or one that this
// user may not open.
struct ComMapProblem {
    std::string entry;
    std::string reason;
};
// Every such entry, in the map's order; none when the map is unset or sound.
std::vector<ComMapProblem> ComMapProblems();

// Why the device a COM name or device path stands for cannot carry a port, in the words of a
// map entry's reason: it is missing, no terminal, or one this user may not open. Empty when the
// device shows no such reason, or the name stands for no device.
std::string PortDeviceProblem(const std::string& name);

// A device that exists but that this user may not open for reading and writing, and the group
// whose members may (empty when its group may not either).
struct OpenRefusal {
    std::string device;
    std::string group;
    dev_t number = 0;  // one device, however many paths lead to it
};
// The kernel's permission test of an open, asked without opening: an open of a serial port moves
// its modem lines. None when the user may open the device, or when there is no such device.
std::optional<OpenRefusal> RefusedDevice(const std::string& device);
// The same for the device a COM name or device path stands for.
std::optional<OpenRefusal> RefusedPort(const std::string& name);

// The reverse: the COM name of a device, or empty. A map entry names the device by its path or
// by any path that resolves to the same character device (a link to it too): the device number
// given, else the one the path resolves to.
std::string PortNameForDevice(const std::string& devicePath, std::optional<dev_t> deviceNumber = std::nullopt);

}  // namespace platform

#endif
