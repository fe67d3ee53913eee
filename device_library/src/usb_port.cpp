#include "usb_port.h"

namespace ZKEL {

USBPortW32::USBPortW32(const char* portName)
{
    port_ = platform::OpenSerialPort(portName, &lastError_);
    if (!port_)
        return;

    // Reads give up after 200 ms between two bytes or 100 ms per requested byte in all;
    // writes never time out. A port that refuses a setting may still serve, so results are not checked.
    platform::SerialTimeouts timeouts;
    timeouts.readIntervalMs = 200;
    timeouts.readTotalMultiplierMs = 100;
    port_->Configure(115200, timeouts);
    port_->SetDtr(true);
    port_->SetRts(true);
}

int USBPortW32::Write(int length, const void* data)
{
    return port_ ? port_->Write(data, length) : -1;
}

int USBPortW32::Read(int length, void* data)
{
    return port_ ? port_->Read(data, length) : -1;
}

void USBPortW32::Purge()
{
    if (port_)
        port_->Purge();
}

}  // namespace ZKEL
