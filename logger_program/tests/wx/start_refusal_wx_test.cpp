// A start that the logger's own scale refuses, walked with real input on the display: the
// question is answered with a click on Yes, and a box then says which value the logger cannot
// hold; once it is closed the focus waits in that value's field.
#include "display_fixture.h"
#include "platform/win/wx/testing/x_input.h"

#include "../adaptor_fixture.h"
#include "devices/logger_image.h"
#include "dialog_support.h"
#include "port_slots.h"
#include "program_start.h"
#include "setup_dialogs.h"

#include <filesystem>

#include <unistd.h>

namespace {

using namespace win;
namespace fs = std::filesystem;

class StartRefusalOnTheDisplay : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        data_ = fs::temp_directory_path() / ("zkdlw_start_refusal_" + std::to_string(getpid()));
        fs::create_directories(data_);
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        ProgramInstance = &ProgramResources();
        Settings = {};
        steps_ = std::make_unique<XSteps>();  // a timer needs the toolkit started
    }
    void TearDown() override
    {
        steps_.reset();
        DisplayTest::TearDown();
        Settings = {};
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(data_);
    }

    // Waits for a message box other than the one answered before, reads its text and answers it
    // with a click on the button.
    static std::vector<XSteps::Step> AnswerMessageBox(std::string& text, const char* button,
                                                      const std::string* before = nullptr)
    {
        return {[&text, before] {
                    GtkWidget* box = ShownMessageBox();
                    if (!box || (before && MessageBoxText(box) == *before))
                        return false;
                    text = MessageBoxText(box);
                    return true;
                },
                [button] {
                    ClickAt(ScreenCentre(MessageBoxButton(ShownMessageBox(), button)));
                    return true;
                }};
    }

    fs::path data_;
    std::unique_ptr<XSteps> steps_;
};

TEST_F(StartRefusalOnTheDisplay, TheRefusalIsShownAndTheFocusWaitsInTheField)
{
    // A 4 to 20 mA logger with alarm 2 set as a lower limit of -200: within the dialog's own
    // limits, far below what the logger's scale holds.
    ServedAdaptorLogger adaptor;
    devices::LoggerImageFields fields;
    fields.memorySize = 16384;
    fields.typeLetter = 'A';
    fields.firmwareVersion = 45;
    fields.scaleConstants = {0, 4, 0, 20, 0};
    adaptor.Serve(fields.memorySize);
    adaptor.logger->Memory() = devices::BuildLoggerImage(fields);
    const std::vector<std::uint8_t> before = adaptor.logger->Memory();
    Settings.alarmLimitType[1] = AlarmMin;
    Settings.alarmValue[1] = -200;

    HWND dialog = nullptr;
    std::string question, refusal;
    bool focusInField = false;
    std::vector<XSteps::Step> steps{[&] {
                                        dialog = FindWindow(nullptr, "Start Logger");
                                        return OnTheScreen(*backend_, dialog);
                                    },
                                    [&] {
                                        ClickControl(*backend_, dialog, 137);
                                        return true;
                                    }};
    std::ranges::move(AnswerMessageBox(question, "Yes"), std::back_inserter(steps));
    std::ranges::move(AnswerMessageBox(refusal, "OK", &question), std::back_inserter(steps));
    steps.push_back([] { return OpenMessageBox() == nullptr; });
    steps.push_back([&] {
        focusInField = GetFocus() == GetDlgItem(dialog, 147);
        return focusInField;
    });
    steps.push_back([&] {
        ClickControl(*backend_, dialog, 102);
        return true;
    });
    steps_->Run(std::move(steps));
    StartLoggerDialog(adaptor.slot);

    EXPECT_TRUE(steps_->Done());
    EXPECT_EQ(question, "Start Logger on USB-COM:7?");
    EXPECT_EQ(refusal, "A2 value -200 is below the lowest value this logger holds, 2.9978.");
    EXPECT_TRUE(focusInField);
    EXPECT_EQ(adaptor.logger->Memory(), before) << "the logger was not started";
}

}  // namespace
