/*
 * Plays the adaptor's side of the serial line. Feed sorts incoming bytes one at a time: sync bytes
 * and presence queries between frames are answered on the spot, while command bytes gather across
 * frames and calls until an end byte. EndTransaction then runs them through Execute, which works
 * the I2C bus and collects replies, and builds the answer from the echo, the replies and the
 * faults in force. One mutex guards this state, and the private methods rely on Feed holding it
 * already.
 */
#include "devices/adaptor_simulator.h"

#include <stdexcept>

namespace sim {
namespace {

constexpr std::uint8_t kSyncByte = 0x00;
constexpr std::uint8_t kEndByte = 0xFF;
// The same value as the end byte, so the end of the echo can't be found by looking for 0xFF.
constexpr std::uint8_t kAck = 0xFF;
constexpr std::uint8_t kNak = 0x00;

enum Opcode : std::uint8_t {
    OpRevision = 0x00,
    OpSetPin = 0x01,
    Op02 = 0x02,
    OpSetMode = 0x03,
    OpSetPage = 0x04,
    OpSetControl = 0x07,
    OpStop = 0x08,
    OpStart = 0x09,
    OpWriteByte = 0x0A,
    OpReadByte = 0x0B,
    OpReadLastByte = 0x0C,
    OpReadBytes = 0x0D,
    OpReadPages = 0x0F,
};

// Command bytes k in a frame header k x 0x11, or 0 when the byte is no header.
std::size_t FrameLength(std::uint8_t byte)
{
    // 0x33 gives 3 and 0xEE gives 14; the limits keep 0x00 and 0xFF, also multiples of 0x11, free
    // as sync and end bytes.
    return byte % 0x11 == 0 && byte / 0x11 >= 1 && byte / 0x11 <= 14 ? byte / 0x11 : 0;
}

// Operand bytes after each opcode; the adaptor knows no others and treats them as bare.
std::size_t OperandCount(std::uint8_t opcode)
{
    switch (opcode) {
    case OpSetPin:
    case OpSetPage:
        return 2;
    case Op02:
    case OpSetMode:
    case OpSetControl:
    case OpWriteByte:
    case OpReadBytes:
    case OpReadPages:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

AdaptorSimulator::AdaptorSimulator(const AdaptorSettings& settings) : settings_(settings)
{
    const std::uint8_t query = settings.presenceQuery;
    // Feed tests for the query before end bytes and headers: a query of 0xFF would keep
    // transactions from ending, and 0x33 would keep three-byte frames from opening.
    if (query == kSyncByte || query == kEndByte || FrameLength(query) != 0)
        throw std::invalid_argument("adaptor simulator: the presence query must not be 0x00, 0xFF or a frame header");
}

std::vector<std::uint8_t> AdaptorSimulator::Feed(std::span<const std::uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out;
    if (unplugged_)
        return out;
    // Counts the whole batch up front, including bytes behind an end byte that triggers the
    // unplug.
    bytesTaken_ += bytes.size();
    for (const std::uint8_t byte : bytes) {
        // Tested first, because inside a frame 0x00 and 0xFF are plain command bytes. After 0x33
        // the next three bytes land here, whatever their values.
        if (frameBytesLeft_ > 0) {
            written_.push_back(byte);
            commands_.push_back(byte);
            --frameBytesLeft_;
        } else if (byte == kSyncByte) {
            ++syncBytesSeen_;
            if (Answering())
                out.push_back(settings_.syncAnswer);
        } else if (byte == settings_.presenceQuery) {
            if (Answering())
                out.insert(out.end(), settings_.presenceAnswer.begin(), settings_.presenceAnswer.end());
        } else if (byte == kEndByte) {
            written_.push_back(byte);
            const std::vector<std::uint8_t> answer = EndTransaction();
            out.insert(out.end(), answer.begin(), answer.end());
            if (unplugged_)
                break;
        } else if (const std::size_t length = FrameLength(byte); length != 0) {
            written_.push_back(byte);
            frameBytesLeft_ = length;
        }
        // Any other byte between frames means nothing to the adaptor.
    }
    bytesGiven_ += out.size();
    return out;
}

std::vector<std::uint8_t> AdaptorSimulator::EndTransaction()
{
    ++transactionsSeen_;
    // A moved-from vector has no promised contents, so the clear is what starts the next
    // transaction empty.
    lastTransaction_ = std::move(written_);
    written_.clear();
    const std::vector<std::uint8_t> commands = std::move(commands_);
    commands_.clear();
    // A silent adaptor counts and records the transaction but carries out none of its commands.
    if (!Answering())
        return {};

    std::vector<std::uint8_t> replies = Execute(commands);
    if (faults_.repliesCutTo && replies.size() > *faults_.repliesCutTo)
        replies.resize(*faults_.repliesCutTo);

    // Works on a copy, so a wrong echo doesn't show in LastTransaction.
    std::vector<std::uint8_t> answer = lastTransaction_;
    if (faults_.wrongEchoAt && *faults_.wrongEchoAt < answer.size())
        answer[*faults_.wrongEchoAt] = static_cast<std::uint8_t>(~answer[*faults_.wrongEchoAt]);
    answer.insert(answer.end(), replies.begin(), replies.end());

    // With a count of 2, two transactions are answered whole and the third is cut. Silent ones
    // returned earlier and don't count down.
    if (faults_.unplugAfter && faults_.transactionsBeforeUnplug > 0) {
        --faults_.transactionsBeforeUnplug;
    } else if (faults_.unplugAfter) {
        if (answer.size() > *faults_.unplugAfter)
            answer.resize(*faults_.unplugAfter);
        faults_.unplugAfter.reset();
        unplugged_ = true;
    }
    return answer;
}

std::vector<std::uint8_t> AdaptorSimulator::Execute(const std::vector<std::uint8_t>& commands)
{
    std::vector<std::uint8_t> replies;
    std::size_t writes = 0;
    for (std::size_t i = 0; i < commands.size();) {
        const std::uint8_t opcode = commands[i];
        const std::size_t operands = OperandCount(opcode);
        // A lone 0x0A needs one operand: 0 + 1 >= 1 stops the loop. Replies to earlier commands
        // are kept.
        if (i + operands >= commands.size())
            break;  // a command cut off by the end byte is not carried out
        const std::uint8_t* operand = &commands[i + 1];
        i += 1 + operands;

        switch (opcode) {
        case OpRevision:
            replies.push_back(settings_.revision);
            break;
        case OpSetMode:
            mode_ = operand[0];
            replies.push_back(opcode);
            break;
        // High byte first: operands 0x00 and 0x7E give page 0x007E.
        case OpSetPage:
            // The programs address the memory themselves after this; nothing goes on the bus.
            page_ = static_cast<std::uint16_t>(operand[0] << 8 | operand[1]);
            replies.push_back(opcode);
            break;
        case OpSetPin:
            if (operand[0] == 0x21)
                pin21On_ = operand[1] != 0;
            replies.push_back(opcode);
            break;
        case Op02:
        case OpSetControl:
            replies.push_back(opcode);
            break;
        case OpStop:
            bus_.Stop();
            replies.push_back(opcode);
            break;
        case OpStart:
            bus_.Start();
            replies.push_back(opcode);
            break;
        case OpWriteByte:
            // The index counts every write byte of the transaction, device addresses included: in
            // 0xA2, 0x08, 0x00 the value 0x00 has index 2.
            replies.push_back(WriteByte(operand[0], writes++) ? kAck : kNak);
            break;
        case OpReadByte:
        case OpReadLastByte:
            replies.push_back(ReadByte(opcode == OpReadByte));
            break;
        case OpReadBytes:
        case OpReadPages: {
            // Fifteen pages make 3840 bytes; a zero operand reads nothing.
            const std::size_t count = opcode == OpReadBytes ? operand[0] : 256 * std::size_t{operand[0]};
            for (std::size_t n = 0; n < count; ++n)
                replies.push_back(ReadByte(true));
            break;
        }
        default:
            break;  // unknown opcodes do nothing and answer nothing
        }
    }
    return replies;
}

std::uint8_t AdaptorSimulator::ReadByte(bool masterAcks)
{
    // Only reads are diverted; starts, stops and writes go to the bus even while the pin is on.
    return pin21On_ && pin21Device_ != nullptr ? pin21Device_->Read(masterAcks) : bus_.Read(masterAcks);
}

bool AdaptorSimulator::WriteByte(std::uint8_t byte, std::size_t writeIndex)
{
    if (faults_.nakWrite && *faults_.nakWrite == writeIndex) {
        bus_.Refuse();
        return false;
    }
    return bus_.Write(byte);
}

void AdaptorSimulator::SetFaults(const AdaptorFaults& faults)
{
    // Waits out a running Feed, so faults can't change within a batch. An adaptor already
    // unplugged stays so.
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

bool AdaptorSimulator::Unplugged() const
{
    // This and the getters below wait for a Feed in progress, so another thread polling them sees
    // the state between batches.
    std::lock_guard lock(mutex_);
    return unplugged_;
}

std::uint8_t AdaptorSimulator::Mode() const
{
    std::lock_guard lock(mutex_);
    return mode_;
}

std::uint16_t AdaptorSimulator::Page() const
{
    std::lock_guard lock(mutex_);
    return page_;
}

std::size_t AdaptorSimulator::SyncBytesSeen() const
{
    std::lock_guard lock(mutex_);
    return syncBytesSeen_;
}

std::size_t AdaptorSimulator::TransactionsSeen() const
{
    std::lock_guard lock(mutex_);
    return transactionsSeen_;
}

std::size_t AdaptorSimulator::BytesTaken() const
{
    std::lock_guard lock(mutex_);
    return bytesTaken_;
}

std::size_t AdaptorSimulator::BytesGiven() const
{
    std::lock_guard lock(mutex_);
    return bytesGiven_;
}

std::vector<std::uint8_t> AdaptorSimulator::LastTransaction() const
{
    // The copy is made before the lock is released, so a later Feed can't alter it.
    std::lock_guard lock(mutex_);
    return lastTransaction_;
}

}  // namespace sim
