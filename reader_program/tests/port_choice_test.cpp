/*
 * Checks how the port list is put together, which entry starts selected and what a probe reports,
 * against a fake library whose world says which drives, adaptor ports and readers exist. A probe
 * that finds a reader gives an empty text; otherwise the text goes on to diagnose the adaptor, for
 * COM ports alone. The last test puts a terminal the user may not open behind the COM names
 * through KALV_COM_MAP, which must be set before the probe.
 */
#include "port_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "fakes.h"
#include "platform/serial/refused_terminal.h"

using testing::ElementsAre;

namespace {

TEST(PortCandidates, DrivesFirstThenTheAdaptorPortOnce)
{
    fake::World world;
    world.drives = {"/media/a/", "/media/b/"};
    world.adaptorPort = "COM5";
    fake::Library library(world);
    EXPECT_THAT(PortCandidates(library), ElementsAre("/media/a/", "/media/b/", "COM5"));
}

// The result is an index into the list: 0 when nothing was stored, -1 when the stored port is not
// listed, as with an empty list.
TEST(PreselectedPort, StoredValueIgnoringCase)
{
    const std::vector<wxString> list{"/media/a/", "COM5"};
    EXPECT_EQ(PreselectedPort(list, std::nullopt), 0);
    EXPECT_EQ(PreselectedPort(list, wxString("com5")), 1);
    EXPECT_EQ(PreselectedPort(list, wxString("COM9")), -1);  // gone since it was stored
    EXPECT_EQ(PreselectedPort({}, wxString("COM5")), -1);
}

TEST(ProbePort, DiagnosesTheAdaptorForComPortsOnly)
{
    const wxString none = "No Reader was found on that port. ";
    // The revision travels as a char: where char is signed, 0xF0 is -16 and would compare as less
    // than 16, so its row holds the probe to reading it as 240.
    struct Case {
        const char* port;
        bool adaptorAnswers;
        char revision;
        bool readerThere;
        wxString message;
    } cases[] = {
        {"COM5", true, 16, true, ""},
        {"/media/a/", false, 0, true, ""},
        {"", false, 0, false, none},
        {"/media/a/", false, 0, false, none},
        {"COM5", false, 0, false, none + "No USB Adaptor detected. "},
        {"COM5", true, 16, false, none + "Revision 16 or greater of the USB adaptor is found."},
        {"COM5", true, static_cast<char>(0xF0), false, none + "Revision 16 or greater of the USB adaptor is found."},
        {"COM5", true, 15, false,
         none + "The USB adaptor found is less than revision 16. The Kalvero-R requires a USB adaptor with "
                "revision 16 or newer."},
    };
    for (const Case& c : cases) {
        fake::World world;
        if (c.adaptorAnswers)
            world.answeringPorts = {c.port};
        world.revision = c.revision;
        if (c.readerThere)
            world.readerAt = {c.port};
        fake::Library library(world);
        EXPECT_EQ(ProbePort(library, c.port), c.message) << c.port;
        // The probe has to release each reader and adaptor it creates, whether or not it found a
        // reader.
        EXPECT_EQ(world.liveReaders + world.liveAdaptors, 0) << c.port;
        // Without a reader, the revision of a COM port is asked for three times, whether an
        // adaptor answers or not.
        if (!c.readerThere && wxString(c.port).StartsWith("COM")) {
            EXPECT_EQ(std::count(world.log.begin(), world.log.end(), std::string("revision ") + c.port), 3);
        }
    }
}

// A COM port whose device this user may not open: the adaptor behind it cannot answer, and the
// report says why, naming the device and the group that may open it, once however often the
// connection tried it and however many ports lead to it (COM6 through a link).
TEST(PortRefusal, IsNamedInPlaceOfAMissingAdaptorAndAfterTheCommunicationsError)
{
    const platform::RefusedTerminal terminal(true);
    const std::filesystem::path link =
        std::filesystem::temp_directory_path() / ("kalv-refused-link-" + std::to_string(getpid()));
    std::filesystem::create_symlink(terminal.path(), link);
    setenv("KALV_COM_MAP", ("COM5=" + terminal.path() + ",COM6=" + link.string()).c_str(), 1);
    const std::string seen = platform::RefusedTerminal::AsRefusedUser([] {
        fake::World world;
        fake::Library library(world);
        // COM4 is not mapped and adds nothing; COM5, named twice, and COM6 lead to one device, so
        // four ports give one refusal.
        return (ProbePort(library, "COM5") + "|" + WithPortRefusals(CommsErrorText(), {"COM4", "COM5", "COM6", "COM5"}))
            .utf8_string();
    });
    unsetenv("KALV_COM_MAP");
    std::filesystem::remove(link);
    const std::string refusal = terminal.path() + ": this user may not open it; group " + terminal.group() + " may";
    EXPECT_EQ(seen, "No Reader was found on that port. " + refusal +
                        "|A communications error has occured.  Please check your connection and try again. \n" + refusal);
    // The mapping is gone by now, so COM5 no longer leads to the refused terminal.
    EXPECT_EQ(WithPortRefusals("Failed. ", {"COM5"}), "Failed. ") << "a port nobody refuses adds nothing";
}

}  // namespace
