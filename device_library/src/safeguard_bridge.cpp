/*
 * Reads a logger's EEPROM into a memory image and then makes sure that the part being written at
 * the time is consistent. Each read is queued on the adaptor, run by Execute as one transaction,
 * and picked out of the reply buffer by indices noted while queueing. ReadBlock copies the memory
 * piece by piece; SafeguardRead then takes the write pointer from that copy and rereads the header
 * and the block around the pointer. Download drives both through the slave object.
 */
#include "safeguard_bridge.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace ZKEL {
namespace {

constexpr unsigned PageBytes = 256;
constexpr unsigned HeaderAreaPages = 2;
constexpr unsigned SafeguardBytes = 1536;  // two blocks of at most 512 bytes and the header area
constexpr int Attempts = 3;

// Where the logger's header keeps its ring's write pointer, its state and its last time.
constexpr unsigned WritePointerOffset = 9;
constexpr unsigned StateByteOffset = 15;
constexpr unsigned LastTimeOffset = 26;

unsigned char ModeFor(bool wide)
{
    return wide ? 0xD4 : 0x54;
}

bool Acknowledged(const std::vector<unsigned char>& replies, int at)
{
    return replies[at] == 0xFF;
}

// Stamps the logger header's last time with the PC's local time, year counted from 1900.
void StampLastTime(unsigned char* image)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int fields[6] = {local.tm_year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    for (int i = 0; i < 6; ++i)
        image[LastTimeOffset + i] = static_cast<unsigned char>(fields[i]);
}

}  // namespace

// ReplyIndex is taken before a command is queued, so it names that command's reply. When only a
// mode command precedes this read, ack is 3, the page and low offset bytes answer at 4 and 5,
// repeatedStartAck is 7 and data is 8.
USBI2CSafeguardBridge::RandomRead USBI2CSafeguardBridge::QueueRandomRead(unsigned char address, unsigned offset,
                                                                         unsigned pages)
{
    const unsigned char page = static_cast<unsigned char>(offset >> 8);
    USBQueue* queue = adaptor()->GetQueue();
    queue->QueueSetPage(page);
    queue->QueueStart();
    RandomRead at{queue->ReplyIndex(), 0, 0};
    queue->QueueWriteByte(address);
    queue->QueueWriteByte(page);
    queue->QueueWriteByte(0x00);
    queue->QueueStart();
    at.repeatedStartAck = queue->ReplyIndex();
    queue->QueueWriteByte(address | 1);
    at.data = queue->ReplyIndex();
    queue->QueueReadPages(static_cast<unsigned char>(pages));
    queue->QueueStop();
    return at;
}

bool USBI2CSafeguardBridge::ReadRange(unsigned char address, unsigned offset, unsigned char* data, unsigned length,
                                      bool wide)
{
    // Counts the pages the range touches: offset 0 and length 6144 give 24. The count travels as
    // one byte, hence the limit of 255.
    const unsigned pages = (offset + length + PageBytes - 1) / PageBytes - offset / PageBytes;
    if (pages < 1 || pages > 255)
        return false;
    USBQueue* queue = adaptor()->GetQueue();
    queue->QueueSetMode(ModeFor(wide));
    const RandomRead at = QueueRandomRead(address, offset, pages);
    // Sized before Execute, because Execute clears the queue and with it the reply count.
    std::vector<unsigned char> replies(queue->ReplyIndex());
    if (!adaptor()->Execute(replies.data(), false))
        return false;
    const bool good = Acknowledged(replies, at.ack) && Acknowledged(replies, at.ack + 1) &&
                      Acknowledged(replies, at.ack + 2) && Acknowledged(replies, at.repeatedStartAck);
    if (!good)
        return false;
    std::copy_n(replies.begin() + at.data, length, data);
    return true;
}

bool USBI2CSafeguardBridge::ReadBlock(unsigned char address, unsigned char* image, unsigned count, bool wide,
                                      ProgressCallback progress)
{
    // Both sizes are whole pages, so every piece starts on a page boundary. A wide read of 32768
    // bytes takes five pieces of 6144 and one of 2048.
    const unsigned piece = wide ? 6144 : 2048;
    const auto report = [progress](unsigned value) {
        if (progress)
            progress(static_cast<int>(value));
    };
    // The first value reported is the total, 34304 for 32768 bytes; then come 0, the bytes read so
    // far, and the total again even if the consistency read fails.
    report(count + SafeguardBytes);
    report(0);
    for (unsigned offset = 0; offset < count;) {
        const unsigned length = std::min(piece, count - offset);
        if (!ReadRange(address, offset, image + offset, length, wide))
            return false;
        offset += length;
        report(offset);
    }
    const bool result = SafeguardRead(address, image, count, wide);
    report(count + SafeguardBytes);
    return result;
}

bool USBI2CSafeguardBridge::SafeguardRead(unsigned char address, unsigned char* image, unsigned count, bool wide)
{
    const unsigned writePointer = image[WritePointerOffset] | image[WritePointerOffset + 1] << 8;
    // Two pages also cover a write that runs on into the next page; the last page has none after
    // it. With 32768 bytes, pointer 0x1234 gives two pages from 0x1200, and 0x7F80 gives one from
    // 0x7F00.
    const unsigned pages = writePointer + PageBytes < count ? 2 : 1;
    const unsigned blockBytes = pages * PageBytes;
    if (count < HeaderAreaPages * PageBytes || count < blockBytes)
        return false;
    // A pointer at or past the end of the memory would put the block outside the image: the
    // block then ends at the end of the memory.
    const unsigned blockStart = std::min(writePointer & ~0xFFu, (count - blockBytes) & ~0xFFu);

    USBQueue* queue = adaptor()->GetQueue();
    queue->QueueSetMode(ModeFor(wide));
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // All three reads share one transaction with the header in the middle, so equal block
        // copies on both sides indicate that the header belongs with them.
        const RandomRead first = QueueRandomRead(address, blockStart, pages);
        const RandomRead header = QueueRandomRead(address, 0, HeaderAreaPages);
        const RandomRead again = QueueRandomRead(address, blockStart, pages);
        std::vector<unsigned char> replies(queue->ReplyIndex());
        if (!adaptor()->Execute(replies.data(), false))
            return false;
        for (const RandomRead& read : {first, header, again}) {
            if (!Acknowledged(replies, read.ack) || !Acknowledged(replies, read.ack + 1) ||
                !Acknowledged(replies, read.ack + 2) || !Acknowledged(replies, read.repeatedStartAck))
                return false;
        }
        const auto block = replies.begin() + first.data;
        if (!std::equal(block, block + blockBytes, replies.begin() + again.data))
            continue;  // the logger wrote between the two copies: read again
        // The block is copied last, so where it overlaps the header area its bytes stay.
        std::copy_n(replies.begin() + header.data, HeaderAreaPages * PageBytes, image);
        std::copy_n(block, blockBytes, image + blockStart);
        return true;
    }
    return false;
}

bool I2CSafeguardSlave::ReadRaw(unsigned offset, unsigned char* data, unsigned length, bool wide)
{
    return safeguardBridge_->ReadRange(address(), offset & 0xFFFF, data, length, wide);
}

bool I2CSafeguardSlave::ReadBlock(unsigned char* image, unsigned count, bool wide, ProgressCallback progress)
{
    return safeguardBridge_->ReadBlock(address(), image, count, wide, progress);
}

bool ZKELLoggerImp::ReadHeader(unsigned char* image)
{
    return eeprom_.ReadRaw(0, image, PageBytes, false);
}

bool ZKELLoggerImp::Download(unsigned char* image, ProgressCallback progress)
{
    // The narrow header read comes first, so a logger that does not answer fails before any
    // progress is reported.
    if (!ReadHeader(image) || !eeprom_.ReadBlock(image, MemoryBytes, true, progress))
        return false;
    // Tested after ReadBlock, so the state comes from the reread header. Only the image is
    // stamped, not the EEPROM.
    if ((image[StateByteOffset] & 1) == 0)
        StampLastTime(image);
    return true;
}

}  // namespace ZKEL

ZKEL_EXPORT ZKEL::ZKELLogger* ZKELCreateZKELLogger(ZKEL::USBAdaptor* adaptor)
{
    return new ZKEL::ZKELLoggerImp(new ZKEL::USBI2CSafeguardBridge(adaptor));
}
