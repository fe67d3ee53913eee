// The texts of a port's current reading, from the header its logger sent, by the conversions of
// its logger family.
#ifndef ZKDLW_READING_CONVERSIONS_H
#define ZKDLW_READING_CONVERSIONS_H

#include <cstdint>
#include <span>
#include <string>

#include "raw_readings.h"

struct PortSlot;

// The current reading text of the port whose logger sent the header. Bit 0 of the colon phase
// moves the colon between the labels.
std::string FormatCurrentReading(PortSlot& slot, int colonPhase, std::span<const std::uint8_t> header);


#endif
