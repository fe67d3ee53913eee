/*
 * Joins the program's name and version, the library's version and the build time into one string;
 * the time is when this file was compiled.
 */
#include "about_text.h"

#include <wx/intl.h>

#include "libkalv.h"
#include "settings.h"

wxString AboutText()
{
    return ApplicationName + "\n" + _("Version ") + "0.26" + _(" using ") + wxString::FromUTF8(ZKELVersionString()) +
           "\n(Unicode, " + "compiled " + __DATE__ " " __TIME__ + ")" + "\n" + "\n" +
           _("Any problems with this version should be reported\nto Ostrevia") + "\n\n" + "\n" +
           _("Produced by Ostrevia") + "\n\n";
}
