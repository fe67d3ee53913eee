/*
 * Runs the USB adaptor against a simulated one behind a pseudo-terminal and checks opening, echo
 * checking, replies and closing. KALV_COM_MAP ties a COM name to the terminal's path. A test
 * queues a request, calls Execute and then looks at both ends: the replies and queue on the
 * adaptor's side, and the bytes, sync bytes and port state that the simulator and its host have
 * seen. One sync byte is sent per opening, so their count shows how often the port was opened.
 */
#include "usb_adaptor.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "platform/serial/serial_port.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Uses plain delete where the record tests call Destroy. If the factory returns a derived class,
// this relies on a virtual destructor in USBAdaptor.
struct EndThroughInterface {
    void operator()(ZKEL::USBAdaptor* adaptor) const { delete adaptor; }
};
using AdaptorPtr = std::unique_ptr<ZKEL::USBAdaptor, EndThroughInterface>;

// An adaptor on COM5, which names the simulated adaptor's pseudo-terminal.
class AdaptorOnPty : public ::testing::Test {
protected:
    AdaptorOnPty()
    {
        // The body runs after the members are built, so the host already has a path to give.
        setenv("KALV_COM_MAP", ("COM5=" + host.DevicePath()).c_str(), 1);
        std::string name = "COM5";
        adaptor.reset(ZKELCreateUSBAdaptor(name.c_str()));
        name = "COM6";  // the adaptor keeps a copy of its own
    }
    ~AdaptorOnPty() override { unsetenv("KALV_COM_MAP"); }

    // Execute empties the queue whether it succeeds or fails, so the request is queued anew for
    // each call.
    bool RevisionTransaction(unsigned char* replies = nullptr, bool keepOpen = false)
    {
        adaptor->GetQueue()->QueueRevisionRequest();
        return adaptor->Execute(replies, keepOpen);
    }

    // The replies of the last successful transaction, as the queue keeps them.
    const std::vector<unsigned char>& QueueReplies()
    {
        // The cast is unchecked and holds only while GetQueue returns a USBQueueImp.
        return static_cast<ZKEL::USBQueueImp*>(adaptor->GetQueue())->ReplyBytes();
    }

    // The order of these members matters. The host refers to the simulator, and the adaptor,
    // declared last, is destroyed first, while the other end of its port still exists.
    sim::AdaptorSimulator simulator{sim::AdaptorSettings{.revision = 23}};
    sim::AdaptorPtyHost host{simulator};
    AdaptorPtr adaptor;
};

TEST_F(AdaptorOnPty, EachExecuteOpensWithOneSyncByteAndClosesAfter)
{
    unsigned char replies[2] = {};
    ASSERT_TRUE(RevisionTransaction(replies));
    EXPECT_EQ(replies[0], 23);
    EXPECT_EQ(replies[1], 0x03);
    EXPECT_EQ(simulator.SyncBytesSeen(), 1u);
    EXPECT_EQ(simulator.LastTransaction(), (Bytes{0x33, 0x00, 0x03, 0x54, 0xFF}));
    // The host learns of the closing from its own end of the terminal, so the check allows it up
    // to two seconds.
    EXPECT_TRUE(host.WaitForPort(false, 2s));
    EXPECT_EQ(adaptor->GetQueue()->ReplyIndex(), 0) << "the queue is empty after Execute";

    ASSERT_TRUE(RevisionTransaction());
    EXPECT_EQ(simulator.SyncBytesSeen(), 2u);
    EXPECT_EQ(QueueReplies(), (std::vector<unsigned char>{23, 0x03})) << "null buffer: replies stay in the queue";
}

TEST_F(AdaptorOnPty, KeepOpenServesTheNextExecuteWithoutSyncByte)
{
    ASSERT_TRUE(RevisionTransaction(nullptr, true));
    EXPECT_TRUE(host.WaitForPort(true, 2s));
    ASSERT_TRUE(RevisionTransaction(nullptr, true));
    ASSERT_TRUE(RevisionTransaction(nullptr, false));
    // Three transactions but one sync byte: the port was opened once, and only the last call,
    // without keepOpen, closed it.
    EXPECT_EQ(simulator.SyncBytesSeen(), 1u);
    EXPECT_EQ(simulator.TransactionsSeen(), 3u);
    EXPECT_TRUE(host.WaitForPort(false, 2s));
}

TEST_F(AdaptorOnPty, EmptyQueueSendsTheEndByteAlone)
{
    ASSERT_TRUE(adaptor->Execute(nullptr, false));
    EXPECT_EQ(simulator.LastTransaction(), Bytes{0xFF});
    EXPECT_TRUE(QueueReplies().empty());
}

TEST_F(AdaptorOnPty, WrongEchoAnywhereOrShortRepliesFailAndCloseThePort)
{
    unsigned char replies[2] = {0xAB, 0xCD};
    ASSERT_TRUE(RevisionTransaction(nullptr, true));  // replies the failures must not replace

    std::vector<sim::AdaptorFaults> faults;
    // The request goes out as five bytes including the end byte, so positions 0 to 4 put the wrong
    // echo on each of them in turn. The two cuts that follow leave one or none of the two replies.
    for (std::size_t position = 0; position < 5; ++position)
        faults.push_back({.wrongEchoAt = position});
    faults.push_back({.repliesCutTo = 1});
    faults.push_back({.repliesCutTo = 0});
    for (const sim::AdaptorFaults& fault : faults) {
        SCOPED_TRACE(fault.wrongEchoAt ? "echo " + std::to_string(*fault.wrongEchoAt)
                                       : "replies " + std::to_string(*fault.repliesCutTo));
        simulator.SetFaults(fault);
        // The port is still open from the previous successful call, so the failing transaction
        // sends no sync byte. The one counted at the end of the loop body comes from reopening.
        const std::size_t syncs = simulator.SyncBytesSeen();
        EXPECT_FALSE(RevisionTransaction(replies, true));
        EXPECT_TRUE(host.WaitForPort(false, 2s)) << "closed even though keepOpen was asked";
        EXPECT_EQ(adaptor->GetQueue()->ReplyIndex(), 0);
        EXPECT_EQ(replies[0], 0xAB);
        EXPECT_EQ(QueueReplies(), (std::vector<unsigned char>{23, 0x03}));

        simulator.SetFaults({});
        EXPECT_TRUE(RevisionTransaction(nullptr, true)) << "the next Execute opens afresh";
        EXPECT_EQ(simulator.SyncBytesSeen(), syncs + 1);
    }
}

TEST_F(AdaptorOnPty, GetRevisionAsksOnceOfAWorkingAdaptorAndThriceOfASilentOne)
{
    char revision = 0;
    ASSERT_TRUE(adaptor->GetRevision(&revision));
    EXPECT_EQ(revision, 23);
    EXPECT_EQ(simulator.TransactionsSeen(), 1u);

    simulator.SetFaults({.silent = true});
    revision = 'x';
    EXPECT_FALSE(adaptor->GetRevision(&revision));
    EXPECT_EQ(revision, 'x');
    // One transaction from the first call plus three tries. A failed call leaves the caller's
    // revision as it was.
    EXPECT_EQ(simulator.TransactionsSeen(), 4u);
    EXPECT_EQ(simulator.SyncBytesSeen(), 4u) << "each try opens the port afresh";
}

TEST_F(AdaptorOnPty, EndingAnAdaptorWithItsPortOpenClosesThePort)
{
    for (const bool byDestroy : {true, false}) {
        SCOPED_TRACE(byDestroy ? "Destroy" : "delete");
        ZKEL::USBAdaptor* other = ZKELCreateUSBAdaptor("COM5");
        other->GetQueue()->QueueRevisionRequest();
        // Leaving the port open on purpose means that only the end of the object can close it. The
        // fixture's own adaptor never opens it in this test.
        ASSERT_TRUE(other->Execute(nullptr, true));
        ASSERT_TRUE(host.WaitForPort(true, 2s));
        if (byDestroy)
            other->Destroy();
        else
            delete other;
        EXPECT_TRUE(host.WaitForPort(false, 2s));
    }
}

TEST(AdaptorWithoutPort, FailsEveryExecuteAndTriesToOpenEachTime)
{
    sim::AdaptorSimulator simulator;
    sim::AdaptorPtyHost host{simulator};
    // Created before the map is set: the name is looked up when Execute opens the port, so the
    // same adaptor follows each later change of the map.
    AdaptorPtr adaptor{ZKELCreateUSBAdaptor("COM7")};

    setenv("KALV_COM_MAP", "COM7=/dev/pts/nothing-here", 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        adaptor->GetQueue()->QueueRevisionRequest();
        EXPECT_FALSE(adaptor->Execute(nullptr, false));
        EXPECT_EQ(adaptor->GetQueue()->ReplyIndex(), 0);
    }

    // A port in use elsewhere fails the same way.
    setenv("KALV_COM_MAP", ("COM7=" + host.DevicePath()).c_str(), 1);
    int error = 0;
    // Holding the port here makes the adaptor's own attempt to open it fail until holder is reset.
    auto holder = platform::OpenSerialPort(host.DevicePath(), &error);
    ASSERT_TRUE(holder) << error;
    adaptor->GetQueue()->QueueRevisionRequest();
    EXPECT_FALSE(adaptor->Execute(nullptr, false));
    holder.reset();

    adaptor->GetQueue()->QueueRevisionRequest();
    EXPECT_TRUE(adaptor->Execute(nullptr, false));
    // Only the last call reached the simulator. The three failed ones ended before a sync byte
    // could be sent.
    EXPECT_EQ(simulator.SyncBytesSeen(), 1u);
    unsetenv("KALV_COM_MAP");
}

}  // namespace
