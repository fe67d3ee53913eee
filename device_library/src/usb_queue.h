// The adaptor's command list and its run as one transaction over an open port.
#ifndef KALV_USB_QUEUE_H
#define KALV_USB_QUEUE_H

#include <vector>

#include "dll_impl.h"
#include "libkalv.h"

namespace ZKEL {

class USBPort;

// Bytes of the adaptor's wire protocol.
inline constexpr unsigned char EndByte = 0xFF;   // ends every transaction
inline constexpr unsigned char SyncByte = 0x00;  // sent alone after opening; answered with one byte
inline constexpr int FrameCommandBytes = 14;     // a frame header carries its count k as k * 0x11

inline constexpr unsigned char OpRevision = 0x00;
inline constexpr unsigned char OpSetPin = 0x01;
inline constexpr unsigned char Op02 = 0x02;
inline constexpr unsigned char OpSetMode = 0x03;
inline constexpr unsigned char OpSetPage = 0x04;
inline constexpr unsigned char OpSetControl = 0x07;
inline constexpr unsigned char OpStop = 0x08;
inline constexpr unsigned char OpStart = 0x09;
inline constexpr unsigned char OpWriteByte = 0x0A;
inline constexpr unsigned char OpReadByte = 0x0B;
inline constexpr unsigned char OpReadLastByte = 0x0C;
inline constexpr unsigned char OpReadBytes = 0x0D;
inline constexpr unsigned char OpReadPages = 0x0F;

class USBQueueImp : public DLLImpl<USBQueue> {
public:
    void QueueRevisionRequest() override;
    void QueueSetMode(unsigned char mode) override;
    void QueueSetPin(unsigned char a, unsigned char b) override;
    void QueueOpcode02(unsigned char a) override;
    void QueueSetControl(bool x, bool y) override;
    void QueueStart() override;
    void QueueStop() override;
    void QueueWriteByte(unsigned char b) override;
    void QueueReadByte() override;
    void QueueReadLastByte() override;
    void QueueModeHigh() override;
    void QueueModeLow() override;
    void QueuePin21On() override;
    void QueuePin21Off() override;
    void QueueSetPage(int page) override;
    int QueueReadBytes(unsigned char n) override;
    int QueueReadPages(unsigned char n) override;
    int ReplyIndex() override;
    void Clear() override;

    // Runs the queued commands as one transaction: frames and end byte written at once, their
    // echo checked byte for byte, then the replies read. Leaves the command list as it is.
    bool Transmit(USBPort* port);

    // The replies of the last successful transaction.
    const std::vector<unsigned char>& ReplyBytes() const { return replyBytes_; }

private:
    void Append(std::initializer_list<unsigned char> bytes, int replyCount);

    std::vector<unsigned char> commandBytes_;
    std::vector<unsigned char> replyBytes_;
    int expectedReplyCount_ = 0;
};

}  // namespace ZKEL

#endif
