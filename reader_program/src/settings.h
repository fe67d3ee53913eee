// The program's settings: one configuration object for the whole program, kept in a file
// named by the vendor and the application, with the system-wide file as the fallback.
#ifndef KALVEROR_SETTINGS_H
#define KALVEROR_SETTINGS_H

#include <memory>
#include <optional>

#include <wx/fileconf.h>
#include <wx/string.h>

inline const wxString VendorName = "Ostrevia";
inline const wxString ApplicationName = "Kalvero-R Communications";

// Values of the program's configuration.
inline const wxString PortPathKey = "PortPath";
inline const wxString ViewerDirectoryKey = "ZKELWDirectory";
inline const wxString GracePeriodColdKey = "GracePeriodCold";
inline const wxString GracePeriodHotKey = "GracePeriodHot";

// The user's file ($XDG_CONFIG_HOME, default ~/.config, then vendor/application.conf) over
// the system-wide one below /etc: values missing in the first are read from the second;
// writes go to the user's file only.
std::unique_ptr<wxFileConfig> OpenProgramConfig();
std::unique_ptr<wxFileConfig> OpenConfig(const wxString& userFile, const wxString& systemFile);

// Typed access; every write reaches the file at once, so nothing written in a session is
// lost however the program ends.
class Settings {
public:
    explicit Settings(wxConfigBase& config) : config_(config) {}

    std::optional<wxString> Text(const wxString& key) const;
    std::optional<long> Number(const wxString& key) const;  // 0 when the value is not a number
    bool Write(const wxString& key, const wxString& value);
    bool Write(const wxString& key, long value);

private:
    wxConfigBase& config_;
};

#endif
