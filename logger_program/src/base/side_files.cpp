/*
 * Joins the per-user data folder, the shared folder name and a name from a table indexed by
 * SideFile. An empty string stands for failure at each step and is passed on to the caller.
 */
#include "side_files.h"

#include <filesystem>
#include <system_error>

#include "platform/paths/paths.h"

namespace {

// The enum value is the index, so the order must follow SideFile: SideFileLoggerSettings, 3, gives
// "logset.dat".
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
    // Checked before anything is created, so a bad index leaves no new folder behind.
    if (index < 0 || index > SideFileAutoload || folder.empty())
        return {};
    // The per-user data folder itself may be missing on a fresh account; it is made too.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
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
