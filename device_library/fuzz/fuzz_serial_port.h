// The serial ports of the fuzz build. In place of the termios ports, every port that is opened
// answers from one stream of bytes: the fuzzer's input. Each write takes one fate byte from the
// stream first (fate % 4: 0 the bytes written come back as echo, 1 no echo, 2 an echo with one
// byte inverted, at (fate / 4) % length, 3 the write fails); every read then takes the echo
// first and the stream after it. A read that comes short waits out its time-out on the current
// clock, as a real port would. Once the stream is used up, ports no longer open.
#ifndef KALV_FUZZ_SERIAL_PORT_H
#define KALV_FUZZ_SERIAL_PORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace fuzz {

// Every port from now on answers from these bytes, which must outlive their use.
void AnswerFrom(std::span<const std::uint8_t> stream);

// For seeds: every port from now on answers what the device answers to each write (a simulated
// adaptor), and what the reads take of it is kept as a stream that AnswerFrom replays.
using PortDevice = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> written)>;
void AnswerWith(PortDevice device);
const std::vector<std::uint8_t>& Recorded();

}  // namespace fuzz

#endif
