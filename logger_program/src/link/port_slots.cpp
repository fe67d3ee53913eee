/*
 * Holds the single definition of each program-wide record and words the reason a COM port did not
 * open. OpenRefusalText uses none of these records: it asks the platform layer about the port and
 * formats the answer.
 */
#include "port_slots.h"

#include "language_catalogue.h"
#include "text_format.h"

PortSlot PortSlots[PortSlotCount];

int EditionMode = CommunicationsEdition;
win::HWND MainWindow = nullptr;
int CurrentPort = 0;
unsigned PollPosition = 0;
int PollPause = 0;
int StartupTicks = 0;
int AutosearchCountdown = 0;
int HelpRequests = 0;
int FileDialogOpen = 0;
int ShowHelpAtStart = 0;
int DumpMemory = 0;
std::vector<unsigned char> DownloadBuffer;
win::HBITMAP IdlePicture = nullptr;
win::HBITMAP BusyPicture = nullptr;
std::string HelpFilePath;
int ServiceUnlocked = 0;

LoggerSettings Settings;

std::string OpenRefusalText(int comNumber)
{
    const std::string name = "COM" + std::to_string(comNumber);
    // Access rights are tried first. Without a refusal the cause lies in the device itself, and
    // that text may be empty.
    const auto refusal = platform::RefusedPort(name);
    if (!refusal)
        return platform::PortDeviceProblem(name);
    if (refusal->group.empty())
        return FormatText(Translate("%s: this user may not open it"), refusal->device.c_str());
    return FormatText(Translate("%s: this user may not open it; group %s may"), refusal->device.c_str(),
                      refusal->group.c_str());
}
