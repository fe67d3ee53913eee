// A user who may not open the adaptor's terminal, walked with real X input through every reader
// operation that opens the adaptor: each says why in its error box, naming the device and the
// group that may open it. The program runs as that user: as root, in a child process that has
// become another user (so no wx may run in this process before).
#include "screen_steps.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/log.h>

#include "gui_fixture.h"
#include "grace_dialog.h"
#include "platform/serial/refused_terminal.h"
#include "port_config_dialog.h"
#include "simulated_library.h"

namespace {

namespace fs = std::filesystem;

// The refused user runs the program in the test program's home on this display. As root, that
// user is another one, who gets the right to write in the home and a copy of the display's key.
void ShareHomeAndDisplayWithTheRefusedUser()
{
    const fs::path& home = WxEnvironment::Home();
    fs::permissions(home, fs::perms::all);
    const fs::path key = home / ".Xauthority";
    if (const char* original = std::getenv("XAUTHORITY"); original && key != original) {
        fs::copy_file(original, key, fs::copy_options::overwrite_existing);
        fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
        setenv("XAUTHORITY", key.c_str(), 1);
    }
}

// Waits for the program's message box, reads its text, keeps a screenshot of it in the home (which
// the asking user may write in) and closes it with its OK button.
std::vector<XSteps::Step> AnswerMessageBox(std::string& text, const std::string& screenshot)
{
    return {[&text, screenshot] {
                GtkWidget* box = ShownMessageBox();
                if (!box || !DrawnSinceFirstAsked(box))
                    return false;
                text = MessageBoxText(box);
                SaveScreenshot(box, (WxEnvironment::Home() / screenshot).string());
                return true;
            },
            [] {
                ClickAt(ScreenCentre(MessageBoxButton(ShownMessageBox(), "OK")));
                return true;
            },
            [] { return !OpenMessageBox(); }};
}

template <class Dialog>
XSteps::Step DialogGone()
{
    return [] { return !ShownDialog<Dialog>(); };
}

std::vector<XSteps::Step> operator+(std::vector<XSteps::Step> first, const std::vector<XSteps::Step>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The program on COM5, where no reader answers: the texts of the error boxes of Download, Check
// Reader, the erase (Reset Reader, then OK) and the port dialog's OK, one a line.
std::string ErrorBoxesOfTheReaderOperations()
{
    WxEnvironment::Start();
    wxConfigBase::Get()->DeleteAll();
    wxConfigBase::Get()->Write(PortPathKey, "COM5");
    fake::World world;
    world.adaptorPort = "COM5";  // the detective finds the adaptor where the configuration has it
    SimulatedLibrary library(world);
    kalverorFrame* frame = nullptr;
    {
        wxLogNull quiet;  // no viewer and no help book here: the warnings of the start are not the test's
        frame = new kalverorFrame(nullptr, "Kalvero-R Communications", library);
    }
    delete wxLog::SetActiveTarget(new wxLogGui);  // errors in boxes, as the program shows them
    frame->Show();
    const auto button = [frame](int id) { return ClickOnScreen([frame, id] { return frame->FindWindow(id); }); };
    std::string download, check, erase, port;
    Walk(std::vector<XSteps::Step>{button(ID_DOWNLOAD_READER)} +
         AnswerMessageBox(download, "kalveror_refused_download.png") + std::vector{button(ID_CHECK_READER)} +
         AnswerMessageBox(check, "kalveror_refused_check.png") +
         std::vector{button(ID_RESET_READER), ClickOnScreen(ControlOf<GraceDialog>(wxID_OK))} +
         AnswerMessageBox(erase, "kalveror_refused_erase.png") +
         std::vector{ClickOnScreen(ControlOf<GraceDialog>(wxID_CANCEL)), DialogGone<GraceDialog>(),
                     button(ID_PORT_CONFIGURATION), ClickOnScreen(ControlOf<PortConfigDialog>(wxID_OK))} +
         AnswerMessageBox(port, "kalveror_refused_port.png") +
         std::vector{ClickOnScreen(ControlOf<PortConfigDialog>(wxID_CANCEL)), DialogGone<PortConfigDialog>()});
    frame->Destroy();
    Settle();
    return download + "\n" + check + "\n" + erase + "\n" + port;
}

TEST(RefusedPort, EveryReaderOperationThatOpensTheAdaptorNamesTheDeviceAndTheGroup)
{
    if (!WxEnvironment::HasDisplay())
        GTEST_SKIP() << "no display: the windowed tests run under xvfb-run";
    const platform::RefusedTerminal terminal(true);
    setenv("KALV_COM_MAP", ("COM5=" + terminal.path()).c_str(), 1);
    ShareHomeAndDisplayWithTheRefusedUser();
    const std::string seen = platform::RefusedTerminal::AsRefusedUser(ErrorBoxesOfTheReaderOperations);
    unsetenv("KALV_COM_MAP");
    for (const fs::directory_entry& file : fs::directory_iterator(WxEnvironment::Home()))
        if (file.path().extension() == ".png")
            fs::copy_file(file.path(), file.path().filename(), fs::copy_options::overwrite_existing);
    // Once each, though the connection tries the port twice: as configured and as the detective's.
    const std::string refusal = terminal.path() + ": this user may not open it; group " + terminal.group() + " may";
    const std::string commsError = "A communications error has occured.  Please check your connection and try again. ";
    EXPECT_EQ(seen, commsError + "\n" + refusal + "\n" +                        // Download
                        commsError + "\n" + refusal + "\n" +                    // Check Reader
                        "A communications error has occurred. \n" + refusal + "\n" +  // the erase
                        "No Reader was found on that port. " + refusal);        // the port dialog
}

}  // namespace
