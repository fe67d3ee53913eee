// A program that takes a port, sends a request on it and, once the answer has begun, holds the
// port until it is killed: the pty host's tests kill it there, as a program that crashes while
// the adaptor still answers it. It says "sent" once the request is written and "holding" once
// the answer has begun, each on a line of its own. With --die it is killed the moment the
// request is written instead, as a program that crashes before any answer comes.
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

#include "platform/serial/serial_port.h"

namespace {

const char* const Usage = "usage: port-holder [--die] PORT BYTE...\n"
                          "  BYTE   as C writes a number (0xEE, 238), at most 255; all are sent at once\n"
                          "  --die  be killed by SIGKILL as soon as they are written\n";

// A byte written in full, as C writes a number: no sign, no blank, nothing after it.
std::optional<std::uint8_t> ParseByte(const char* text)
{
    if (!std::isdigit(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (*end != '\0' || value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
        return 0;
    }
    const bool die = argc > 1 && std::strcmp(argv[1], "--die") == 0;
    const int portAt = die ? 2 : 1;
    // The port is not touched unless every argument is understood.
    bool understood = argc >= portAt + 2 && argv[portAt][0] != '-';
    std::vector<std::uint8_t> request;
    for (int i = portAt + 1; i < argc && understood; ++i) {
        const std::optional<std::uint8_t> byte = ParseByte(argv[i]);
        understood = byte.has_value();
        if (byte)
            request.push_back(*byte);
    }
    if (!understood) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const char* const device = argv[portAt];
    const int length = static_cast<int>(request.size());
    int error = 0;
    auto port = platform::OpenSerialPort(device, &error);
    if (!port || !port->Configure(115200, {}) || port->Write(request.data(), length) != length) {
        std::fprintf(stderr, "port-holder: %s: cannot send\n", device);
        return 1;
    }
    if (die)
        raise(SIGKILL);
    std::puts("sent");
    std::fflush(stdout);
    std::uint8_t first = 0;
    if (port->Read(&first, 1) != 1) {
        std::fprintf(stderr, "port-holder: %s: no answer\n", device);
        return 1;
    }
    std::puts("holding");
    std::fflush(stdout);
    for (;;)
        pause();
}
