#include "usb_adaptor.h"

#include <algorithm>

namespace ZKEL {

bool USBAdaptorImp::Open()
{
    if (port_)
        return true;
    auto port = std::make_unique<USBPortW32>(portName_.c_str());
    if (port->LastError() != 0)
        return false;
    port_ = std::move(port);

    // The adaptor answers the sync byte with one byte of no meaning; whatever comes back, or
    // nothing, the purge leaves the line clean for the first transaction.
    unsigned char byte = SyncByte;
    port_->Write(1, &byte);
    port_->Read(1, &byte);
    port_->Purge();
    return true;
}

void USBAdaptorImp::Close() { port_.reset(); }

bool USBAdaptorImp::Execute(unsigned char* replies, bool keepOpen)
{
    if (!Open()) {
        queue_.Clear();
        return false;
    }
    if (!queue_.Transmit(port_.get())) {
        Close();
        queue_.Clear();
        return false;
    }
    if (!keepOpen)
        Close();
    if (replies)
        std::copy(queue_.ReplyBytes().begin(), queue_.ReplyBytes().end(), replies);
    queue_.Clear();
    return true;
}

bool USBAdaptorImp::GetRevision(char* revision)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        queue_.Clear();
        const int index = queue_.ReplyIndex();
        queue_.QueueRevisionRequest();
        if (Execute(nullptr, false)) {
            *revision = static_cast<char>(queue_.ReplyBytes()[index]);
            return true;
        }
    }
    return false;
}

}  // namespace ZKEL

ZKEL_EXPORT ZKEL::USBAdaptor* ZKELCreateUSBAdaptor(const char* portName)
{
    return new ZKEL::USBAdaptorImp(portName);
}
