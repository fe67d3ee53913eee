#include "platform/files/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "platform/files/file_name.h"

namespace platform {
namespace {

// Names tried beside a file that is being replaced before giving up: enough for a few left
// behind by a crash.
constexpr int NewFileAttempts = 100;

// Links followed before a chain is taken for a loop, as the system itself counts them.
constexpr int MaxLinkHops = 40;

// Where a path leads once its symbolic links are followed, also to a target that does not
// exist yet; the path itself when its links loop.
std::string FinalTarget(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path target = path;
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(target, error)))
            return target.string();
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            return target.string();
        target = target.parent_path() / next;  // an absolute link target replaces the whole path
    }
    return path;
}

// A name beside target for the new file: the target's own name with a suffix, the name cut short
// (between characters) where the two would pass the longest name a folder may hold.
std::string NewFileName(const std::string& target, int attempt)
{
    namespace fs = std::filesystem;
    const std::string suffix = ".new" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    const fs::path path = target;
    const std::string name = path.filename().string();
    return (path.parent_path() / (CutFileName(name, NAME_MAX - suffix.size()) + suffix)).string();
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path) : target_(std::move(path)) {}

ReplacementFile::~ReplacementFile()
{
    Discard();
}

bool ReplacementFile::Open()
{
    if (target_.empty())
        return false;
    target_ = FinalTarget(target_);
    struct stat existing;
    if (::stat(target_.c_str(), &existing) != 0)
        return errno == ENOENT && OpenBeside(std::nullopt);
    if (!S_ISREG(existing.st_mode))
        return OpenInPlace();
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    return OpenBeside(existing.st_mode & 0777);
}

// Without O_NONBLOCK, opening a pipe that nobody reads would wait for a reader for ever; with it
// the open fails at once (ENXIO). The writes themselves wait for the reader as usual.
bool ReplacementFile::OpenInPlace()
{
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Discard();
        return false;
    }
    return true;
}

bool ReplacementFile::OpenBeside(std::optional<mode_t> oldMode)
{
    for (int attempt = 0; attempt < NewFileAttempts && fd_ < 0; ++attempt) {
        newPath_ = NewFileName(target_, attempt);
        fd_ = ::open(newPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        newPath_.clear();
        return false;
    }
    // Without the old bits a file kept private would come back readable by everyone.
    if (oldMode && ::fchmod(fd_, *oldMode) != 0) {
        Discard();
        return false;
    }
    return true;
}

void ReplacementFile::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!newPath_.empty())
        ::unlink(newPath_.c_str());
    newPath_.clear();
}

bool ReplacementFile::Write(std::span<const std::uint8_t> bytes)
{
    if (fd_ < 0)
        return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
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
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (newPath_.empty())
        return closed;
    const bool moved = closed && std::rename(newPath_.c_str(), target_.c_str()) == 0;
    if (moved)
        newPath_.clear();
    Discard();
    return moved;
}

bool ReplaceFile(const std::string& path, std::string_view text)
{
    ReplacementFile file(path);
    return file.Open() && file.Write(text) && file.Commit();
}

}  // namespace platform
