// Loggers to try the logger program on: each logger, holding a finished mission, sits behind a
// simulated USB adaptor served on a pseudo-terminal of its own, and lives as a real one does
// (devices/logger_firmware.h) until this program is interrupted.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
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

// A link is made only where nothing is or where an older link lies: a file of the user's in its
// place is kept, and the link refused.
void Link(const std::string& link, const std::string& device)
{
    if (std::filesystem::is_symlink(link))
        std::filesystem::remove(link);
    std::error_code error;
    std::filesystem::create_symlink(device, link, error);
    if (error)
        throw std::runtime_error("cannot make the link " + link + ": " + error.message());
}

// One logger asked for: TYPE or TYPE=LINK.
struct Request {
    char type;
    std::string link;
};

// The types devices::FinishedMission makes.
constexpr std::string_view Types = "ABCGP";

// Why a logger asked for cannot be served, told before anything is made: a type no logger has, or
// a link in a folder that is not there. Empty when nothing stands in its way.
std::string Refusal(const Request& request)
{
    if (Types.find(request.type) == std::string_view::npos)
        return "unknown logger type \"" + std::string(1, request.type) + "\": the types are A, B, C, G and P";
    const std::filesystem::path folder = std::filesystem::path(request.link).parent_path();
    std::error_code error;
    if (!folder.empty() && !std::filesystem::is_directory(folder, error))
        return "no folder " + folder.string() + " for the link " + request.link;
    return {};
}

std::optional<Request> ParseRequest(const std::string& argument)
{
    if (argument.size() == 1)
        return Request{argument[0], {}};
    if (argument.size() > 2 && argument[1] == '=')
        return Request{argument[0], argument.substr(2)};
    return std::nullopt;
}

// A speed is a number above 0, written in full.
std::optional<double> ParseSpeed(const char* text)
{
    char* end = nullptr;
    const double speed = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(speed) || !(speed > 0))
        return std::nullopt;
    return speed;
}

struct Arguments {
    double speedUp = 1;
    std::vector<Request> loggers;
};

// Empty when an argument is not understood or no logger is asked for.
std::optional<Arguments> ParseArguments(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--speed") {
            const std::optional<double> speed = i + 1 < argc ? ParseSpeed(argv[++i]) : std::nullopt;
            if (!speed)
                return std::nullopt;
            arguments.speedUp = *speed;
        } else if (const std::optional<Request> request = ParseRequest(argument)) {
            arguments.loggers.push_back(*request);
        } else {
            return std::nullopt;
        }
    }
    if (arguments.loggers.empty())
        return std::nullopt;
    return arguments;
}

void RemoveLinks(const std::vector<std::unique_ptr<ServedLogger>>& served)
{
    for (const auto& logger : served)
        if (!logger->link.empty())
            std::filesystem::remove(logger->link);
}

// Every logger is made before any link, so that a logger refused leaves no link behind.
void Serve(const Arguments& arguments, std::vector<std::unique_ptr<ServedLogger>>& served)
{
    for (const Request& request : arguments.loggers)
        served.push_back(std::make_unique<ServedLogger>(request.type, arguments.speedUp));
    for (std::size_t i = 0; i < served.size(); ++i) {
        if (const std::string& link = arguments.loggers[i].link; !link.empty()) {
            Link(link, served[i]->host->DevicePath());
            served[i]->link = link;
        }
    }
}

void SayWhere(const std::vector<std::unique_ptr<ServedLogger>>& served)
{
    for (const auto& logger : served) {
        std::string where = logger->host->DevicePath();
        if (!logger->link.empty())
            where += " (" + logger->link + ")";
        std::printf("%s behind the adaptor on %s\n", logger->Id().c_str(), where.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
    }
    const std::optional<Arguments> arguments = ParseArguments(argc, argv);
    if (!arguments) {
        std::fputs(Usage, stderr);
        return 2;
    }
    for (const Request& request : arguments->loggers) {
        if (const std::string refusal = Refusal(request); !refusal.empty()) {
            std::fprintf(stderr, "simulated-logger: %s\n", refusal.c_str());
            return 2;
        }
    }

    // The hosts' threads inherit the mask: only this thread takes the signal that ends the run.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    std::vector<std::unique_ptr<ServedLogger>> served;
    try {
        Serve(*arguments, served);
    } catch (const std::exception& error) {
        // A link refused takes those made before it away.
        RemoveLinks(served);
        std::fprintf(stderr, "simulated-logger: %s\n", error.what());
        return 1;
    }
    SayWhere(served);
    std::printf("Logger time runs %gx. Ctrl+C ends.\n", arguments->speedUp);
    std::fflush(stdout);

    int signal = 0;
    sigwait(&ending, &signal);
    RemoveLinks(served);
    return 0;
}
