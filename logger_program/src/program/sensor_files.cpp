#include "sensor_files.h"

#include <cmath>
#include <fstream>
#include <locale>

#include "dialog_support.h"
#include "language_catalogue.h"
#include "port_slots.h"
#include "text_format.h"

int ReadSensorFile(win::HWND parent, PortSlot& slot, SensorCoefficients& coefficients)
{
    coefficients = SensorCoefficients{};
    std::ifstream file;
    if (!slot.sensorFile.empty())
        file.open(slot.sensorFile);
    if (!file.is_open()) {
        ChooseSensorFile(parent, slot);
        file.open(slot.sensorFile);
        if (!file.is_open())
            return 0;
    }
    // The numbers are written the classic way whatever the user's locale.
    file.imbue(std::locale::classic());
    SensorCoefficients read;
    double* const fields[] = {&read.firstValue, &read.A, &read.B, &read.C, &read.D};
    bool allZero = true;
    for (double* field : fields) {
        // A value that is not finite would show as a temperature of "nan" or "inf".
        if (!(file >> *field) || !std::isfinite(*field))
            return 0;
        allZero = allZero && *field == 0;
    }
    if (allZero)
        return 0;
    coefficients = read;
    return 1;
}

void ChooseSensorFile(win::HWND parent, PortSlot& slot)
{
    const std::string title = FormatText(Translate("Sensor file for COM%d"), slot.comNumber);
    const std::string path = AskFileNameShort(parent, "", title.c_str(), "*.sda", 0);
    if (!path.empty())
        slot.sensorFile = path;
}
