/*
 * Builds whole exchanges with the reader's controller as lists of queued adaptor commands and runs
 * each list with one Execute call. A command goes out as a single framed exchange, while a flash
 * read is cut into chunks that each repeat the full request with their own start address. Reply
 * positions are taken from the queue while it is being filled, so the acknowledgements and the
 * data can be found in the reply buffer afterwards.
 */
#include "collector_bridge.h"

#include <algorithm>
#include <vector>

namespace ZKEL {
namespace {

constexpr unsigned char ControllerCommand = 0x03;
constexpr unsigned char ControllerFlashRequest = 0x02;
constexpr unsigned char ContinuousArrayRead = 0xE8;
constexpr unsigned FlashPageBytes = 264;
constexpr int FlashCommandBytes = 7;  // controller address, 0x02, 0x04, 0xE8, three address bytes

}  // namespace

std::array<unsigned char, 3> USBCollectorBridge::FlashAddress(unsigned address)
{
    // Pages start 512 apart in the flash's address form though they hold 264 bytes. Linear address
    // 274 is page 1, offset 10, so v is 522 and the bytes are 0x00, 0x02, 0x0A.
    const unsigned v = (address / FlashPageBytes) * 512 + address % FlashPageBytes;
    return {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// A four-byte command to 0xB0 goes out as B0 03 04 and the four bytes, then four bytes are read
// back.
bool USBCollectorBridge::SendCommand(unsigned char address, const unsigned char* data, unsigned length)
{
    // A length byte and a read-back count carry the length: it must fit in one byte.
    if (length < 1 || length > 255)
        return false;
    USBQueue* queue = adaptor()->GetQueue();
    queue->QueueSetMode(0x00);
    queue->QueueStart();
    queue->QueueWriteByte(address);
    queue->QueueWriteByte(ControllerCommand);
    queue->QueueWriteByte(static_cast<unsigned char>(length));
    for (unsigned i = 0; i < length; ++i)
        queue->QueueWriteByte(data[i]);
    queue->QueueStop();
    queue->QueuePin21On();
    queue->QueueReadBytes(static_cast<unsigned char>(length));
    queue->QueueStop();
    queue->QueuePin21Off();

    // The controller's answer is not examined; only a transaction that failed is reported.
    std::vector<unsigned char> replies(queue->ReplyIndex());
    return adaptor()->Execute(replies.data(), false);
}

USBCollectorBridge::ChunkIndices USBCollectorBridge::QueueFlashChunk(unsigned char address, unsigned flashAddress,
                                                                     unsigned n)
{
    USBQueue* queue = adaptor()->GetQueue();
    queue->QueueSetMode(0x00);
    queue->QueueStart();
    // Taken after the start and before the address byte, so that acks points at the reply to the
    // first of the seven command bytes.
    ChunkIndices indices{queue->ReplyIndex(), 0};
    queue->QueueWriteByte(address);
    queue->QueueWriteByte(ControllerFlashRequest);
    queue->QueueWriteByte(0x04);
    queue->QueueWriteByte(ContinuousArrayRead);
    for (unsigned char b : FlashAddress(flashAddress))
        queue->QueueWriteByte(b);
    queue->QueueStop();
    // The controller answers eight bytes of its own before the data; they are not used.
    queue->QueuePin21On();
    queue->QueueReadBytes(4);
    queue->QueueModeHigh();
    queue->QueueReadBytes(4);
    indices.data = queue->ReplyIndex();
    // A byte count above 255 does not fit the argument, so larger chunks are read in pages,
    // rounded up: 300 bytes take 2 pages, and ReadFlash copies only the first 300.
    if (n <= 255)
        queue->QueueReadBytes(static_cast<unsigned char>(n));
    else
        queue->QueueReadPages(static_cast<unsigned char>((n + 255) / 256));
    queue->QueueStop();
    queue->QueuePin21Off();
    queue->QueueModeLow();
    return indices;
}

bool USBCollectorBridge::ReadFlash(unsigned char address, unsigned char* data, unsigned length, unsigned flashStart,
                                   ReadFlashCallback* progress)
{
    bool result = true;
    const unsigned end = flashStart + length;
    for (unsigned pos = flashStart; pos < end;) {
        const unsigned remaining = end - pos;
        if (progress)
            progress->Progress(length - remaining);
        // Only the last chunk lets the port close. A length of 10000 runs as 3840, 3840 and 2320
        // bytes, with progress 0, 3840 and 7680; a length of 0 sends nothing and returns true.
        const bool keepOpen = remaining > ChunkBytes;
        const unsigned chunk = keepOpen ? ChunkBytes : remaining;

        const ChunkIndices at = QueueFlashChunk(address, pos, chunk);
        std::vector<unsigned char> replies(adaptor()->GetQueue()->ReplyIndex(), 0);
        const bool done = adaptor()->Execute(replies.data(), keepOpen);
        const bool acknowledged = std::all_of(replies.begin() + at.acks, replies.begin() + at.acks + FlashCommandBytes,
                                              [](unsigned char r) { return r == 0xFF; });
        if (!done || !acknowledged)
            result = false;
        // A bad chunk still fills its place (zeros, or what came) and the read goes on.
        std::copy_n(replies.begin() + at.data, chunk, data);
        data += chunk;
        pos += chunk;
    }
    return result;
}

}  // namespace ZKEL
