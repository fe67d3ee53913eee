// An adaptor for byte-exact tests of the bridges: the real command queue runs its transactions
// against an in-process port that records each command list and answers as a healthy bus would
// (start 0x09, stop 0x08, every written byte acknowledged, read bytes counting up), or, when a
// simulator is given, as that simulated adaptor answers. A test may then change the replies of
// any transaction or let it fail.
#ifndef KALV_TESTS_FAKE_ADAPTOR_H
#define KALV_TESTS_FAKE_ADAPTOR_H

#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

#include "devices/adaptor_simulator.h"
#include "usb_port.h"
#include "usb_queue.h"

namespace ZKEL {

using Bytes = std::vector<unsigned char>;

struct Transaction {
    Bytes commands;
    bool keepOpen = false;
};

class FakeAdaptor : public DLLImpl<USBAdaptor> {
public:
    std::vector<Transaction> transactions;
    std::set<size_t> failing;  // indices of transactions whose replies never come
    // Changes the replies of transaction `index` before they are sent.
    std::function<void(size_t index, Bytes& replies)> tamper;
    unsigned char nextReadByte = 0;  // what the next byte read from the bus will be
    sim::AdaptorSimulator* simulator = nullptr;  // answers in place of the healthy bus when set

    bool GetRevision(char*) override { return false; }
    USBQueue* GetQueue() override { return &queue_; }

    bool Execute(unsigned char* replies, bool keepOpen) override
    {
        port_.adaptor = this;
        transactions.push_back({{}, keepOpen});
        const bool done = queue_.Transmit(&port_);
        if (done && replies)
            std::copy(queue_.ReplyBytes().begin(), queue_.ReplyBytes().end(), replies);
        queue_.Clear();
        return done;
    }

    // The data bytes a command list reads, in order, when nothing tampers with them.
    Bytes Replies(const Bytes& commands)
    {
        Bytes replies;
        for (size_t i = 0; i < commands.size();) {
            const unsigned char op = commands[i];
            switch (op) {
            case OpStart: replies.push_back(0x09); i += 1; break;
            case OpStop: replies.push_back(0x08); i += 1; break;
            case OpWriteByte: replies.push_back(0xFF); i += 2; break;
            case OpReadByte:
            case OpReadLastByte: replies.push_back(nextReadByte++); i += 1; break;
            case OpReadBytes:
            case OpReadPages: {
                const unsigned n = commands.at(i + 1) * (op == OpReadPages ? 256u : 1u);
                for (unsigned k = 0; k < n; ++k)
                    replies.push_back(nextReadByte++);
                i += 2;
                break;
            }
            case OpRevision: replies.push_back(16); i += 1; break;
            case OpSetMode:
            case Op02:
            case OpSetControl: replies.push_back(0x00); i += 2; break;
            case OpSetPin:
            case OpSetPage: replies.push_back(0x00); i += 3; break;
            default: throw std::runtime_error("unknown opcode");
            }
        }
        return replies;
    }

private:
    // Unframes what the queue writes, and hands back its echo and the replies.
    class Port : public USBPort {
    public:
        FakeAdaptor* adaptor = nullptr;

        int Write(int length, const void* data) override
        {
            const auto* bytes = static_cast<const unsigned char*>(data);
            Bytes commands;
            for (int i = 0; i < length && bytes[i] != EndByte;) {
                const int k = bytes[i] & 0x0F;
                commands.insert(commands.end(), bytes + i + 1, bytes + i + 1 + k);
                i += 1 + k;
            }
            const size_t index = adaptor->transactions.size() - 1;
            adaptor->transactions.back().commands = commands;
            incoming_.assign(bytes, bytes + length);
            Bytes replies;
            if (adaptor->simulator) {
                const auto answer = adaptor->simulator->Feed({bytes, static_cast<size_t>(length)});
                replies.assign(answer.begin() + std::min<size_t>(answer.size(), length), answer.end());
            } else {
                replies = adaptor->Replies(commands);
            }
            if (adaptor->tamper)
                adaptor->tamper(index, replies);
            if (adaptor->failing.count(index))
                replies.clear();
            incoming_.insert(incoming_.end(), replies.begin(), replies.end());
            position_ = 0;
            return length;
        }
        int Read(int length, void* data) override
        {
            const int count = std::min<int>(length, static_cast<int>(incoming_.size() - position_));
            std::copy_n(incoming_.begin() + position_, count, static_cast<unsigned char*>(data));
            position_ += count;
            return count;
        }
        void Purge() override {}
        int LastError() override { return 0; }

    private:
        Bytes incoming_;
        size_t position_ = 0;
    };

    USBQueueImp queue_;
    Port port_;
};

}  // namespace ZKEL

#endif
