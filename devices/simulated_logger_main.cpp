// Loggers to try the logger program on: each logger, holding a finished mission, sits behind a
// simulated USB adaptor served on a pseudo-terminal of its own, and lives as a real one does
// (devices/logger_firmware.h) until this program is interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pthread.h>

#include "devices/adaptor_pty_host.h"
#include "devices/adaptor_simulator.h"
#include "devices/logger_image.h"
#include "devices/logger_sim.h"

namespace {

const char* const Usage =
    "usage: simulated-logger [--speed N] TYPE[=LINK]...\n"
    "  TYPE       A, B, C, G or P: a logger of that type holding a finished mission, behind a\n"
    "             simulated USB adaptor on a pseudo-terminal of its own\n"
    "  LINK       made a symbolic link to that pseudo-terminal (replacing an older link)\n"
    "  --speed N  N logger seconds pass in each second (default 1)\n"
    "Runs until interrupted (Ctrl+C).\n";

struct ServedLogger {
    ServedLogger(char type, double speedUp)
        : image(devices::FinishedMission(type, std::time(nullptr) - 600)), logger(image.memorySize)
    {
        logger.Memory() = devices::BuildLoggerImage(image);
        sim::LoggerTime time;
        time.speedUp = speedUp;
        logger.RunFirmware(time);
        logger.AttachTo(adaptor.Bus());
        host = std::make_unique<sim::AdaptorPtyHost>(adaptor);
    }

    std::string Id() const
    {
        char id[16];
        std::snprintf(id, sizeof id, "%c%05u-%u", image.typeLetter, image.serialNumber, image.sensorNumber);
        return id;
    }

    devices::LoggerImageFields image;
    sim::AdaptorSimulator adaptor;
    sim::LoggerSim logger;
    std::unique_ptr<sim::AdaptorPtyHost> host;
    std::string link;
};

void Link(const std::string& link, const std::string& device)
{
    std::filesystem::remove(link);
    std::filesystem::create_symlink(device, link);
}

}  // namespace

int main(int argc, char** argv)
{
    double speedUp = 1;
    std::vector<std::string> loggers;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (argument == "--speed" && i + 1 < argc)
            speedUp = std::atof(argv[++i]);
        else
            loggers.push_back(argument);
    }
    if (loggers.empty() || !(speedUp > 0)) {
        std::fputs(Usage, stderr);
        return 2;
    }

    // The hosts' threads inherit the mask: only this thread takes the signal that ends the run.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    std::vector<std::unique_ptr<ServedLogger>> served;
    try {
        for (const std::string& spec : loggers) {
            const std::size_t equals = spec.find('=');
            if (spec.empty() || (equals != std::string::npos && equals != 1))
                throw std::invalid_argument("a logger is TYPE or TYPE=LINK, not " + spec);
            auto logger = std::make_unique<ServedLogger>(spec[0], speedUp);
            std::string where = logger->host->DevicePath();
            if (equals == 1) {
                logger->link = spec.substr(2);
                Link(logger->link, where);
                where += " (" + logger->link + ")";
            }
            std::printf("%s behind the adaptor on %s\n", logger->Id().c_str(), where.c_str());
            served.push_back(std::move(logger));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "simulated-logger: %s\n%s", error.what(), Usage);
        return 1;
    }
    std::printf("Logger time runs %gx. Ctrl+C ends.\n", speedUp);
    std::fflush(stdout);

    int signal = 0;
    sigwait(&ending, &signal);
    for (const auto& logger : served)
        if (!logger->link.empty())
            std::filesystem::remove(logger->link);
    return 0;
}
