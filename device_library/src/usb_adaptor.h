// One USB adaptor on one named COM port: its command queue and the port opened when needed.
#ifndef KALV_USB_ADAPTOR_H
#define KALV_USB_ADAPTOR_H

#include <memory>
#include <string>

#include "dll_impl.h"
#include "libkalv.h"
#include "usb_port.h"
#include "usb_queue.h"

namespace ZKEL {

class USBAdaptorImp : public DLLImpl<USBAdaptor> {
public:
    explicit USBAdaptorImp(const char* portName) : portName_(portName) {}

    bool GetRevision(char* revision) override;
    USBQueue* GetQueue() override { return &queue_; }
    bool Execute(unsigned char* replies, bool keepOpen) override;

    bool Open();
    void Close();

private:
    std::unique_ptr<USBPort> port_;  // null while closed
    USBQueueImp queue_;
    std::string portName_;
};

}  // namespace ZKEL

#endif
