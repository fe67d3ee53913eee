// What the program keeps from one dialog to the next for as long as it runs, put back as a start
// of the program finds it: each test begins there, whatever the tests before it chose.
#ifndef ZKDLW_TESTS_RUN_SETTINGS_H
#define ZKDLW_TESTS_RUN_SETTINGS_H

#include "dxd_download.h"
#include "port_slots.h"
#include "setup_dialogs.h"

inline void ForgetRunSettings()
{
    Settings = LoggerSettings{};
    DelayedStart = DelayedStartChoice{};
    DxdFolder.clear();
}

#endif
