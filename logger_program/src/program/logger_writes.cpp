/*
 * Carries out the two stops a user can ask for, through the write steps that belong to the slot's
 * link. Both look up the steps, ask for confirmation, and keep the wait box open while the logger
 * is being talked to. Their result goes back to the caller, which reports failures.
 */
#include "logger_writes.h"

#include <array>

#include "dialog_support.h"
#include "language_catalogue.h"
#include "logger_reads.h"
#include "text_format.h"

namespace {

bool Confirmed(const std::string& text, const char* caption)
{
    return win::MessageBox(MainWindow, text.c_str(), Translate(caption), win::MB_YESNO) == win::IDYES;
}

void ShowResult(const char* text, const char* caption)
{
    win::MessageBox(MainWindow, Translate(text), Translate(caption), win::MB_OK);
}

}  // namespace

int StopLogger(PortSlot& slot)
{
    const LinkWriteSteps* steps = WriteStepsFor(slot);
    // Checked before the question, so the user is not asked about a slot that has no link steps.
    if (steps == nullptr)
        return ReadErrorNoLink;
    if (!Confirmed(FormatText(Translate("Do you really want to stop logger %d?"), slot.comNumber), "Stop Logger"))
        return UserDeclined;
    ShowWaitBox(0, Translate("Do not connect/disconnect a logger during stop!"));
    const int result = steps->stopLogger(slot);
    ShowWaitBox(1, nullptr);
    return result;
}

int StopAlarm(PortSlot& slot)
{
    const LinkWriteSteps* steps = WriteStepsFor(slot);
    if (steps == nullptr)
        return ReadErrorNoLink;
    if (!Confirmed(Translate("Do you really want to stop ALARM of this logger?"), "Stop Alarm"))
        return UserDeclined;
    ShowWaitBox(0, Translate("Do not connect/disconnect a logger during stop alarm!"));
    std::array<std::uint8_t, LoggerHeaderSize> header{};
    // From here on, every return has to close the wait box first, or it would stay on the screen.
    if (const int rc = steps->readStopAlarmHeader(slot, header)) {
        ShowWaitBox(1, nullptr);
        return rc;
    }
    if (!IsNewLayoutVersion(header[HeaderOffset::FirmwareVersion])) {
        ShowWaitBox(1, nullptr);
        ShowResult("Wrong logger type", "Error");
        // The user has just been told, and 0 keeps the caller from showing a second error box.
        return 0;
    }
    const int result = steps->stopAlarm(slot, header[HeaderOffset::CommandByte]);
    ShowWaitBox(1, nullptr);
    if (result == 0)
        ShowResult("Alarm on a logger switched off", "Stop Alarm");
    return result;
}
