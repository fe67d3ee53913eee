// What a simulated logger measures, and how each logger family puts a measurement into its
// header's current reading (bytes 5-7) and into its sample ring.
#ifndef KALV_DEVICES_LOGGER_READINGS_H
#define KALV_DEVICES_LOGGER_READINGS_H

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace devices {

// The surroundings of a logger at a moment (seconds on the logger's clock): a cold store that
// warms a little by day, with the ripple of its cooling cycle.
struct Surroundings {
    double celsius;
    double humidity;    // percent
    double milliamps;   // for current loggers
    double volts;       // for voltage loggers
};
Surroundings SurroundingsAt(double seconds);

// One measurement as the family of the header (at least 37 bytes) encodes it.
struct FamilyReading {
    std::array<std::uint8_t, 3> currentRaw{};  // header bytes 5-7
    std::vector<std::uint8_t> sample;          // the bytes one sample adds to the ring
};
FamilyReading EncodeReading(std::span<const std::uint8_t> header, const Surroundings& surroundings);

// The P family of the decoder, whose log count keeps its top six bits in byte 4 beside the
// wrap flag (bit 7).
bool IsPFamily(std::span<const std::uint8_t> header);

// What the ring begins with before the first sample: the sync pair of the G and P families.
std::vector<std::uint8_t> RingLeadIn(std::span<const std::uint8_t> header);

// Seconds between samples for an interval index (state byte bits 4-7); 0 for index 0.
int IntervalSeconds(int index);

}  // namespace devices

#endif
