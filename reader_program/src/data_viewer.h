// The data viewer z-kelw, a separate program: where it is, the files left for it and the
// argument vector it is started with.
#ifndef KALVEROR_DATA_VIEWER_H
#define KALVEROR_DATA_VIEWER_H

#include <optional>
#include <vector>

#include <wx/string.h>

#include "libkalv.h"
#include "reader_connection.h"

class DataViewer {
public:
    // The viewer's folder (the "ZKELWDirectory" setting); none means the working directory.
    explicit DataViewer(const std::optional<wxString>& folder);

    const wxString& folder() const { return folder_; }
    const wxString& program() const { return program_; }
    bool readable() const { return readable_; }

    // Where the k-th record handed to the viewer is written, k from 1.
    wxString TempFilePath(int k) const;

    // Leaves "z-kelw.aut" naming a file just saved, for the viewer to load at its next start.
    bool WriteAutoloadFile(const wxString& savedPath) const;

    // The program and then each file, one argument each: no shell, so blanks and quotes in
    // paths need no quoting.
    std::vector<wxString> Arguments(const std::vector<wxString>& files) const;

private:
    wxString folder_;
    wxString program_;
    bool readable_;
};

// Temporary files for the viewer, one per record in order; stops at the first record the
// converter cannot write and names that file.
struct TempFiles {
    std::vector<wxString> written;
    std::optional<wxString> failed;
};
TempFiles WriteTempFiles(Library& library, const std::vector<ZKEL::KalveroRRecord*>& records,
                         const DataViewer& viewer);

#endif
