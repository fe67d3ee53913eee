// The logger reads as the program runs them on a port slot, whatever its link: the link check,
// memory size, header, comments, memory and the re-read after a download.
#ifndef ZKDLW_FUZZ_LOGGER_SESSION_H
#define ZKDLW_FUZZ_LOGGER_SESSION_H

#include "port_slots.h"

// Reads memoryEnd bytes of the memory at most (the size the logger names, when less); gives a
// sum of what was read, to be kept from the optimiser.
double ReadLoggerSession(PortSlot& slot, int memoryEnd);

#endif
