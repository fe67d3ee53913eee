/*
 * Builds the paths of a fixed set of side files and replaces a file through a new one beside it.
 * Path functions report failure as an empty string, which Open refuses in turn. A replacement runs
 * Open, Write, then Commit; fd_ is 0 or more only while an uncommitted new file is open.
 */
#include "side_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/paths/paths.h"

namespace {

// Names tried beside a file that is being replaced before giving up: enough for a few left
// behind by a crash.
constexpr int NewFileAttempts = 100;

// Indexed by SideFile, so the order must match the enum: index 3 gives "logset.dat".
const char* const sideFileNames[] = {"spectra.col", "z-kelw.par", "zkdlwtmp.txt",
                                     "logset.dat", "zkdlwprt.cfg", "auto8"};

std::string SharedDataFolder()
{
    const std::string base = platform::UserDataFolder();
    return base.empty() ? base : base + "/" + SharedDataFolderName;
}

std::string SideFileIn(const std::string& folder, int index)
{
    if (index < 0 || index > SideFileAutoload || folder.empty())
        return {};
    return folder + "/" + sideFileNames[index];
}

}  // namespace

std::string SideFilePath(int index)
{
    return SideFileIn(SharedDataFolder(), index);
}

std::string SideFilePathCreate(int index)
{
    const std::string folder = SharedDataFolder();
    if (index < 0 || index > SideFileAutoload || folder.empty())
        return {};
    // The per-user data folder itself may be missing on a fresh account; it is made too.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The result of create_directories is no test, as it is also false when the folder already
    // exists.
    if (error || !std::filesystem::is_directory(folder, error))
        return {};
    return SideFileIn(folder, index);
}

const std::string& ProgramDir()
{
    static const std::string dir = [] {
        const std::string file = platform::ProgramFilePath();
        const std::size_t slash = file.rfind('/');
        return slash == std::string::npos ? file : file.substr(0, slash);
    }();
    return dir;
}

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {}

ReplacementFile::~ReplacementFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(newPath_.c_str());
    }
}

bool ReplacementFile::Open()
{
    if (path_.empty())
        return false;
    for (int attempt = 0; attempt < NewFileAttempts && fd_ < 0; ++attempt) {
        newPath_ = path_ + ".new" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        // O_EXCL makes the open fail with EEXIST when the name is taken, even by a link, and the
        // next number is tried.
        fd_ = ::open(newPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            return false;
    }
    return fd_ >= 0;
}

bool ReplacementFile::Write(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // A write may take only part: 4 of 10 bytes written leaves 6 for the next pass.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool ReplacementFile::Write(std::string_view text)
{
    return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool ReplacementFile::Commit()
{
    if (fd_ < 0)
        return false;
    const int fd = fd_;
    // Cleared before closing, so that the destructor neither closes the descriptor again nor
    // unlinks the name.
    fd_ = -1;
    // The close comes first because it can still report a failed write, and then the old file must
    // stay.
    if (::close(fd) == 0 && ::rename(newPath_.c_str(), path_.c_str()) == 0)
        return true;
    ::unlink(newPath_.c_str());
    return false;
}
