// Where the programs find their own files and keep the user's.
#ifndef KALV_PLATFORM_PATHS_H
#define KALV_PLATFORM_PATHS_H

#include <string>

namespace platform {

// Full path of the running program's file; empty when the system does not tell.
std::string ProgramFilePath();

// The per-user data folder: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share;
// empty when neither is known. The folder need not exist yet.
std::string UserDataFolder();

// The same rule with the two variables passed in (null = unset).
std::string UserDataFolderFrom(const char* xdgDataHome, const char* home);

}  // namespace platform

#endif
