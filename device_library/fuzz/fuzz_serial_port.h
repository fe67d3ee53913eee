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

// A simulated device on the far side of the ports (an adaptor), for seeds: what it answers to
// each write.
using PortDevice = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> written)>;

// The targets whose ports answer from the fuzzer take a first byte choosing what runs, then the
// stream. RunOnStream runs such an input; RecordInput runs run(choice) with every port answering
// as the device does, and gives the input that replays it: what the reads took, with the fate
// bytes that give the same echo.
using ChosenRun = void (*)(std::uint8_t choice);
void RunOnStream(std::span<const std::uint8_t> input, ChosenRun run);
std::vector<std::uint8_t> RecordInput(std::uint8_t choice, PortDevice device, ChosenRun run);

}  // namespace fuzz

#endif
