// Texts of the logger program are Windows-1252 bytes; wx wants Unicode. Paths are UTF-8.
#ifndef KALV_PLATFORM_WIN_WX_TEXT_H
#define KALV_PLATFORM_WIN_WX_TEXT_H

#include <string>

#include <wx/strconv.h>
#include <wx/string.h>

namespace win {

inline wxString ToWx(const std::string& text) {
    static wxCSConv cp1252(wxFONTENCODING_CP1252);
    return wxString(text.c_str(), cp1252);
}

inline std::string FromWx(const wxString& text) {
    static wxCSConv cp1252(wxFONTENCODING_CP1252);
    std::string out;
    for (wxUniChar c : text) {
        const wxString one(c);
        const wxCharBuffer bytes = one.mb_str(cp1252);
        out += bytes.length() == 1 ? bytes.data()[0] : '?';
    }
    return out;
}

}  // namespace win

#endif
