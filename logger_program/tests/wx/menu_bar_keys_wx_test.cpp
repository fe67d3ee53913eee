// The menu bar of the program used from the keyboard alone, in every edition: F10 opens it, the
// arrows and Return choose an item, and the item's command comes as it comes from a click, the
// commands that open a dialog or a box among them; Escape leaves without a command.
#include "program_on_display.h"

#include "cable_link.h"
#include "main_window.h"
#include "port_slots.h"
#include "program_start.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace win;

// The menu that holds the keyboard, null while none is open.
GtkWidget* OpenMenu()
{
    GtkWidget* grab = gtk_grab_get_current();
    return grab && GTK_IS_MENU(grab) && OnTheScreen(gtk_widget_get_toplevel(grab)) ? grab : nullptr;
}

// An item of the menu bar chosen by keys, and what shows that its command came.
struct Pick {
    const char* item;
    std::vector<std::string> toMenu;  // after F10, which opens the first menu: the keys that reach the item's menu
    std::vector<std::string> toItem;  // in that menu: the keys that choose the item, or leave
    std::vector<XSteps::Step> came;   // what the command shows, and what closes what it opened
};

class MenuBarKeys : public ProgramOnTheDisplay, public ::testing::WithParamInterface<Edition> {
protected:
    // Steps that wait until the screen shows the dialog, then close it with its button 102
    // (Cancel, Exit or OK in every dialog that the menu bar opens).
    std::vector<XSteps::Step> DialogComesAndCloses(const char* caption)
    {
        auto dialog = std::make_shared<HWND>();
        return {[this, caption, dialog] {
                    *dialog = FindWindow(nullptr, caption);
                    return OnTheScreen(*backend_, *dialog);
                },
                Do([this, dialog] { ClickControl(*backend_, *dialog, 102); }), [dialog] { return !IsWindow(*dialog); }};
    }

    // Steps that choose the item: the main window is brought up with a click, as a person brings
    // it up, and from there on only keys are given, each menu waited for until the screen shows it.
    std::vector<XSteps::Step> Choose(const Pick& pick)
    {
        auto shown = std::make_shared<GtkWidget*>();
        std::vector<XSteps::Step> steps{
            Do([this] { ClickAt(ScreenCentre(*backend_->ClientOf(MainWindow))); }), Do([] { PressKey("F10"); }),
            [shown] { return (*shown = OpenMenu()) != nullptr; }};
        for (const std::string& key : pick.toMenu) {
            steps.push_back(Do([key] { PressKey(key); }));
            steps.push_back([shown] {
                GtkWidget* now = OpenMenu();
                if (!now || now == *shown)
                    return false;
                *shown = now;
                return true;
            });
        }
        steps.push_back(Do([this, &pick] {
            std::vector<std::string> command{"key"};
            command.insert(command.end(), pick.toItem.begin(), pick.toItem.end());
            Xdotool(command);
            lastChosen = pick.item;
        }));
        steps.insert(steps.end(), pick.came.begin(), pick.came.end());
        return steps;
    }

    std::vector<Pick> PicksOf(Edition edition)
    {
        const bool calibration = edition == CalibrationEdition;
        std::vector<Pick> picks{
            {"Options, Refresh highlighted, then Escape",
             {"Right"},
             {"Down", "Escape"},
             {[] { return OpenMenu() == nullptr; }, Do([this] { escapedWith = PortSlots[3].checkCableRequested; })}},
            {"Options > Refresh", {"Right"}, {"Down", "Return"}, {[] { return PortSlots[3].checkCableRequested == 1; }}},
            {"Options > Port Configuration", {"Right"}, {"Down", "Down", "Down", "Return"},
             DialogComesAndCloses("Ports Configuration")},
            {"Help > Help", {"Right", "Right"}, {"Down", "Return"},
             {[] {
                  GtkWidget* box = ShownMessageBox();
                  return box && MessageBoxText(box).starts_with("Unable to open help viewer");
              },
              Do([] { ClickAt(ScreenCentre(MessageBoxButton(ShownMessageBox(), "OK"))); }),
              [] { return OpenMessageBox() == nullptr; }}},
            {"Help > About", {"Right", "Right"}, {"Down", "Down", "Return"}, DialogComesAndCloses("About ZKDLW...")},
        };
        if (!calibration) {
            picks.push_back({"Options > Logger Setup", {"Right"}, {"Down", "Down", "Down", "Down", "Return"},
                             DialogComesAndCloses("Setup  Logger")});
            // The separator before it is passed over.
            picks.push_back({"Options > Dump Memory", {"Right"}, {"Down", "Down", "Down", "Down", "Down", "Return"},
                             {[] {
                                 return DumpMemory == 1 && GetMenuState(GetMenu(MainWindow), 108, MF_BYCOMMAND) == MF_CHECKED;
                             }}});
        }
        // The search finds no cable and no adaptor: the first port is no longer declared, and the
        // port configuration opens by itself a few ticks later.
        std::vector<XSteps::Step> searched{[] { return !IsWindowVisible(GetDlgItem(MainWindow, PortIconId)); }};
        std::ranges::move(DialogComesAndCloses("Ports Configuration"), std::back_inserter(searched));
        picks.push_back({"Options > Auto configuration", {"Right"}, {"Down", "Down", "Return"}, std::move(searched)});
        picks.push_back({"Exit > Exit", {}, {"Down", "Return"}, {}});
        return picks;
    }

    int escapedWith = -1;
    std::string lastChosen;  // the item whose keys were given last
};

TEST_P(MenuBarKeys, EveryItemIsChosenByKeysAlone)
{
    // No cable port opens: the search touches no port of this machine.
    SetCablePortOpener([](const std::string&) { return std::unique_ptr<platform::SerialPort>(); });
    // Once every port has had its first visit, the request on the last one, never declared, is
    // left alone by the poll: only Refresh makes it.
    std::vector<XSteps::Step> steps{[] { return MainWindow != nullptr && StartupTicks >= 4; },
                                    Do([] { PortSlots[3].checkCableRequested = 0; })};
    const std::vector<Pick> picks = PicksOf(GetParam());
    for (const Pick& pick : picks)
        std::ranges::move(Choose(pick), std::back_inserter(steps));
    // Exit ends the program with the steps; only a program that goes on comes to this one.
    steps.push_back([] { return false; });
    steps_->Run(std::move(steps));
    EXPECT_EQ(RunProgram(5, GetParam()), 0);
    SetCablePortOpener({});
    EXPECT_EQ(lastChosen, "Exit > Exit");
    EXPECT_EQ(ProgramExiting, 1) << "the program ended without ExitProgram";
    EXPECT_EQ(escapedWith, 0) << "Escape chose Refresh";
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, MenuBarKeys,
                         ::testing::Values(CommunicationsEdition, CalibrationEdition, ServiceEdition));

}  // namespace
