/*
 * Builds a folder that looks like a reader's drive, from field values turned into file bytes, and
 * offers a temporary folder to hold it. Paths are joined by plain concatenation, so the root must
 * end with "/", as TempFolder::Root() does.
 */
#include "devices/reader_drive.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace devices {

Bytes ZkelFile(const ZkelFields& f)
{
    // Numbers go in as two bytes, high byte first, and bits above 15 are dropped: serial 0x1234
    // becomes 0x12, 0x34.
    const auto hi = [](unsigned v) { return static_cast<unsigned char>(v >> 8); };
    const auto lo = [](unsigned v) { return static_cast<unsigned char>(v); };
    return {hi(f.serial), lo(f.serial), 0, f.status, hi(f.coldGrace), lo(f.coldGrace),
            hi(f.hotGrace), lo(f.hotGrace), hi(f.battery), lo(f.battery)};
}

void WriteFile(const std::string& path, const Bytes& contents)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    const bool written =
        contents.empty() || std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    // The file is closed even after a short write, and buffered data may fail to reach the disk
    // only at this point.
    if (std::fclose(f) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
}

void BuildReaderDrive(const std::string& root, const ReaderDriveFields& fields)
{
    // Files already in the folder stay unless one of the same name is written.
    std::filesystem::create_directories(root);
    if (fields.zkel)
        WriteFile(root + "ZKEL", *fields.zkel);
    if (fields.grace)
        WriteFile(root + "GRACE", *fields.grace);
    for (const auto& [name, contents] : fields.recordFiles)
        WriteFile(root + name, contents);
}

TempFolder::TempFolder()
{
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kalv-drive-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder");
    root_ = pattern + "/";
}

TempFolder::~TempFolder()
{
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

}  // namespace devices
