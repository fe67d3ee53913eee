/*
 * Builds the two-layer configuration and gives typed access to it. Numbers are read as text first
 * and parsed afterwards, which keeps a missing key (no value) apart from a malformed number (0).
 */
#include "settings.h"

#include <wx/filename.h>
#include <wx/utils.h>

std::unique_ptr<wxFileConfig> OpenProgramConfig()
{
    wxString base;
    // A variable that is set but empty counts as unset; otherwise the path would start at the root
    // directory.
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty())
        base = wxGetHomeDir() + "/.config";
    const wxString name = VendorName + "/" + ApplicationName + ".conf";
    return OpenConfig(base + "/" + name, "/etc/" + name);
}

std::unique_ptr<wxFileConfig> OpenConfig(const wxString& userFile, const wxString& systemFile)
{
    // The file is written on the first change; its folder has to be there by then.
    wxFileName::Mkdir(wxFileName(userFile).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return std::make_unique<wxFileConfig>(ApplicationName, VendorName, userFile, systemFile,
                                          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
}

std::optional<wxString> Settings::Text(const wxString& key) const
{
    wxString value;
    if (!config_.Read(key, &value))
        return std::nullopt;
    return value;
}

std::optional<long> Settings::Number(const wxString& key) const
{
    const std::optional<wxString> text = Text(key);
    if (!text)
        return std::nullopt;
    long value = 0;
    // Text such as "12abc" fails as a whole and gives 0, not 12.
    return text->ToCLong(&value) ? value : 0;
}

bool Settings::Write(const wxString& key, const wxString& value)
{
    // A failed Write skips the flush; true means both steps succeeded.
    return config_.Write(key, value) && config_.Flush();
}

bool Settings::Write(const wxString& key, long value)
{
    return config_.Write(key, value) && config_.Flush();
}
