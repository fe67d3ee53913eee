/*
 * Checks the bytes a USBQueueImp puts on the wire and the replies it takes back. Each test builds
 * a command sequence, sets up a fake port with the replies to offer, and calls Transmit, which
 * writes the frames, compares the echo and then reads the replies. The fake records what was
 * written and can spoil or cut short what comes back. The expected framing is a header of the
 * frame's length times 0x11, up to fourteen command bytes, and one 0xFF after the last frame.
 */
#include "usb_queue.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "usb_port.h"

namespace {

using Bytes = std::vector<unsigned char>;

// An adaptor reduced to its byte stream: echoes what is written, then offers the replies.
// Faults are set per test.
class FakeAdaptorPort : public ZKEL::USBPort {
public:
    // Grows over successive writes, so a test that transmits twice through one port clears it in
    // between.
    Bytes written;
    Bytes replies;
    int corruptEchoAt = -1;  // position of a wrong echo byte
    // The sentinel is -2 because -1 has to stay usable as a failed write's result.
    int writeResult = -2;    // overrides the count Write reports unless -2
    int bytesSent = -1;      // when set, the port falls silent after this many bytes

    int Write(int length, const void* data) override
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        written.insert(written.end(), bytes, bytes + length);
        // Replacing the buffer drops whatever an earlier write left unread. The replies come right
        // after the echo of this one write, so the queue must send its whole message in a single
        // call to find them where it expects them.
        incoming_.assign(bytes, bytes + length);
        position_ = 0;
        // The bound keeps the fault inside the echo; a position past it would otherwise spoil a
        // reply or index beyond the buffer.
        if (corruptEchoAt >= 0 && corruptEchoAt < length)
            incoming_[corruptEchoAt] ^= 0x40;
        incoming_.insert(incoming_.end(), replies.begin(), replies.end());
        // The limit counts echo and replies together: for a five-byte message with two replies, 6
        // loses one reply and 4 already cuts the echo.
        if (bytesSent >= 0)
            incoming_.resize(std::min<size_t>(incoming_.size(), bytesSent));
        return writeResult == -2 ? length : writeResult;
    }
    int Read(int length, void* data) override
    {
        ++reads;
        // Once the bytes run out this gives 0 at once instead of waiting, so a silent adaptor
        // shows up as a short read.
        const int count = std::min<int>(length, static_cast<int>(incoming_.size() - position_));
        std::copy_n(incoming_.begin() + position_, count, static_cast<unsigned char*>(data));
        position_ += count;
        return count;
    }
    void Purge() override {}
    int LastError() override { return 0; }

    int reads = 0;

private:
    Bytes incoming_;
    size_t position_ = 0;
};

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// n command bytes 0x0A 0x01 0x0A 0x02 ..., and a final 0x09 when n is odd.
void QueueCommandBytes(ZKEL::USBQueue& queue, int n)
{
    // Each write byte adds two command bytes but one reply, so n = 15 queues seven writes and one
    // start, which expect eight replies.
    for (int i = 0; i < n / 2; ++i)
        queue.QueueWriteByte(static_cast<unsigned char>(i + 1));
    if (n % 2)
        queue.QueueStart();
}

// Takes positions from up to, but not including, to of the same sequence, with 0 <= from <= to <=
// 30. CommandBytes(14, 28) begins with the eighth pair, 0x0A 0x08, and ends with 0x0A 0x0E.
Bytes CommandBytes(int from, int to)
{
    Bytes all;
    for (int i = 0; i < 15; ++i)
        all.insert(all.end(), {0x0A, static_cast<unsigned char>(i + 1)});
    all.back() = 0x09;  // only the odd counts reach the last position
    return Bytes(all.begin() + from, all.begin() + to);
}

// The counts sit on the frame boundary: 14 fills one frame exactly and must not be followed by an
// empty one, while 15 spills a single byte under the header 0x11. A fifteen-byte frame would have
// the header 0xFF, the same as the closing byte.
TEST(USBQueueTransmit, CutsCommandsIntoFramesOfFourteen)
{
    struct Case {
        int commandBytes;
        Bytes wire;
    };
    const Case cases[] = {
        {0, {0xFF}},
        {1, {0x11, 0x09, 0xFF}},
        {14, Concat({{0xEE}, CommandBytes(0, 14), {0xFF}})},
        {15, Concat({{0xEE}, CommandBytes(0, 14), {0x11}, {0x09}, {0xFF}})},
        {28, Concat({{0xEE}, CommandBytes(0, 14), {0xEE}, CommandBytes(14, 28), {0xFF}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandBytes);
        ZKEL::USBQueueImp queue;
        QueueCommandBytes(queue, c.commandBytes);
        FakeAdaptorPort port;
        port.replies.assign(queue.ReplyIndex(), 0x5A);
        ASSERT_TRUE(queue.Transmit(&port));
        EXPECT_EQ(port.written, c.wire);
        EXPECT_EQ(queue.ReplyBytes().size(), static_cast<size_t>(queue.ReplyIndex()));
        // One read takes the echo and a second the replies. An empty queue still sends 0xFF and
        // reads its echo, but expects no replies.
        EXPECT_EQ(port.reads, c.commandBytes == 0 ? 1 : 2) << "no reply read without replies";
    }
}

TEST(USBQueueTransmit, ThirtyCommandBytesTakeThirtyFourOnTheWireAndRunOnAcrossFrames)
{
    ZKEL::USBQueueImp queue;
    queue.QueueStart();
    for (int i = 0; i < 14; ++i)
        queue.QueueWriteByte(static_cast<unsigned char>(0x30 + i));
    queue.QueueStop();
    FakeAdaptorPort port;
    // One reply for the start, fourteen for the writes and one for the stop.
    port.replies.assign(16, 0xFF);
    ASSERT_TRUE(queue.Transmit(&port));

    // Frames are cut without regard to commands: a write's opcode ends the first frame and
    // its operand opens the second.
    const Bytes wire = {
        0xEE, 0x09, 0x0A, 0x30, 0x0A, 0x31, 0x0A, 0x32, 0x0A, 0x33, 0x0A, 0x34, 0x0A, 0x35, 0x0A,
        0xEE, 0x36, 0x0A, 0x37, 0x0A, 0x38, 0x0A, 0x39, 0x0A, 0x3A, 0x0A, 0x3B, 0x0A, 0x3C, 0x0A,
        0x22, 0x3D, 0x08,
        0xFF};
    EXPECT_EQ(port.written, wire);
}

// The second message has ten command bytes, hence the header 0xAA.
TEST(USBQueueTransmit, RevisionRequestAndTwoByteWriteAsOnTheWire)
{
    ZKEL::USBQueueImp queue;
    queue.QueueRevisionRequest();
    FakeAdaptorPort port;
    port.replies = {0x17, 0x03};
    ASSERT_TRUE(queue.Transmit(&port));
    EXPECT_EQ(port.written, (Bytes{0x33, 0x00, 0x03, 0x54, 0xFF}));
    EXPECT_EQ(queue.ReplyBytes(), (Bytes{0x17, 0x03}));

    // Reply positions start again from zero here, so the total below is 6: mode, start, three
    // writes and stop.
    queue.Clear();
    queue.QueueModeLow();
    queue.QueueStart();
    // Taken before a command is queued, the index is the place of that command's reply: 2 here,
    // after those of the mode and the start.
    const int ack = queue.ReplyIndex();
    for (unsigned char b : {0xA2, 0x12, 0x34})
        queue.QueueWriteByte(b);
    queue.QueueStop();
    EXPECT_EQ(queue.ReplyIndex(), 6);
    port.written.clear();
    port.replies = {0x03, 0x09, 0xFF, 0xFF, 0xFF, 0x08};
    ASSERT_TRUE(queue.Transmit(&port));
    EXPECT_EQ(port.written,
              (Bytes{0xAA, 0x03, 0x00, 0x09, 0x0A, 0xA2, 0x0A, 0x12, 0x0A, 0x34, 0x08, 0xFF}));
    EXPECT_EQ(queue.ReplyBytes()[ack], 0xFF);
}

TEST(USBQueueTransmit, EveryWrongEchoByteFailsAndKeepsTheEarlierReplies)
{
    ZKEL::USBQueueImp queue;
    queue.QueueRevisionRequest();
    FakeAdaptorPort good;
    good.replies = {0x10, 0x03};
    ASSERT_TRUE(queue.Transmit(&good));

    // The five positions cover the header, the three command bytes and the closing 0xFF. The queue
    // is sent again without being rebuilt, so its commands must outlast a Transmit, failed or not.
    for (int position = 0; position < 5; ++position) {
        SCOPED_TRACE(position);
        FakeAdaptorPort port;
        port.replies = {0x22, 0x03};  // all replies follow, yet the echo decides
        port.corruptEchoAt = position;
        EXPECT_FALSE(queue.Transmit(&port));
        EXPECT_EQ(queue.ReplyBytes(), (Bytes{0x10, 0x03}));
    }
}

// The intact exchange is five bytes of echo and two replies, so each fault falls just short of it
// or far below. The queue is new in each case, so a failure must leave its replies empty, with no
// partial reply kept.
TEST(USBQueueTransmit, ShortWritesEchoesAndRepliesFail)
{
    struct Case {
        const char* what;
        std::function<void(FakeAdaptorPort&)> fault;
    };
    const Case cases[] = {
        {"write fails", [](FakeAdaptorPort& p) { p.writeResult = -1; }},
        {"write short", [](FakeAdaptorPort& p) { p.writeResult = 4; }},
        {"replies short", [](FakeAdaptorPort& p) { p.bytesSent = 6; }},
        {"echo short", [](FakeAdaptorPort& p) { p.bytesSent = 4; }},
        {"silent", [](FakeAdaptorPort& p) { p.bytesSent = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZKEL::USBQueueImp queue;
        queue.QueueRevisionRequest();
        FakeAdaptorPort port;
        port.replies = {0x10, 0x03};
        c.fault(port);
        EXPECT_FALSE(queue.Transmit(&port));
        EXPECT_TRUE(queue.ReplyBytes().empty());
    }
}

TEST(USBQueueBuilders, AppendTheirBytesAndCountTheirReplies)
{
    struct Case {
        const char* what;
        std::function<int(ZKEL::USBQueue&)> build;  // gives the builder's result, or -1
        Bytes bytes;
        int replies;
    };
    // Wraps builders that return nothing. The marker is -1 since 0 is a real result, as when no
    // bytes or pages are read.
    auto none = [](auto f) { return [f](ZKEL::USBQueue& q) { f(q); return -1; }; };
    // The control operand starts from 0xFF and each true argument clears a bit: 0x20 for the
    // first, 0x10 for the second, so both give 0xCF. A page read counts 256 replies a page, 15 *
    // 256 = 3840.
    const Case cases[] = {
        {"revision", none([](auto& q) { q.QueueRevisionRequest(); }), {0x00, 0x03, 0x54}, 2},
        {"mode", none([](auto& q) { q.QueueSetMode(0xD4); }), {0x03, 0xD4}, 1},
        {"pin", none([](auto& q) { q.QueueSetPin(0x21, 0x01); }), {0x01, 0x21, 0x01}, 1},
        {"opcode 02", none([](auto& q) { q.QueueOpcode02(0x5C); }), {0x02, 0x5C}, 1},
        {"control x", none([](auto& q) { q.QueueSetControl(true, false); }), {0x07, 0xDF}, 1},
        {"control xy", none([](auto& q) { q.QueueSetControl(true, true); }), {0x07, 0xCF}, 1},
        {"control none", none([](auto& q) { q.QueueSetControl(false, false); }), {0x07, 0xFF}, 1},
        {"control y", none([](auto& q) { q.QueueSetControl(false, true); }), {0x07, 0xEF}, 1},
        {"start", none([](auto& q) { q.QueueStart(); }), {0x09}, 1},
        {"stop", none([](auto& q) { q.QueueStop(); }), {0x08}, 1},
        {"write byte", none([](auto& q) { q.QueueWriteByte(0xA3); }), {0x0A, 0xA3}, 1},
        {"read byte", none([](auto& q) { q.QueueReadByte(); }), {0x0B}, 1},
        {"read last byte", none([](auto& q) { q.QueueReadLastByte(); }), {0x0C}, 1},
        {"mode high", none([](auto& q) { q.QueueModeHigh(); }), {0x03, 0x80}, 1},
        {"mode low", none([](auto& q) { q.QueueModeLow(); }), {0x03, 0x00}, 1},
        {"pin 21 on", none([](auto& q) { q.QueuePin21On(); }), {0x01, 0x21, 0x01, 0x07, 0xDF, 0x07, 0xCF}, 3},
        {"pin 21 off", none([](auto& q) { q.QueuePin21Off(); }), {0x01, 0x21, 0x00}, 1},
        {"page", none([](auto& q) { q.QueueSetPage(0x1234); }), {0x04, 0x12, 0x34}, 1},
        {"page high bits dropped", none([](auto& q) { q.QueueSetPage(0x51234); }), {0x04, 0x12, 0x34}, 1},
        {"read bytes", [](auto& q) { return q.QueueReadBytes(200); }, {0x0D, 200}, 200},
        {"read no bytes", [](auto& q) { return q.QueueReadBytes(0); }, {0x0D, 0}, 0},
        {"read pages", [](auto& q) { return q.QueueReadPages(15); }, {0x0F, 15}, 3840},
        {"read 255 pages", [](auto& q) { return q.QueueReadPages(255); }, {0x0F, 255}, 65280},
        {"read no pages", [](auto& q) { return q.QueueReadPages(0); }, {0x0F, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZKEL::USBQueueImp queue;
        queue.QueueStart();  // the builder appends after what is there and counts on from it
        const int result = c.build(queue);
        if (result != -1) {
            EXPECT_EQ(result, c.replies);
        }
        EXPECT_EQ(queue.ReplyIndex(), 1 + c.replies);

        FakeAdaptorPort port;
        port.replies.assign(queue.ReplyIndex(), 0x00);
        ASSERT_TRUE(queue.Transmit(&port));
        const Bytes commands = Concat({{0x09}, c.bytes});  // one frame for every case here
        // The header follows from the length: the longest case, pin 21 on, has seven bytes plus
        // the leading start, giving 0x88.
        EXPECT_EQ(port.written, Concat({{static_cast<unsigned char>(commands.size() * 0x11)}, commands, {0xFF}}));
    }
}

}  // namespace
