// Where the logger program keeps the user's files (a folder shared with the data viewer) and
// finds the files that come with it (its own folder).
#ifndef ZKDLW_SIDE_FILES_H
#define ZKDLW_SIDE_FILES_H

#include <string>

enum SideFile {
    SideFileSpectraColours = 0,  // "spectra.col", the data viewer's
    SideFileViewerParameters = 1,
    SideFileCertificate = 2,
    SideFileLoggerSettings = 3,
    SideFilePortConfiguration = 4,
    SideFileAutoload = 5,
};

// The folder inside the per-user data folder that the data viewer shares.
constexpr const char* SharedDataFolderName = "Z-KELW";

// The side file's full path, or empty when it cannot be built (the caller's open then fails
// and it handles the file as missing). Readers use this form.
std::string SideFilePath(int index);
// The same, creating the shared folder first; writers use this form.
std::string SideFilePathCreate(int index);

// The program's own folder, computed once.
const std::string& ProgramDir();

#endif
