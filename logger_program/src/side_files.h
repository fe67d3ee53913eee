// Where the logger program keeps the user's files (a folder shared with the data viewer) and
// finds the files that come with it (its own folder).
#ifndef ZKDLW_SIDE_FILES_H
#define ZKDLW_SIDE_FILES_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// A file that takes the place of the one at path only once it is written whole: the bytes go
// to a new file beside it, which Commit moves over path. A write that fails, or an object
// dropped without Commit, leaves the file at path as it was and removes the new one. The new
// file is made under a name of its own that nothing holds yet: a file or a link found at a
// name is never opened or followed.
class ReplacementFile {
public:
    explicit ReplacementFile(std::string path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool Open();  // false when no file can be made beside path
    bool Write(std::span<const std::uint8_t> bytes);  // false unless every byte was written
    bool Write(std::string_view text);
    bool Commit();  // closes the new file and moves it over path

private:
    std::string path_;
    std::string newPath_;
    int fd_ = -1;
};

#endif
