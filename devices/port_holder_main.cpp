// A program that takes a port, sends a request on it and, once the answer has begun, holds the
// port until it is killed: the pty host's tests kill it there, as a program that crashes while
// the adaptor still answers it. It says "sent" once the request is written and "holding" once
// the answer has begun, each on a line of its own. With --die it is killed the moment the
// request is written instead, as a program that crashes before any answer comes.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "platform/serial/serial_port.h"

int main(int argc, char** argv)
{
    const bool die = argc > 1 && std::strcmp(argv[1], "--die") == 0;
    const int portAt = die ? 2 : 1;
    if (argc < portAt + 2) {
        std::fputs("usage: port-holder [--die] PORT BYTE...\n"
                   "  BYTE   as C writes a number (0xEE, 238); all are sent at once\n"
                   "  --die  be killed by SIGKILL as soon as they are written\n",
                   stderr);
        return 2;
    }
    const char* const device = argv[portAt];
    std::vector<std::uint8_t> request;
    for (int i = portAt + 1; i < argc; ++i)
        request.push_back(static_cast<std::uint8_t>(std::strtoul(argv[i], nullptr, 0)));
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
