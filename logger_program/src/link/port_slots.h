// The program-wide records of the logger program: the four port slots, the main window's
// values and the logger settings the set-up and start dialogs edit.
#ifndef ZKDLW_PORT_SLOTS_H
#define ZKDLW_PORT_SLOTS_H

#include <memory>
#include <string>
#include <vector>

#include "platform/serial/serial_port.h"
#include "platform/win/win.h"

constexpr int PortSlotCount = 4;

enum LinkType { SerialCableLink = 0, UsbAdaptorLink = 1 };

// The table of the link that a slot's linkType names: cable or adaptor, or null for neither.
template <typename Steps>
const Steps* StepsOfLink(int linkType, const Steps& cable, const Steps& adaptor)
{
    switch (linkType) {
    case SerialCableLink:
        return &cable;
    case UsbAdaptorLink:
        return &adaptor;
    default:
        return nullptr;
    }
}

// One per column of the main window; slot n is shown in column n + 1.
struct PortSlot {
    int declared = 0;
    int shownDeclared = 0;
    int linkType = SerialCableLink;
    int comNumber = 0;
    int blinkPhase = 0;
    int twoByteAddressing = 0;
    int lastError = 0;
    std::string lastErrorText;  // translated; empty when none
    std::string openRefusal;    // OpenRefusalText of the port's last open, when it failed
    int checkCableOnStart = 0;
    int checkCableRequested = 0;
    int checkLoggerRequested = 0;
    int directReading = 0;
    int showResistance = 0;
    std::string sensorFile;
    std::unique_ptr<platform::SerialPort> cablePort;  // null while closed
};

extern PortSlot PortSlots[PortSlotCount];

// Why the port COMn does not open, naming its device: missing, no terminal, or one this user may
// not open, with the group that may (that reason translated); empty when the device shows none.
// A failed open would otherwise show only as a communication error.
std::string OpenRefusalText(int comNumber);

enum Edition { CommunicationsEdition = 0, CalibrationEdition = 1, ServiceEdition = 2 };

constexpr int DownloadBufferSize = 32770;

extern int EditionMode;
extern win::HWND MainWindow;
extern int CurrentPort;
extern unsigned PollPosition;
extern int PollPause;
extern int StartupTicks;
extern int AutosearchCountdown;
extern int HelpRequests;
extern int FileDialogOpen;
extern int ShowHelpAtStart;
extern int DumpMemory;
extern std::vector<unsigned char> DownloadBuffer;  // DownloadBufferSize bytes once allocated
extern win::HBITMAP IdlePicture;  // resource B1870
extern win::HBITMAP BusyPicture;  // resource B1880
extern std::string HelpFilePath;
extern int ServiceUnlocked;

enum AlarmLimit { AlarmNone = 0, AlarmMin = 1, AlarmMax = 2 };

struct LoggerSettings {
    int savedMarker = 1;
    std::string commentLines[4];  // at most 40 characters each
    int wrapAround = 0;
    int intervalIndex = 0;        // 0-12; the logger's interval index is this + 1
    long points = 10600;
    int alarmLimitType[2] = {AlarmNone, AlarmNone};
    float alarmValue[2] = {0, 0};
    unsigned alarmMinutes[2] = {1, 1};
    int resetTimeOn = 0;
    int resetHour = 0;
    int resetMinute = 0;
};

extern LoggerSettings Settings;

#endif
