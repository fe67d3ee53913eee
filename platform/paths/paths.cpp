/*
 * Finds the running program's file through Linux's /proc, and the user's data folder from two
 * environment variables, read apart from the rule that chooses between them.
 */
#include "platform/paths/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

std::string ProgramFilePath()
{
    std::error_code error;
    // For a program file deleted since the start, Linux adds " (deleted)" to this path.
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string UserDataFolderFrom(const char* xdgDataHome, const char* home)
{
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
    if (xdgDataHome && xdgDataHome[0] == '/')
        return xdgDataHome;
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share";
    return {};
}

std::string UserDataFolder()
{
    return UserDataFolderFrom(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace platform
