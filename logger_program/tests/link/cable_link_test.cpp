#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cable_fixture.h"
#include "platform/serial/refused_terminal.h"

namespace {

struct DetectCase {
    const char* name;
    sim::CableFaults faults;
    int expected;
};

TEST_F(CableTest, DetectionNeedsRiOnDtrAndTheWholeEcho)
{
    const DetectCase cases[] = {
        {"sound cable", {}, 1},
        {"RI does not follow DTR", {.riBroken = true}, 0},
        {"echo returns 3 of 4 bytes", {.echoBytes = 3}, 0},
        {"no echo", {.echoBytes = 0}, 0},
        {"port will not open", {.openFails = true}, 0},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Plug().SetFaults(c.faults);
        EXPECT_EQ(DetectCable(slot_), c.expected);
        // A present cable keeps its port, an absent one is closed again.
        EXPECT_EQ(slot_.cablePort != nullptr, c.expected == 1);
    }
}

// On a port that does not open for a reason its device shows (this user may not open it, or it is
// missing), the cable's failures name the device and why, in place of the step where they showed.
TEST_F(CableTest, APortThatDoesNotOpenIsNamedWithWhyInPlaceOfTheFailedStep)
{
    SetCablePortOpener(nullptr);  // the real ports
    const auto detectAndFail = [this] {
        const int detected = DetectCable(slot_);
        const std::string detectText = slot_.lastErrorText;
        SetCableErrorText(slot_, "Start communication error");  // as a failed handshake leaves it
        return std::to_string(detected) + " " + detectText + " | " + slot_.lastErrorText;
    };
    const platform::RefusedTerminal terminal(true);
    setenv("KALV_COM_MAP", ("COM3=" + terminal.path()).c_str(), 1);
    const std::string refused = platform::RefusedTerminal::AsRefusedUser(detectAndFail);
    const std::string refusal = terminal.path() + ": this user may not open it; group " + terminal.group() + " may";
    EXPECT_EQ(refused, "0 " + refusal + " | " + refusal);

    setenv("KALV_COM_MAP", "COM3=/nonexistent/tty", 1);
    const std::string missing = "/nonexistent/tty: No such file or directory";
    EXPECT_EQ(detectAndFail(), "0 " + missing + " | " + missing);
    unsetenv("KALV_COM_MAP");
}

TEST_F(CableTest, DetectionNeedsNoLogger)
{
    Plug({.loggerAttached = false});
    EXPECT_EQ(DetectCable(slot_), 1);
}

TEST_F(CableTest, HandshakeOpensTheWindowAtTheLoggersCall)
{
    sim::CableSimulator& cable = Plug();
    EXPECT_EQ(StartCommunication(slot_), 0);
    EXPECT_EQ(cable.Handshakes(), 1u);
    EXPECT_TRUE(slot_.lastErrorText.empty());
    // The window starts while the logger still holds its call, before the answer's 30 ms.
    EXPECT_LT(clock_.TickCount() - CableState.transferWindowStart, 60u);
    EXPECT_GE(clock_.TickCount() - CableState.transferWindowStart, 20u);
}

struct HandshakeCase {
    const char* name;
    sim::CableSettings settings;
    sim::CableFaults faults;
    int code;
    bool box;
};

TEST_F(CableTest, HandshakeFailuresGiveThePhasesCode)
{
    sim::LoggerHandshake deaf;  // takes the PC's answer pulse for too short, and calls again
    deaf.answerMinMs = 40;
    deaf.callPeriodMs = 40;
    const HandshakeCase cases[] = {
        {"no logger calls", {.loggerAttached = false}, {}, 1, false},
        {"port will not open: both inputs read 0", {}, {.openFails = true}, 3, false},
        {"clock held low: the bus never idles", {}, {.clockHeldLow = true}, 7, false},
        {"lines not idle after the answer", {.handshake = deaf}, {}, 6, true},
    };
    for (const HandshakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Plug(c.settings).SetFaults(c.faults);
        host_.messageBoxes.clear();
        slot_.lastErrorText.clear();
        const std::uint32_t t0 = clock_.TickCount();
        EXPECT_EQ(StartCommunication(slot_), c.code);
        EXPECT_EQ(slot_.lastErrorText, "Start communication error");
        if (c.box) {
            ASSERT_EQ(host_.messageBoxes.size(), 1u);
            EXPECT_EQ(host_.messageBoxes[0].text.rfind("60=", 0), 0u) << host_.messageBoxes[0].text;
            EXPECT_EQ(host_.messageBoxes[0].owner, nullptr);
        } else {
            EXPECT_TRUE(host_.messageBoxes.empty());
            // A phase gives up only after 3000 ms.
            EXPECT_GT(clock_.TickCount() - t0, 3000u);
            EXPECT_LT(clock_.TickCount() - t0, 3100u);
        }
    }
}

TEST_F(CableTest, PhaseOneNeedsAlowRunOfMoreThanTwoMilliseconds)
{
    // A call of 2 ms or less is never taken for one.
    sim::LoggerHandshake brief;
    brief.callLengthMs = 1.5;
    Plug({.handshake = brief});
    EXPECT_EQ(StartCommunication(slot_), 1);
    sim::LoggerHandshake enough;
    enough.callLengthMs = 3.5;
    Plug({.handshake = enough});
    EXPECT_EQ(StartCommunication(slot_), 0);
}

TEST_F(CableTest, WidthProbeSelectsTheAddressing)
{
    const struct {
        std::size_t size;
        int twoByte;
    } cases[] = {{2048, 0}, {8192, 1}, {16384, 1}, {32768, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Plug({}, c.size);
        slot_.twoByteAddressing = 1 - c.twoByte;
        EXPECT_EQ(ProbeAddressWidth(slot_, true), 0);
        EXPECT_EQ(slot_.twoByteAddressing, c.twoByte);
    }
}

TEST_F(CableTest, WidthProbeOutsideAWindowIsNotAcknowledged)
{
    Plug();
    EXPECT_EQ(ProbeAddressWidth(slot_, false), 21);
    EXPECT_EQ(slot_.lastErrorText, "Reading memory error");
    // A refused byte leaves the bus idle without a stop.
    EXPECT_EQ(CableState.sdaOut, 1);
    EXPECT_EQ(CableState.sclOut, 1);
}

TEST_F(CableTest, IdlePortHoldsTheBreakAndCloseClearsIt)
{
    Plug();
    ASSERT_NE(OpenCablePort(slot_), nullptr);
    // The echo only passes while the break is off: with it on, nothing comes back.
    std::uint8_t byte = 0x42;
    ASSERT_EQ(slot_.cablePort->Write(&byte, 1), 1);
    EXPECT_EQ(slot_.cablePort->Read(&byte, 1), 0);
    SetCableBreak(slot_, false);
    slot_.cablePort->Write(&byte, 1);
    EXPECT_EQ(slot_.cablePort->Read(&byte, 1), 1);
    CloseCablePort(slot_);
    EXPECT_EQ(slot_.cablePort, nullptr);
    EXPECT_NE(OpenCablePort(slot_), nullptr);  // the port was let go
}

}  // namespace
