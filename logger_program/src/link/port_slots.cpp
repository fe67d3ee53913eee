#include "port_slots.h"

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
