// `zkdlw-calibration`: the calibration edition.
#include "port_slots.h"
#include "wx_program.h"

int main()
{
    return RunOnDisplay(CalibrationEdition, "zkdlw-calibration");
}
