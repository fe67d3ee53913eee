// Writing a file complete-or-nothing: a reader of the file, or a crash half way, never sees half
// of the new contents in place of the old.
#ifndef KALV_PLATFORM_REPLACEMENT_FILE_H
#define KALV_PLATFORM_REPLACEMENT_FILE_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A file that takes the place of the one at path only once it is written whole.
// - A symbolic link at path stays a link: the file it leads to (existing or not) is the one
//   replaced.
// - The bytes go to a new file beside that target, made under a name of its own that nothing
//   holds yet (a file or a link found at a name is never opened or followed). It takes the old
//   file's permission bits, and Commit closes it and renames it over the target.
// - An existing file we may not write is left alone: Open fails.
// - Anything but a regular file (a pipe, a device) is written where it is: renaming a new file
//   over it would replace the thing itself. A pipe that no one reads fails Open at once, with
//   errno ENXIO, instead of waiting for a reader.
// A write that fails, or an object dropped without Commit, leaves the target as it was and
// removes the new file.
class ReplacementFile {
public:
    explicit ReplacementFile(std::string path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool Open();  // false when the target cannot be written or no file can be made beside it
    bool Write(std::span<const std::uint8_t> bytes);  // false unless every byte was written
    bool Write(std::string_view text);
    bool Commit();  // closes the file and, unless it was written in place, moves it over the target

private:
    bool OpenInPlace();
    bool OpenBeside(std::optional<mode_t> oldMode);
    void Discard();

    std::string target_;
    std::string newPath_;  // empty while writing in place
    int fd_ = -1;
};

// Opens, writes and commits in one: true only when the whole text is in place.
bool ReplaceFile(const std::string& path, std::string_view text);

}  // namespace platform

#endif
