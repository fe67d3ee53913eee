// The adaptor's serial port as the adaptor object uses it.
#ifndef KALV_USB_PORT_H
#define KALV_USB_PORT_H

#include <memory>

#include "platform/serial/serial_port.h"

namespace ZKEL {

class USBPort {
public:
    virtual ~USBPort() = default;
    virtual int Write(int length, const void* data) = 0;  // bytes written, or -1
    virtual int Read(int length, void* data) = 0;         // bytes read, or -1
    virtual void Purge() = 0;                             // drops pending input and output
    virtual int LastError() = 0;                          // 0 after a successful open
};

// Opens the named COM port exclusively at the adaptor's line settings. A failed open keeps its
// error code, and the object then does no I/O.
class USBPortW32 : public USBPort {
public:
    explicit USBPortW32(const char* portName);

    int Write(int length, const void* data) override;
    int Read(int length, void* data) override;
    void Purge() override;
    int LastError() override { return lastError_; }

private:
    std::unique_ptr<platform::SerialPort> port_;
    int lastError_ = 0;
};

}  // namespace ZKEL

#endif
