#include "devices/adaptor_pty_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devices/memory_device.h"
#include "platform/serial/serial_port.h"

namespace {

using namespace std::chrono_literals;
using sim::AdaptorPtyHost;
using sim::AdaptorSimulator;
using sim::MemoryDevice;
using Bytes = std::vector<std::uint8_t>;

const Bytes kRevisionRequest{0x33, 0x00, 0x03, 0x54, 0xFF};
const Bytes kRevisionAnswer{0x33, 0x00, 0x03, 0x54, 0xFF, 20, 0x03};
// Fifteen pages from 0x1000: 20 command bytes in two frames, answered with 3840 data bytes.
const Bytes kFifteenPagesRequest{0xEE, 0x03, 0x54, 0x04, 0x00, 0x10, 0x09, 0x0A, 0xA0, 0x0A, 0x10, 0x0A,
                                 0x00, 0x09, 0x0A, 0x66, 0xA1, 0x0F, 0x0F, 0x08, 0x03, 0x00, 0xFF};

// The adaptor's memory, every byte told apart from its neighbours.
class PatternedMemory : public MemoryDevice {
public:
    PatternedMemory() : MemoryDevice({.address = 0xA0, .size = 32768})
    {
        for (std::size_t i = 0; i < Bytes().size(); ++i)
            Bytes()[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    }
};

// The programs' reads give up 200 ms after the last byte, or after 100 ms a byte in all.
constexpr platform::SerialTimeouts kProgramTimeouts{.readIntervalMs = 200, .readTotalMultiplierMs = 100};
// A read that waits for all it asks for, up to ten seconds, however long a busy machine keeps
// the host from answering.
constexpr platform::SerialTimeouts kPatient{.readTotalConstantMs = 10000};

// The adaptor's port as the programs open it, reached by a COM name.
std::unique_ptr<platform::SerialPort> OpenAdaptorPort(const AdaptorPtyHost& host,
                                                      const platform::SerialTimeouts& timeouts = kProgramTimeouts)
{
    setenv("KALV_COM_MAP", ("COM5=" + host.DevicePath()).c_str(), 1);
    int error = 0;
    auto port = platform::OpenSerialPort("COM5", &error);
    if (port && !port->Configure(115200, timeouts))
        port.reset();
    return port;
}

// A program holding the port at `device`: it sends `request`, says "sent", and once the answer
// has begun says "holding" and waits to be killed. Told to die, it is killed the moment
// `request` is written.
class PortHolder {
public:
    enum Fate { kWaitsToBeKilled, kDies };

    PortHolder(const std::string& device, const Bytes& request, Fate fate = kWaitsToBeKilled)
    {
        std::vector<std::string> arguments{PORT_HOLDER};
        if (fate == kDies)
            arguments.emplace_back("--die");
        arguments.push_back(device);
        for (const std::uint8_t byte : request)
            arguments.push_back(std::to_string(byte));
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int output[2];
        if (pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        if (posix_spawn(&pid_, PORT_HOLDER, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        output_ = output[0];
    }
    ~PortHolder()
    {
        Kill();
        if (output_ >= 0)
            close(output_);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    // Whether it said `word` before it ended or fell silent for ten seconds.
    bool WaitToSay(const std::string& word)
    {
        while (pid_ > 0 && heard_.find(word + "\n") == std::string::npos) {
            char said[64];
            pollfd ready{output_, POLLIN, 0};
            const ssize_t length = poll(&ready, 1, 10000) == 1 ? read(output_, said, sizeof said) : -1;
            if (length <= 0)
                return false;
            heard_.append(said, static_cast<std::size_t>(length));
        }
        return pid_ > 0;
    }

    // Kills it as a crash would; true when it ended that way.
    bool Kill() { return pid_ > 0 && kill(pid_, SIGKILL) == 0 && EndsKilled(); }

    // Waits for it to end; true when a SIGKILL ended it.
    bool EndsKilled()
    {
        int status = 0;
        const bool killed =
            pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        pid_ = 0;
        return killed;
    }

private:
    pid_t pid_ = 0;
    int output_ = -1;
    std::string heard_;
};

// Memory whose reads wait until the test lets them go on: the host stops inside its answer.
class GatedMemory : public PatternedMemory {
public:
    std::uint8_t Read(bool masterAcks) override
    {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        return PatternedMemory::Read(masterAcks);
    }

    // Whether a read began within ten seconds.
    bool WaitUntilEntered()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return entered_; });
    }

    void Open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

std::set<pid_t> ThreadsOfThisProcess()
{
    std::set<pid_t> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.insert(std::stoi(entry.path().filename()));
    return threads;
}

// The thread this process has gained since it had `before`; 0 unless there is exactly one.
pid_t NewThread(const std::set<pid_t>& before)
{
    std::vector<pid_t> added;
    std::ranges::set_difference(ThreadsOfThisProcess(), before, std::back_inserter(added));
    return added.size() == 1 ? added.front() : 0;
}

// Holds a thread of this process still, as a busy machine may, until destroyed: the thread
// waits inside a signal handler. A host's thread is held only while it waits for the port, so
// that it holds nothing the test needs.
class ThreadHeld {
public:
    explicit ThreadHeld(pid_t thread)
    {
        static const bool installed = [] {
            struct sigaction action {};
            action.sa_handler = WaitForRelease;
            action.sa_flags = SA_RESTART;
            return pipe2(held_, O_CLOEXEC) == 0 && pipe2(release_, O_CLOEXEC) == 0 &&
                   sigaction(SIGUSR1, &action, nullptr) == 0;
        }();
        char byte = 0;
        pollfd said{held_[0], POLLIN, 0};
        holding_ = installed && syscall(SYS_tgkill, getpid(), thread, SIGUSR1) == 0 && poll(&said, 1, 10000) == 1 &&
                   read(held_[0], &byte, 1) == 1;
    }
    ~ThreadHeld()
    {
        const char byte = 0;
        [[maybe_unused]] const bool released = holding_ && write(release_[1], &byte, 1) == 1;
    }
    ThreadHeld(const ThreadHeld&) = delete;
    ThreadHeld& operator=(const ThreadHeld&) = delete;

    bool Holding() const { return holding_; }

private:
    static void WaitForRelease(int)
    {
        const int error = errno;
        char byte = 0;
        [[maybe_unused]] const bool released = write(held_[1], &byte, 1) == 1 && read(release_[0], &byte, 1) == 1;
        errno = error;
    }

    inline static int held_[2] = {-1, -1};
    inline static int release_[2] = {-1, -1};
    bool holding_ = false;
};

Bytes Exchange(platform::SerialPort& port, const Bytes& out, int wanted)
{
    EXPECT_EQ(port.Write(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
    Bytes in(static_cast<std::size_t>(wanted));
    const int got = port.Read(in.data(), wanted);
    in.resize(static_cast<std::size_t>(std::max(got, 0)));
    return in;
}

TEST(AdaptorPtyHost, ServesTheAdaptorThroughTheSerialLayer)
{
    AdaptorSimulator adaptor;
    AdaptorPtyHost host(adaptor);
    EXPECT_FALSE(host.PortOpen());
    {
        auto port = OpenAdaptorPort(host);
        ASSERT_TRUE(port);
        EXPECT_TRUE(host.WaitForPort(true, 5s));
        EXPECT_EQ(Exchange(*port, {0x00}, 1), Bytes{0x00});
        EXPECT_EQ(Exchange(*port, kRevisionRequest, 7), kRevisionAnswer);

        // The port stays the PC side's alone while the host serves it.
        int error = 0;
        EXPECT_FALSE(platform::OpenSerialPort(host.DevicePath(), &error));
        EXPECT_EQ(error, EBUSY);
    }
    EXPECT_TRUE(host.WaitForPort(false, 5s));
    auto again = OpenAdaptorPort(host);
    ASSERT_TRUE(again);
    EXPECT_EQ(Exchange(*again, kRevisionRequest, 7), kRevisionAnswer);
    EXPECT_EQ(adaptor.SyncBytesSeen(), 1u);
    EXPECT_EQ(adaptor.TransactionsSeen(), 2u);
}

TEST(AdaptorPtyHost, AnotherOpenersCloseLeavesTheSessionAlone)
{
    AdaptorSimulator adaptor;
    AdaptorPtyHost host(adaptor);
    // Any user can open the terminal before a port holds it exclusively (root even after).
    const int other = open(host.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    auto port = OpenAdaptorPort(host);
    ASSERT_TRUE(port);
    close(other);
    EXPECT_EQ(Exchange(*port, kRevisionRequest, 7), kRevisionAnswer);
    EXPECT_TRUE(host.PortOpen());
}

TEST(AdaptorPtyHost, DropsWhatThePortLeftUnreadWhenItCloses)
{
    AdaptorSimulator adaptor;
    AdaptorPtyHost host(adaptor);
    {
        auto port = OpenAdaptorPort(host);
        ASSERT_TRUE(port);
        EXPECT_EQ(Exchange(*port, kRevisionRequest, 2), (Bytes{0x33, 0x00}));
    }
    ASSERT_TRUE(host.WaitForPort(false, 5s));
    auto port = OpenAdaptorPort(host);
    ASSERT_TRUE(port);
    // Only the sync answer comes; the read of two bytes runs into its time-out.
    EXPECT_EQ(Exchange(*port, {0x00}, 2), Bytes{0x00});
}

// Once the session of a killed program has ended, the next program gets the port, and only its
// own answer to what it sends: the read of a byte more runs into its time-out.
void ExpectTheNextProgramAnsweredAlone(const AdaptorPtyHost& host)
{
    EXPECT_TRUE(host.WaitForPort(false, 5s));
    auto port = OpenAdaptorPort(host);
    ASSERT_TRUE(port);
    EXPECT_EQ(Exchange(*port, kRevisionRequest, 8), kRevisionAnswer);
}

// A program killed while it holds the port clears nothing on the terminal: the host finds that
// no program holds the port any more, and the next program, whoever runs it, gets the port and
// its own answers only.
TEST(AdaptorPtyHost, AKilledProgramsSessionEndsWithIt)
{
    AdaptorSimulator adaptor;
    PatternedMemory memory;
    adaptor.Bus().Attach(memory);
    // Paced, the answers to two dozen long reads are still owed for seconds when the program dies.
    AdaptorPtyHost host(adaptor, true);
    Bytes reads;
    for (int i = 0; i < 24; ++i)
        reads.insert(reads.end(), kFifteenPagesRequest.begin(), kFifteenPagesRequest.end());

    PortHolder holder(host.DevicePath(), reads);
    ASSERT_TRUE(holder.WaitToSay("holding"));
    EXPECT_TRUE(host.PortOpen());
    ASSERT_TRUE(holder.Kill());

    ExpectTheNextProgramAnsweredAlone(host);
    EXPECT_EQ(adaptor.TransactionsSeen(), 25u);
}

// What a program wrote just before it was killed, and the host had not taken yet, still reaches
// the adaptor, as it would on the wire; its answers reach no one, least of all the next program.
TEST(AdaptorPtyHost, AKilledProgramsLastRequestIsAnsweredToNoOne)
{
    AdaptorSimulator adaptor;
    GatedMemory memory;
    adaptor.Bus().Attach(memory);
    AdaptorPtyHost host(adaptor);
    // A read the host stops inside, and behind it more sync bytes than it takes at once.
    Bytes request = kFifteenPagesRequest;
    request.resize(request.size() + 8192, 0x00);

    PortHolder holder(host.DevicePath(), request);
    const bool stopped = holder.WaitToSay("sent") && memory.WaitUntilEntered();
    const bool killed = holder.Kill();
    memory.Open();
    ASSERT_TRUE(stopped && killed);

    ExpectTheNextProgramAnsweredAlone(host);
    EXPECT_EQ(adaptor.SyncBytesSeen(), 8192u);
}

// How a program that wrote to the adaptor goes before reading the answer.
enum class Going { ClosingThePort, Killed };

// Sends the adaptor a sync byte from a program that goes without the answer as `going` says;
// true when it went so.
bool SendAndGo(const AdaptorPtyHost& host, Going going)
{
    const Bytes sync{0x00};
    if (going == Going::Killed)
        return PortHolder(host.DevicePath(), sync, PortHolder::kDies).EndsKilled();
    auto port = OpenAdaptorPort(host);
    return port && port->Write(sync.data(), 1) == 1;
}

// Whether the adaptor has taken `count` sync bytes in all within five seconds.
bool WaitForSyncBytes(const AdaptorSimulator& adaptor, std::size_t count)
{
    for (int i = 0; i < 5000 && adaptor.SyncBytesSeen() < count; ++i)
        std::this_thread::sleep_for(1ms);
    return adaptor.SyncBytesSeen() >= count;
}

class AfterAProgramWent : public testing::TestWithParam<Going> {};

// What a program sent just before it went reaches the adaptor at once, as it would on the wire,
// and the answer reaches no one: the next program, opening the port once the adaptor has taken
// the byte and the host has ended the gone program's session, gets its own answer alone. Every
// other round the host is held while the program comes and goes, so that it sees the program's
// open and close only together, as a busy machine's host does now and then.
TEST_P(AfterAProgramWent, TheNextProgramGetsOnlyItsOwnAnswers)
{
    AdaptorSimulator adaptor;
    const std::set<pid_t> others = ThreadsOfThisProcess();
    AdaptorPtyHost host(adaptor, true);
    const pid_t serving = NewThread(others);

    std::unique_ptr<platform::SerialPort> next;
    for (std::size_t round = 1; round <= 40; ++round) {
        next.reset();
        ASSERT_TRUE(host.WaitForPort(false, 5s));
        {
            std::optional<ThreadHeld> held;
            if (round % 2 == 0) {
                ASSERT_TRUE(held.emplace(serving).Holding());
            }
            ASSERT_TRUE(SendAndGo(host, GetParam()));
        }
        EXPECT_TRUE(WaitForSyncBytes(adaptor, round)) << "round " << round << ": the byte waits for the next program";
        ASSERT_TRUE(host.WaitForPort(false, 5s));
        next = OpenAdaptorPort(host, kPatient);
        ASSERT_TRUE(next) << "round " << round;
        ASSERT_EQ(Exchange(*next, kRevisionRequest, 7), kRevisionAnswer) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(AdaptorPtyHost, AfterAProgramWent, testing::Values(Going::ClosingThePort, Going::Killed),
                         [](const auto& info) {
                             return std::string(info.param == Going::Killed ? "Killed" : "ClosingThePort");
                         });

// The port shows open as soon as the host has seen a program open it, even when the host saw
// the open only together with the program's request and is still inside the answer.
TEST(AdaptorPtyHost, TheOpenShowsBeforeTheFirstRequestIsAnswered)
{
    AdaptorSimulator adaptor;
    GatedMemory memory;
    adaptor.Bus().Attach(memory);
    const std::set<pid_t> others = ThreadsOfThisProcess();
    AdaptorPtyHost host(adaptor);
    const pid_t serving = NewThread(others);
    {
        auto first = OpenAdaptorPort(host, kPatient);
        ASSERT_TRUE(first);
        EXPECT_EQ(Exchange(*first, kRevisionRequest, 7), kRevisionAnswer);
    }
    ASSERT_TRUE(host.WaitForPort(false, 5s));

    std::unique_ptr<platform::SerialPort> port;
    {
        ThreadHeld held(serving);
        ASSERT_TRUE(held.Holding());
        port = OpenAdaptorPort(host);
        ASSERT_TRUE(port);
        const int length = static_cast<int>(kFifteenPagesRequest.size());
        ASSERT_EQ(port->Write(kFifteenPagesRequest.data(), length), length);
    }
    ASSERT_TRUE(memory.WaitUntilEntered());
    EXPECT_TRUE(host.PortOpen());
    memory.Open();
}

TEST(AdaptorPtyHost, PacedAnswersTakeTheirTimeOnTheLine)
{
    AdaptorSimulator adaptor;
    PatternedMemory memory;
    adaptor.Bus().Attach(memory);
    AdaptorPtyHost host(adaptor, true);
    auto port = OpenAdaptorPort(host);
    ASSERT_TRUE(port);

    const Bytes& out = kFifteenPagesRequest;
    const int replies = 2 + 4 + 2 + 3840 + 2;
    const auto start = std::chrono::steady_clock::now();
    const Bytes in = Exchange(*port, out, static_cast<int>(out.size()) + replies);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    ASSERT_EQ(in.size(), out.size() + replies);
    EXPECT_EQ(Bytes(in.begin(), in.begin() + static_cast<long>(out.size())), out);
    const auto data = in.begin() + static_cast<long>(out.size()) + 8;
    EXPECT_TRUE(std::equal(data, data + 3840, memory.Bytes().begin() + 0x1000));
    // Never faster than the line: every byte written, then every byte answered.
    const auto wire = std::chrono::microseconds((out.size() + in.size()) * 1'000'000 / AdaptorPtyHost::kLineRate);
    EXPECT_GE(elapsed, wire);
}

TEST(AdaptorPtyHost, UnplugInTheMiddle)
{
    AdaptorSimulator adaptor;
    AdaptorPtyHost host(adaptor);
    auto port = OpenAdaptorPort(host);
    ASSERT_TRUE(port);
    adaptor.SetFaults({.unplugAfter = 3});
    // What was sent before the unplug arrives; the rest never does.
    EXPECT_EQ(Exchange(*port, kRevisionRequest, 7), (Bytes{0x33, 0x00, 0x03}));
    // Writing to the dead adaptor hangs the line up: the next read fails without waiting.
    ASSERT_EQ(port->Write(kRevisionRequest.data(), 5), 5);
    Bytes in(7);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port->Read(in.data(), 7), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    port.reset();
    EXPECT_FALSE(OpenAdaptorPort(host));
}

TEST(AdaptorPtyHost, UnpluggedDeviceGoesAwayWhenThePortCloses)
{
    AdaptorSimulator adaptor;
    AdaptorPtyHost host(adaptor);
    auto port = OpenAdaptorPort(host);
    ASSERT_TRUE(port);
    adaptor.SetFaults({.unplugAfter = 0});
    EXPECT_EQ(Exchange(*port, kRevisionRequest, 7), Bytes{});
    port.reset();
    // Gone from the unplug on: a reopen before the host has seen the close fails as well.
    EXPECT_FALSE(OpenAdaptorPort(host));
    ASSERT_TRUE(host.WaitForPort(false, 5s));
    for (int i = 0; i < 100 && access(host.DevicePath().c_str(), F_OK) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(OpenAdaptorPort(host));

    // Its number is not handed out again while the host lives, so the port name still mapped
    // to it cannot reach another pseudo-terminal.
    AdaptorSimulator other;
    AdaptorPtyHost next(other);
    EXPECT_NE(next.DevicePath(), host.DevicePath());
    EXPECT_FALSE(OpenAdaptorPort(host));
}

}  // namespace
