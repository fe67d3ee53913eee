// The operations that change a logger, as the program offers them: the start, the logging check
// and the memory writes, and the stop and alarm stop, which ask the user first.
#ifndef ZKDLW_LOGGER_WRITES_H
#define ZKDLW_LOGGER_WRITES_H

#include "memory_writes.h"
#include "port_slots.h"
#include "start_stop.h"

constexpr int UserDeclined = -2000;  // the user answered No to the confirmation

// Both ask first, with the main window as owner, and show the wait box while they work.
int StopLogger(PortSlot& slot);
int StopAlarm(PortSlot& slot);

#endif
