/*
 * Gives library code serial ports that answer from a byte stream or from a simulated device. One
 * global source, shared by all ports, holds either the stream with its read position or the device
 * with the bytes recorded so far; a set device means recording. RunOnStream and RecordInput load
 * it before they call the run, and Write and Read then draw on it. Recording stores a fate byte
 * per write and then the answer bytes the reads took, the order in which a replay consumes them.
 */
#include "fuzz_serial_port.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>

#include "platform/clock/clock.h"
#include "platform/serial/serial_port.h"

namespace fuzz {
namespace {

enum Fate { Echo = 0, NoEcho = 1, WrongEcho = 2, WriteFails = 3 };

struct Source {
    std::span<const std::uint8_t> stream;
    std::size_t at = 0;
    PortDevice device;
    std::vector<std::uint8_t> recorded;
} source;

bool StreamLeft()
{
    return source.device || source.at < source.stream.size();
}

class FuzzPort : public platform::SerialPort {
public:
    bool Configure(int, const platform::SerialTimeouts& timeouts) override
    {
        timeouts_ = timeouts;
        return true;
    }

    int Write(const void* data, int length) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        const std::span<const std::uint8_t> written(bytes, static_cast<std::size_t>(length));
        if (source.device)
            return WriteToDevice(written);
        // Without a byte left there is no fate to take, so the write fails; the check also keeps
        // the index below in range.
        if (source.at == source.stream.size())
            return -1;
        const std::uint8_t fate = source.stream[source.at++];
        if (fate % 4 == WriteFails)
            return -1;
        if (fate % 4 != NoEcho)
            pending_.insert(pending_.end(), written.begin(), written.end());
        // Counting back from the end picks a byte of this echo even when older echo is still
        // unread. Fate 14 with length 4: 14 % 4 = 2, and 14 / 4 % 4 = 3, so the last byte is
        // inverted.
        if (fate % 4 == WrongEcho && length > 0)
            pending_[pending_.size() - length + (fate / 4) % length] ^= 0xFF;
        return length;
    }

    int Read(void* data, int length) override
    {
        auto* out = static_cast<std::uint8_t*>(data);
        int got = 0;
        for (; got < length && !pending_.empty(); ++got) {
            out[got] = pending_.front();
            pending_.pop_front();
            // Echo stays out of the recording because the fate byte brings it back on replay;
            // recording it too would deliver it twice.
            if (echoLeft_ > 0)
                --echoLeft_;
            else if (source.device)
                source.recorded.push_back(out[got]);
        }
        if (!source.device) {
            const std::size_t take = std::min<std::size_t>(length - got, source.stream.size() - source.at);
            std::copy_n(source.stream.begin() + static_cast<long>(source.at), take, out + got);
            source.at += take;
            got += static_cast<int>(take);
        }
        // The minimum of 1 ms moves the clock on even when all time-outs are zero, so a caller
        // polling against a deadline reaches it.
        if (got < length)
            platform::CurrentClock().Sleep(std::max(1, timeouts_.readTotalMultiplierMs * length +
                                                           timeouts_.readTotalConstantMs + timeouts_.readIntervalMs));
        return got;
    }

    // Drops only what is pending; the stream keeps its position. Device bytes purged unread were
    // never recorded, so the seed lacks them too.
    bool Purge() override
    {
        pending_.clear();
        echoLeft_ = 0;
        return true;
    }
    bool SetDtr(bool) override { return true; }
    bool SetRts(bool) override { return true; }
    bool GetModemStatus(platform::ModemStatus*) override { return false; }
    bool SetBreak(bool) override { return true; }

private:
    // The device's answer, and the fate byte that gives the same echo on replay.
    int WriteToDevice(std::span<const std::uint8_t> written)
    {
        const std::vector<std::uint8_t> answer = source.device(written);
        // Written {A, B} and answered {A, B, C}, the fate is Echo, echoLeft_ is 2 and only C gets
        // recorded when read.
        const bool echoed = answer.size() >= written.size() && std::equal(written.begin(), written.end(), answer.begin());
        source.recorded.push_back(echoed ? Echo : NoEcho);
        pending_.assign(answer.begin(), answer.end());
        echoLeft_ = echoed ? written.size() : 0;
        return static_cast<int>(written.size());
    }

    platform::SerialTimeouts timeouts_;
    std::deque<std::uint8_t> pending_;
    std::size_t echoLeft_ = 0;  // bytes of pending_ that are echo, when recording
};

void AnswerFrom(std::span<const std::uint8_t> stream)
{
    // A fresh Source clears the position, device and recording of the run before. The stream is
    // only a view, so the input must outlive the run.
    source = Source{};
    source.stream = stream;
}

void AnswerWith(PortDevice device)
{
    source = Source{};
    source.device = std::move(device);
}

}  // namespace

void RunOnStream(std::span<const std::uint8_t> input, ChosenRun run)
{
    if (input.empty())
        return;
    AnswerFrom(input.subspan(1));
    run(input[0]);
}

std::vector<std::uint8_t> RecordInput(std::uint8_t choice, PortDevice device, ChosenRun run)
{
    AnswerWith(std::move(device));
    run(choice);
    std::vector<std::uint8_t> input{choice};
    input.insert(input.end(), source.recorded.begin(), source.recorded.end());
    source = Source{};  // the device goes out of use with the seed
    return input;
}

}  // namespace fuzz

// The fuzz build's stand-in for the termios ports: a port opens while the stream has bytes left.
std::unique_ptr<platform::SerialPort> platform::OpenSerialPort(const std::string&, int* error)
{
    if (!fuzz::StreamLeft()) {
        *error = ENOENT;
        return nullptr;
    }
    return std::make_unique<fuzz::FuzzPort>();
}
