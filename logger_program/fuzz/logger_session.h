// The logger reads as the program runs them on a port slot, whatever its link: the link check,
// memory size, header, comments, memory and the re-read after a download.
#ifndef ZKDLW_FUZZ_LOGGER_SESSION_H
#define ZKDLW_FUZZ_LOGGER_SESSION_H

#include <cstdint>

#include "devices/logger_image.h"
#include "port_slots.h"

// The reads a session makes, as bits.
enum SessionRead : unsigned {
    SessionLink = 1,
    SessionMemorySize = 2,
    SessionHeader = 4,
    SessionInfo = 8,
    SessionComments = 16,
    SessionMemory = 32,
    SessionSafeguard = 64,
    SessionEverything = 127,
};

// A fuzz input's first byte: bit 0 reads the whole memory, else its first shortRead bytes; the
// other bits choose the reads (none: every read).
struct SessionChoice {
    int memoryEnd;
    unsigned reads;
};
SessionChoice ChooseSession(std::uint8_t choice, int shortRead);

// Runs the chosen reads in the program's order; reads memoryEnd bytes of the memory at most (the
// size the logger names, when less). Gives a sum of what was read, to be kept from the optimiser.
double ReadLoggerSession(PortSlot& slot, const SessionChoice& choice);

// The logger the seeds are made with: a family's header, comments and a third of its memory
// logged.
devices::LoggerImageFields SeedLogger(const devices::LoggerFamily& family);

#endif
