/*
 * Drives the humidity, scaling and units dialogs against a served logger and checks what ends up
 * in its memory. A test loads a logger image, hands Run a dialog function and the steps to perform
 * in it, and the steps type, click and read controls by id while the dialog is open. Afterwards
 * the test compares the five scale bytes at address 32, the command byte at address 2 and the
 * message boxes collected by the host. Two tests skip the dialogs and check the arithmetic behind
 * them: the humidity constants and the byte form of a scale end.
 */
#include "calibration_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "dialog_steps.h"
#include "dialog_support.h"
#include "reading_conversions.h"
#include "served_logger_fixture.h"
#include "text_format.h"

using namespace win;

namespace {

const ResourceTable& Resources()
{
    // Built once and kept for the whole run, because ProgramInstance and the created dialogs are
    // given its address. DRIVER and MAIN are bare popups added beside the real calibration
    // templates.
    static const ResourceTable table = [] {
        ResourceTable t{.dialogs = CalibrationDialogTemplates()};
        t.dialogs.push_back({.name = "DRIVER", .caption = "driver", .style = WS_POPUP});
        t.dialogs.push_back({.name = "MAIN", .caption = "main", .style = WS_POPUP});
        return t;
    }();
    return table;
}

// Returning 0 from a dialog procedure means the message was not handled, so the default processing
// applies.
INT_PTR Quiet(HWND, UINT, WPARAM, LPARAM) { return 0; }

using Bytes = std::vector<std::uint8_t>;

class CalibrationTest : public ServedLoggerTest {
protected:
    // ProgramInstance and MainWindow are globals that the dialogs rely on, so both are set before
    // a test body runs, and the destructor clears them again so that no test inherits them.
    CalibrationTest()
    {
        ProgramInstance = &Resources();
        driver_ = CreateDialog(&Resources(), "DRIVER", nullptr, Quiet);
        MainWindow = CreateDialog(&Resources(), "MAIN", nullptr, Quiet);
    }
    ~CalibrationTest() override
    {
        ProgramInstance = nullptr;
        MainWindow = nullptr;
    }

    // Builds an image for serial number 42, which the dialogs show as 00042. The current raw
    // reading is 0x30, 0x52, 0x02; its last two bytes form the word 0x0252, low byte first, which
    // the scaling test uses as its expected raw value.
    static devices::LoggerImageFields Logger(char letter, std::uint8_t version, std::array<std::uint8_t, 5> scale = {})
    {
        devices::LoggerImageFields fields;
        fields.typeLetter = letter;
        fields.firmwareVersion = version;
        fields.serialNumber = 42;
        fields.memorySize = letter == 'C' ? 8192 : letter == 'P' ? 32768 : 16384;
        fields.currentRaw = {0x30, 0x52, 0x02};
        fields.scaleConstants = scale;
        return fields;
    }

    // Bytes 32 to 36: two words with the high byte first, one for each end or constant, then a
    // byte of flags and unit codes.
    Bytes Scale() const { return Memory(32, 5); }
    std::uint8_t CommandByte() const { return logger->Memory()[2]; }

    // The steps are handed over before the runner is called, because the runner comes back only
    // after the dialog has closed. A step list therefore has to end by closing it with button 102.
    // Done() then proves that the steps really ran, so that checks inside them cannot be skipped
    // unnoticed.
    void Run(void (*runner)(HWND, PortSlot&), const char* caption, std::vector<DialogSteps::Step> steps)
    {
        steps_.Run(driver_, caption, std::move(steps));
        runner(MainWindow, slot);
        EXPECT_TRUE(steps_.Done());
    }

    // The message boxes shown, as "caption: text".
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> shown;
        for (const auto& box : host_.messageBoxes)
            shown.push_back(box.caption + ": " + box.text);
        return shown;
    }

    HWND driver_ = nullptr;
    DialogSteps steps_;
};

using S = DialogSteps;
constexpr const char* Humidity = "Humidity Calibration";

// ---- humidity -------------------------------------------------------------------------------

TEST_F(CalibrationTest, HumidityDialogShowsTheLoggerAndWritesDefaultsToBothMemories)
{
    // The humidity constants are stored in ten-thousandths: 0x07D0 is 2000, or 0.2, and 0x1F40 is
    // 8000, or 0.8.
    const Bytes image = Load(Logger('C', 29, {0x07, 0xD0, 0x1F, 0x40, 0}));  // 0.2 and 0.8
    const HumidityReading reading = ComputeHumidity(0x30, 0x52, 0x02, image);
    Run(HumidityCalibDialog, Humidity,
        {
            [&](HWND d) {
                EXPECT_EQ(S::Text(d, 201), "C00042-1 ");
                EXPECT_EQ(S::Text(d, 110), "0.2000");
                EXPECT_EQ(S::Text(d, 111), "0.8000");
                EXPECT_EQ(S::Text(d, 113), FormatText("T %.2f C  H %.2f %%", reading.temperature, reading.humidity));
                // Button 104 only fills in the defaults. The trailing ~ marks constants that are
                // not yet in the logger; it goes once button 112 has written them and they have
                // been read back.
                S::Click(d, 104);
                EXPECT_EQ(S::Text(d, 110), "0.1600 ~");
                EXPECT_EQ(S::Text(d, 111), "0.7800 ~");
                S::Click(d, 112);
                EXPECT_EQ(S::Text(d, 110), "0.1600") << "the logger's new constants are read back";
                S::Click(d, 102);
            },
        });
    EXPECT_EQ(Scale(), (Bytes{0x06, 0x40, 0x1E, 0x78, image[36]})) << "byte 36 is written back as read";
    EXPECT_EQ(CommandByte(), 0) << "no command byte with the humidity constants";
    // The protected memory takes only the four constant bytes, at address 4, and not the fifth
    // scale byte.
    EXPECT_EQ(Bytes(logger->ProtectedMemory().begin() + 4, logger->ProtectedMemory().begin() + 8),
              (Bytes{0x06, 0x40, 0x1E, 0x78}));
    // Boxes()[0] is evaluated only when the check fails, and then the list has at least one entry.
    EXPECT_TRUE(host_.messageBoxes.empty()) << Boxes()[0];
}

TEST_F(CalibrationTest, LoggersOfAnotherFamilyAreRefusedAndNothingIsWritten)
{
    struct Case {
        void (*runner)(HWND, PortSlot&);
        const char* caption;
        devices::LoggerImageFields logger;
        const char* box;
    };
    // Type and version are refused separately: humidity wants a C logger and rejects version 31,
    // while the scaling dialog rejects an A of version 60 for its version and a P for its type.
    const Case cases[] = {
        {HumidityCalibDialog, Humidity, Logger('C', 31),
         "Error: This logger cannot be calibrated. (wrong logger version)"},
        {HumidityCalibDialog, Humidity, Logger('A', 29), "Error: Wrong logger type"},
        {ScalingCalibDialog, "Calibration/Scaling", Logger('A', 60), "Error: Wrong logger version"},
        {ScalingCalibDialog, "Calibration/Scaling", Logger('P', 55), "Error: Wrong logger type"},
        {TempCalibDialog, "Z-KEL Calib  - Calibrate from Measurements", Logger('P', 60), "Error: Wrong logger version"},
        {TempUnitsDialog, "Z-KEL Calib  - Set Units", Logger('V', 55), "Error: Wrong logger type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // Load returns the whole image, which is compared again after the dialog closes, so a
        // stray write at any address would show.
        const Bytes before = Load(c.logger);
        host_.messageBoxes.clear();
        Run(c.runner, c.caption,
            {
                [&](HWND d) {
                    EXPECT_EQ(S::Text(d, 201), FormatText("%c00042-1 ", c.logger.typeLetter)) << "the id stays";
                    ASSERT_EQ(Boxes(), std::vector<std::string>{c.box});
                    EXPECT_EQ(host_.messageBoxes[0].owner, MainWindow);
                    // The humidity dialog holds no constants after a refusal, so its set button
                    // has nothing to write. The other dialogs read the logger again when asked to
                    // write, which repeats the same refusal.
                    if (c.runner == HumidityCalibDialog) {
                        S::Click(d, 112);
                        EXPECT_EQ(Boxes().back(), "Error: No values to set");
                    } else {
                        // Two distinct points, 1 to 1 and 2 to 2, so that the checks on the typed
                        // values do not stop the write before it reaches the logger. Button 301
                        // writes in the calibration dialogs and 302 in the units dialogs; clicking
                        // both lets one step serve all of them.
                        S::Type(d, 105, "1");
                        S::Type(d, 113, "1");
                        S::Type(d, 114, "2");
                        S::Type(d, 115, "2");
                        S::Click(d, 301);
                        S::Click(d, 302);
                        EXPECT_EQ(Boxes().back(), c.box) << "the write's own read refuses the logger again";
                    }
                    S::Click(d, 102);
                },
            });
        EXPECT_EQ(logger->Memory(), before);
    }
}

TEST_F(CalibrationTest, SetWithoutValuesAndAReadErrorAreShownOnTheDialog)
{
    Unplug();
    Run(HumidityCalibDialog, Humidity,
        {
            [&](HWND d) {
                EXPECT_EQ(S::Text(d, 201), "Reading error");
                ASSERT_EQ(host_.messageBoxes.size(), 1u);
                EXPECT_EQ(Boxes()[0], FormatText("Reading error: Error reading memory %d", UsbErrorOpen));
                // A failed read is reported with the dialog itself as owner, unlike the refusals
                // for a wrong type or version, which belong to MainWindow.
                EXPECT_EQ(host_.messageBoxes[0].owner, d);
                S::Click(d, 112);
                ASSERT_EQ(host_.messageBoxes.size(), 2u);
                EXPECT_EQ(Boxes()[1], "Error: No values to set");
                EXPECT_EQ(host_.messageBoxes[1].owner, d);
                S::Click(d, 102);
            },
        });
}

TEST_F(CalibrationTest, CalculatedConstantsMakeTheMeasuredHumiditiesReadAsTheRealOnes)
{
    // Each row gives the old constants, the two temperatures, and the measured and real humidity
    // at the low and high points.
    const HumidityCalibrationPoints cases[] = {
        {0.2f, 0.8f, 18, 18, 2, 84.3f, 2, 84.3f},  // measured right: the constants stay
        {0.16f, 0.78f, 20, 25, 5, 80, 11.3f, 75.3f},
        {0.1f, 0.9f, 10, 40, 30, 60, 33, 58},
    };
    for (const auto& p : cases) {
        const HumidityConstants k = CalculateHumidityConstants(p);
        // The raw reading the logger took at each point, and what it must read as.
        const auto check = [&](float temperature, float measured, float real) {
            const double c = 1 / (1.0546 - 0.00216 * temperature);
            const double raw = 2.56 * measured * c * (p.highConstant - p.lowConstant) + 256 * p.lowConstant - 39;
            const double y = 2.56 * real * c;
            EXPECT_NEAR(raw + 39, y * (k.high - k.low) + 256 * k.low, 0.02) << measured;
        };
        check(p.lowTemperature, p.measuredLow, p.realLow);
        check(p.highTemperature, p.measuredHigh, p.realHigh);
    }
    const HumidityConstants same = CalculateHumidityConstants(cases[0]);
    EXPECT_NEAR(same.low, 0.2, 1e-4);
    EXPECT_NEAR(same.high, 0.8, 1e-4);
}

TEST_F(CalibrationTest, CalculateShowsItsResultAndRefusesUnusableFields)
{
    const Bytes image = Load(Logger('C', 29, {0x07, 0xD0, 0x1F, 0x40, 0}));
    std::string ownOutput;
    Run(HumidityCalibDialog, Humidity,
        {
            [&](HWND d) {
                S::Click(d, 101);  // the measured values are the real ones: the constants stay
                EXPECT_EQ(S::Text(d, 110), "0.2000 ~");
                EXPECT_EQ(S::Text(d, 111), "0.8000 ~");
                // Text that is no number moves the focus to its field and leaves the earlier
                // result on show. The only other sign is a bell character on stdout, which is why
                // stdout is captured around this click.
                S::Type(d, 105, "warm");
                testing::internal::CaptureStdout();
                S::Click(d, 101);
                ownOutput = testing::internal::GetCapturedStdout();
                EXPECT_TRUE(S::Focused(d, 105));
                EXPECT_EQ(S::Text(d, 110), "0.2000 ~");
                // Both points alike: no constants follow from them.
                S::Type(d, 105, "18");
                S::Type(d, 108, "50");
                S::Type(d, 109, "50");
                S::Click(d, 101);
                // Trying to set after the failed calculation must not write anything: the whole
                // sequence yields one message box, and the scale bytes stay as loaded.
                S::Click(d, 112);
                S::Click(d, 102);
            },
        });
    EXPECT_EQ(ownOutput, "\a");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error: Value out of range"});
    EXPECT_EQ(Scale(), Bytes(image.begin() + 32, image.begin() + 37));
}

TEST_F(CalibrationTest, AFailedMainWriteShowsItsErrorAndLeavesTheProtectedMemory)
{
    Load(Logger('C', 29, {0x07, 0xD0, 0x1F, 0x40, 0}));
    const Bytes protectedBefore = logger->ProtectedMemory();
    Run(HumidityCalibDialog, Humidity,
        {
            [&](HWND d) {
                adaptor->SetFaults({.nakWrite = 7});  // the last of the five bytes
                S::Click(d, 104);
                S::Click(d, 112);
                // The expected text is computed from the memory as it now stands, since a write
                // that fails on its last byte may already have changed earlier ones.
                const auto& m = logger->Memory();
                EXPECT_EQ(S::Text(d, 110), FormatText("%0.4f", (m[32] << 8 | m[33]) / 10000.0f))
                    << "the dialog shows what the logger holds";
                S::Click(d, 102);
            },
        });
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Error: Writing memory error"});
    EXPECT_EQ(host_.messageBoxes[0].owner, MainWindow);
    // The protected copy must not be touched unless the main write succeeded; otherwise the two
    // would disagree.
    EXPECT_EQ(logger->ProtectedMemory(), protectedBefore);
}

// ---- scaling ------------------------------------------------------------------------------

TEST_F(CalibrationTest, NewValuesBecomeTheScaleEnds)
{
    // Expectations for one pair of points: written is empty when the scale must stay untouched,
    // box is null when no message appears, and focus is 0 when the focus is not checked.
    struct Case {
        const char* name;
        std::array<std::uint8_t, 5> scale;
        const char *old1, *new1, *old2, *new2;
        std::optional<Bytes> written;
        const char* box;
        int focus;
    };
    const std::array<std::uint8_t, 5> percent{0x80, 0, 0x80, 100, 0x90};  // 0..100, volts, bit 7 set
    const std::array<std::uint8_t, 5> defaults{0, 0, 0, 0, 0x90};
    // An end below 256 is stored as 0x80 plus hundredths, then the whole part; larger ones are
    // plain words. Signs live in the last byte, bit 0 for the low end and bit 1 for the high end,
    // so -40.25 becomes 0x99, 40 with 0x91. Entering 0 to 100 again does not return the same
    // bytes: they read -0.02 and 99.97. The high end may reach 32767, the low end only 32766.
    const Case cases[] = {
        {"0..100 again", percent, "0", "0", "100", "100", Bytes{0x82, 0x00, 0xE1, 99, 0x91}, nullptr, 0},
        {"negative low end", defaults, "1", "-40.25", "2", "100", Bytes{0x99, 40, 0x80, 100, 0x91}, nullptr, 0},
        {"whole number form", defaults, "1", "0", "2", "300", Bytes{0x80, 0, 0x01, 0x2C, 0x90}, nullptr, 0},
        {"highest high end", defaults, "1", "0", "2", "32767", Bytes{0x80, 0, 0x7F, 0xFF, 0x90}, nullptr, 0},
        {"lowest negative high end", defaults, "1", "0", "2", "-32767", Bytes{0x80, 0, 0x7F, 0xFF, 0x92}, nullptr, 0},
        {"highest low end", defaults, "1", "32766", "2", "0", Bytes{0x7F, 0xFE, 0x80, 0, 0x90}, nullptr, 0},
        {"lowest negative low end", defaults, "1", "-32766", "2", "0", Bytes{0x7F, 0xFE, 0x80, 0, 0x91}, nullptr, 0},
        {"low end of 32767", defaults, "1", "32767", "2", "0", std::nullopt, "Error: Value out of range", 0},
        {"negative low end of 32767", defaults, "1", "-32767", "2", "0", std::nullopt, "Error: Value out of range", 0},
        {"too high", defaults, "1", "0", "2", "40000", std::nullopt, "Error: Value out of range", 0},
        {"low end too high", defaults, "1", "40000", "2", "0", std::nullopt, "Error: Value out of range", 0},
        {"same new values", percent, "1", "5", "2", "5", std::nullopt, "Error: Values too close", 114},
        {"same old values", percent, "1", "5", "1", "6", std::nullopt, nullptr, 115},
        {"old values one raw step apart", percent, "50", "0", "50.05", "1", std::nullopt, "Error: Values too close", 0},
        {"not a number", percent, "1", "five", "2", "6", std::nullopt, nullptr, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Logger('A', 55, c.scale));
        host_.messageBoxes.clear();
        testing::internal::CaptureStdout();
        Run(ScalingCalibDialog, "Calibration/Scaling",
            {
                [&](HWND d) {
                    S::Type(d, 113, c.old1);
                    S::Type(d, 105, c.new1);
                    S::Type(d, 115, c.old2);
                    S::Type(d, 114, c.new2);
                    S::Click(d, 301);
                    if (c.focus) {
                        EXPECT_TRUE(S::Focused(d, c.focus));
                    }
                    S::Click(d, 102);
                },
            });
        const std::string bell = testing::internal::GetCapturedStdout();
        // The bell stands for a refusal without a message box; a successful write and a boxed
        // error must both be silent.
        EXPECT_EQ(bell, c.box == nullptr && !c.written ? "\a" : "");
        EXPECT_EQ(Boxes(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_EQ(Scale(), c.written.value_or(Bytes(c.scale.begin(), c.scale.end())));
        // The command byte is set only together with new scale bytes, so a refused entry must
        // leave it at 0.
        EXPECT_EQ(CommandByte(), c.written ? CommandCalibrationChanged : 0);
    }
}

TEST_F(CalibrationTest, ScaleEndsInTheirTwoForms)
{
    // Digits beyond hundredths are cut off, not rounded: 0.0275 stores 2 and 255.995 stores 99.
    // From 256 on the fraction is dropped as well, so 1000.7 becomes 0x03E8. Whole numbers stop at
    // 32767 because bit 7 of the first byte marks the hundredths form.
    const struct {
        float value;
        std::array<std::uint8_t, 2> bytes;
    } cases[] = {
        {0, {0x80, 0}},          {40.25f, {0x80 | 25, 40}}, {0.0275f, {0x82, 0}},
        {255.995f, {0x80 | 99, 255}}, {256, {0x01, 0x00}}, {1000.7f, {0x03, 0xE8}}, {32767, {0x7F, 0xFF}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeScaleEnd(c.value), c.bytes) << c.value;
}

TEST_F(CalibrationTest, ResetToDefaultsAsksFirst)
{
    Load(Logger('V', 50, {0x80, 5, 0x80, 100, 0x93}));
    // The answers are used in order: the first click on 103 is declined and must change nothing,
    // the second is accepted.
    host_.messageBoxAnswers = {IDNO, IDYES};
    Run(ScalingCalibDialog, "Calibration/Scaling",
        {
            [&](HWND d) {
                EXPECT_EQ(S::Text(d, 202), FormatText("%0.2f", RawToValue(logger->Memory(), 0x252)));
                S::Click(d, 103);
                EXPECT_EQ(Scale(), (Bytes{0x80, 5, 0x80, 100, 0x93}));
                S::Click(d, 103);
                EXPECT_EQ(S::Text(d, 202), "0.00") << "read again: every reading is 0 at the defaults";
                S::Click(d, 102);
            },
        });
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Set to Default: Set Logger to Default?",
                                                  "Set to Default: Set Logger to Default?"}));
    // Both ends become 0 and the two sign bits of 0x93 are cleared, while bits 4 and 7 survive,
    // leaving 0x90.
    EXPECT_EQ(Scale(), (Bytes{0, 0, 0, 0, 0x90}));
    EXPECT_EQ(CommandByte(), CommandCalibrationChanged);
}

// ---- units --------------------------------------------------------------------------------

TEST_F(CalibrationTest, AnalogUnitsAreShownAndWrittenWithMilliampsFirst)
{
    Load(Logger('A', 55, {0x80, 0, 0x80, 100, 0xD1}));  // volts, "%", low end negative, bit 7
    Run(ScalingUnitsDialog, "Z-KEL Calib  - Set Units",
        {
            [&](HWND d) {
                EXPECT_EQ(IsDlgButtonChecked(d, 124), BST_CHECKED);
                EXPECT_EQ(IsDlgButtonChecked(d, 127), BST_CHECKED);
                EXPECT_EQ(IsDlgButtonChecked(d, 123) + IsDlgButtonChecked(d, 125) + IsDlgButtonChecked(d, 126), 0u);
                // Nothing stops both boxes from being checked at once, so the write has to choose.
                // Milliamps win, and the boxes show only that choice afterwards.
                CheckDlgButton(d, 125, BST_CHECKED);  // mA and V both checked
                CheckDlgButton(d, 127, BST_UNCHECKED);
                CheckDlgButton(d, 126, BST_CHECKED);
                S::Click(d, 302);
                EXPECT_EQ(IsDlgButtonChecked(d, 125), BST_CHECKED);
                EXPECT_EQ(IsDlgButtonChecked(d, 124), BST_UNCHECKED);
                S::Click(d, 102);
            },
        });
    // Bits 0 and 7 are carried over from 0xD1; 0x0C is the code for milliamps and 0x20 the one for
    // box 126, replacing volts (0x10) and % (0x40).
    EXPECT_EQ(Scale(), (Bytes{0x80, 0, 0x80, 100, 0x81 | 0x0C | 0x20}));
    EXPECT_EQ(CommandByte(), CommandCalibrationChanged);
}

TEST_F(CalibrationTest, TemperatureUnitsAreShownAndWritten)
{
    struct Case {
        std::uint8_t scale;
        int shown;   // the radio checked after the read
        int chosen;  // the radio the user checks
        std::uint8_t written;
    };
    // The unit code sits in bits 2 to 5: 0 is none, 0x04 is C and 0x08 is F. The rest of the byte
    // must survive, so 0x48 becomes 0x44. An unknown code such as 0x3C is cleared to 0 on writing,
    // even if the user leaves the choice at none.
    const Case cases[] = {
        {0x48, 110, 109, 0x44},  // F to C, bit 6 kept
        {0x83, 108, 110, 0x8B},  // none to F, bits 0, 1 and 7 kept
        {0x3C, 108, 108, 0x00},  // an unknown code shows as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Load(Logger('P', 55, {0x80, 0, 0x80, 100, c.scale}));
        Run(TempUnitsDialog, "Z-KEL Calib  - Set Units",
            {
                [&](HWND d) {
                    for (int id = 108; id <= 110; ++id)
                        EXPECT_EQ(IsDlgButtonChecked(d, id), id == c.shown ? BST_CHECKED : BST_UNCHECKED) << id;
                    // CheckDlgButton changes just the one button it is given, so the other radios
                    // have to be cleared explicitly.
                    for (int id = 108; id <= 110; ++id)
                        CheckDlgButton(d, id, id == c.chosen ? BST_CHECKED : BST_UNCHECKED);
                    S::Click(d, 302);
                    S::Click(d, 102);
                },
            });
        EXPECT_EQ(Scale()[4], c.written);
        EXPECT_EQ(CommandByte(), CommandCalibrationChanged);
    }
}

}  // namespace
