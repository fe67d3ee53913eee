/*
 * Fixes the viewer's paths once, at construction, then prepares what the viewer is given: an
 * autoload file, an argument vector, or numbered temporary files converted from records.
 */
#include "data_viewer.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

DataViewer::DataViewer(const std::optional<wxString>& folder)
    : folder_(folder ? *folder : wxGetCwd()),
      program_(wxFileName(folder_, "z-kelw").GetFullPath()),
      readable_(wxFileName::IsFileReadable(program_))
{
}

wxString DataViewer::TempFilePath(int k) const
{
    return wxFileName(folder_, wxString::Format("temp-%d.dta", k)).GetFullPath();
}

bool DataViewer::WriteAutoloadFile(const wxString& savedPath) const
{
    wxFile file;
    // True replaces the file left by an earlier save.
    if (!file.Create(wxFileName(folder_, "z-kelw.aut").GetFullPath(), true))
        return false;
    // The file takes bytes, so the path is encoded first and the size compared below counts UTF-8
    // bytes, not characters.
    const std::string text = (savedPath + "\n").utf8_string();
    return file.Write(text.data(), text.size()) == text.size();
}

std::vector<wxString> DataViewer::Arguments(const std::vector<wxString>& files) const
{
    std::vector<wxString> arguments{program_};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return arguments;
}

TempFiles WriteTempFiles(Library& library, const std::vector<ZKEL::KalveroRRecord*>& records,
                         const DataViewer& viewer)
{
    TempFiles result;
    for (ZKEL::KalveroRRecord* record : records) {
        // After two files are written the next is temp-3.dta; each call starts again at
        // temp-1.dta, so names from an earlier call are reused.
        const wxString path = viewer.TempFilePath(static_cast<int>(result.written.size()) + 1);
        Owned<ZKEL::Converter> converter(library.CreateConverter());
        if (!converter->Convert(record, path.utf8_str())) {
            result.failed = path;
            break;
        }
        result.written.push_back(path);
    }
    return result;
}
