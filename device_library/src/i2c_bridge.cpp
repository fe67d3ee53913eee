/*
 * Each bridge call queues one whole I2C transaction, executes it and judges it by the reply bytes.
 * Replies come in the order of queueing, so a change to the queued steps shifts the indexes tested
 * afterwards. I2CSlave adds its fixed address and a check of the signed length.
 */
#include "i2c_bridge.h"

#include <algorithm>
#include <vector>

namespace ZKEL {
namespace {

constexpr unsigned char StartReply = 0x09;
constexpr unsigned char StopReply = 0x08;
constexpr unsigned char Ack = 0xFF;

}  // namespace

bool USBI2CBridge::Write(unsigned char address, const unsigned char* data, unsigned length)
{
    USBQueue* queue = adaptor_->GetQueue();
    queue->QueueSetMode(modeByte_);
    queue->QueueStart();
    queue->QueueWriteByte(address);
    for (unsigned i = 0; i < length; ++i)
        queue->QueueWriteByte(data[i]);
    queue->QueueStop();

    std::vector<unsigned char> replies(queue->ReplyIndex());
    if (!adaptor_->Execute(replies.data(), false))
        return false;
    // Reply 0 answers the mode; then the start, one acknowledgement per byte, the stop.
    if (replies[1] != StartReply || replies[length + 3] != StopReply)
        return false;
    // With two data bytes, replies 2 to 4 acknowledge the address and the data, and reply 5 is the
    // stop.
    for (unsigned i = 2; i <= length + 2; ++i) {
        if (replies[i] != Ack)
            return false;
    }
    return true;
}

bool USBI2CBridge::Read(unsigned char address, unsigned char* data, unsigned length)
{
    // The count queued below is one byte wide, so 256 is the limit: 255 bytes plus the last one. A
    // refused length leaves data untouched.
    if (length < 1 || length > 256)
        return false;
    USBQueue* queue = adaptor_->GetQueue();
    queue->QueueSetMode(modeByte_);
    queue->QueueStart();
    queue->QueueWriteByte(address | 1);
    if (length > 1)
        queue->QueueReadBytes(static_cast<unsigned char>(length - 1));
    queue->QueueReadLastByte();
    queue->QueueStop();

    std::vector<unsigned char> replies(queue->ReplyIndex(), 0);
    const bool done = adaptor_->Execute(replies.data(), false);
    // The caller gets the bytes whatever happened: zeros after a failed transaction.
    std::copy_n(replies.begin() + 3, length, data);
    return done && replies[2] == Ack;
}

I2CSlave::~I2CSlave()
{
    if (ownsBridge_)
        delete bridge_;
}

bool I2CSlave::Read(unsigned char* data, int length)
{
    return length > 0 && bridge_->Read(address_, data, static_cast<unsigned>(length));
}

bool I2CSlave::Write(const unsigned char* data, int length)
{
    // Length 0 is allowed and sends the address alone; a negative length would become a huge
    // unsigned count.
    return length >= 0 && bridge_->Write(address_, data, static_cast<unsigned>(length));
}

}  // namespace ZKEL
