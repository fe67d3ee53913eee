// Sensor coefficient files (".sda"): five numbers, the first value and the Steinhart-Hart
// coefficients A, B, C and D of a port's external thermistor.
#ifndef ZKDLW_SENSOR_FILES_H
#define ZKDLW_SENSOR_FILES_H

#include "platform/win/win.h"
#include "reading_conversions.h"

struct PortSlot;

// 1 when the port's sensor file gave usable coefficients, else 0 with the record zeroed. A port
// whose file cannot be opened lets the user choose one first.
int ReadSensorFile(win::HWND parent, PortSlot& slot, SensorCoefficients& coefficients);

// Lets the user pick the port's sensor file; on cancel the port keeps its file.
void ChooseSensorFile(win::HWND parent, PortSlot& slot);

#endif
