/*
 * Builds a list of adaptor commands and runs it as one framed exchange. Every queued command goes
 * through Append, which adds its bytes and the number of reply bytes it will bring, so ReplyIndex
 * tells a caller beforehand where the next reply will stand. Transmit sends the list, checks the
 * echo and stores the replies; the caller clears the list before building the next one.
 */
#include "usb_queue.h"

#include <algorithm>

#include "usb_port.h"

namespace ZKEL {

void USBQueueImp::Append(std::initializer_list<unsigned char> bytes, int replyCount)
{
    commandBytes_.insert(commandBytes_.end(), bytes);
    expectedReplyCount_ += replyCount;
}

void USBQueueImp::QueueRevisionRequest()
{
    Append({OpRevision}, 1);
    QueueSetMode(0x54);  // the adaptor's resting mode
}

void USBQueueImp::QueueSetMode(unsigned char mode) { Append({OpSetMode, mode}, 1); }
void USBQueueImp::QueueSetPin(unsigned char a, unsigned char b) { Append({OpSetPin, a, b}, 1); }
void USBQueueImp::QueueOpcode02(unsigned char a) { Append({Op02, a}, 1); }

void USBQueueImp::QueueSetControl(bool x, bool y)
{
    // The two bits are sent inverted: x alone gives 0xDF, both give 0xCF, neither gives 0xFF.
    const unsigned bits = (y ? 1u : 0u) << 4 | (x ? 1u : 0u) << 5;
    Append({OpSetControl, static_cast<unsigned char>(~bits)}, 1);
}

void USBQueueImp::QueueStart() { Append({OpStart}, 1); }
void USBQueueImp::QueueStop() { Append({OpStop}, 1); }
void USBQueueImp::QueueWriteByte(unsigned char b) { Append({OpWriteByte, b}, 1); }
void USBQueueImp::QueueReadByte() { Append({OpReadByte}, 1); }
void USBQueueImp::QueueReadLastByte() { Append({OpReadLastByte}, 1); }
void USBQueueImp::QueueModeHigh() { QueueSetMode(0x80); }
void USBQueueImp::QueueModeLow() { QueueSetMode(0x00); }

void USBQueueImp::QueuePin21On()
{
    QueueSetPin(0x21, 1);
    QueueSetControl(true, false);
    QueueSetControl(true, true);
}

void USBQueueImp::QueuePin21Off() { QueueSetPin(0x21, 0); }

void USBQueueImp::QueueSetPage(int page)
{
    Append({OpSetPage, static_cast<unsigned char>(page >> 8), static_cast<unsigned char>(page)}, 1);
}

int USBQueueImp::QueueReadBytes(unsigned char n)
{
    Append({OpReadBytes, n}, n);
    return n;
}

int USBQueueImp::QueueReadPages(unsigned char n)
{
    Append({OpReadPages, n}, 256 * n);
    return 256 * n;
}

int USBQueueImp::ReplyIndex() { return expectedReplyCount_; }

// Leaves replyBytes_ alone; GetRevision reads it after Execute has cleared the queue.
void USBQueueImp::Clear()
{
    commandBytes_.clear();
    expectedReplyCount_ = 0;
}

bool USBQueueImp::Transmit(USBPort* port)
{
    const auto commands = commandBytes_.begin();
    const int commandCount = static_cast<int>(commandBytes_.size());
    const int replyCount = expectedReplyCount_;

    // One buffer for what is written, its echo and the replies.
    std::vector<unsigned char> buffer;
    // Room for the full frames, one partial frame and the end byte, doubled for the echo. 30
    // command bytes make frames of 14, 14 and 2, so 34 bytes are written.
    buffer.reserve(2 * (commandCount + commandCount / FrameCommandBytes + 2) + replyCount);
    for (int start = 0; start < commandCount; start += FrameCommandBytes) {
        const int k = std::min(FrameCommandBytes, commandCount - start);
        // k is 1 to 14, so headers run from 0x11 to 0xEE and cannot equal EndByte.
        buffer.push_back(static_cast<unsigned char>(k * 0x11));
        buffer.insert(buffer.end(), commands + start, commands + start + k);
    }
    buffer.push_back(EndByte);

    const int written = static_cast<int>(buffer.size());
    if (port->Write(written, buffer.data()) != written)
        return false;

    buffer.resize(2 * written + replyCount);
    // Taken after the resize, which may move the buffer.
    unsigned char* echo = buffer.data() + written;
    if (port->Read(written, echo) != written || !std::equal(buffer.data(), echo, echo))
        return false;

    unsigned char* replies = echo + written;
    if (replyCount > 0 && port->Read(replyCount, replies) != replyCount)
        return false;

    // Reached only on success, so a failed run keeps the previous replies.
    replyBytes_.assign(replies, replies + replyCount);
    return true;
}

}  // namespace ZKEL
