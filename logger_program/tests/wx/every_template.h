// Every dialog template of the program (all three editions draw on the one resource table),
// shown on the display as the program shows it, its picture buttons with their pictures.
#ifndef ZKDLW_TESTS_WX_EVERY_TEMPLATE_H
#define ZKDLW_TESTS_WX_EVERY_TEMPLATE_H

#include "platform/win/win.h"
#include "program_start.h"

#include <map>
#include <string>
#include <vector>

namespace every_template {

// The pictures the program gives its picture buttons, by template: the start dialog's arrows
// and the memory editor's navigation bitmaps.
inline const std::map<std::string, std::map<int, const char*>>& ButtonPictures()
{
    static const std::map<std::string, std::map<int, const char*>> pictures{
        {"STARTSETLOG", {{850, "UP_ARROW"}, {752, "UP_ARROW"}, {751, "UP_ARROW"}, {754, "UP_ARROW"},
                         {753, "UP_ARROW"}, {756, "UP_ARROW"}, {755, "UP_ARROW"}, {750, "DOWN_ARROW"},
                         {852, "DOWN_ARROW"}, {851, "DOWN_ARROW"}, {854, "DOWN_ARROW"}, {853, "DOWN_ARROW"},
                         {855, "DOWN_ARROW"}, {856, "DOWN_ARROW"}}},
        {"QUORSRV", {{300, "BMEMBEG"}, {301, "BMEMUP"}, {302, "BMEMUPD"}, {303, "BMEMUPDC"},
                     {304, "BMEMDN"}, {305, "BMEMEND"}}},
    };
    return pictures;
}

inline std::string shownTemplate;

inline win::INT_PTR GivePictures(win::HWND dialog, win::UINT message, win::WPARAM, win::LPARAM)
{
    using namespace win;
    if (message != WM_INITDIALOG)
        return FALSE;
    if (auto found = ButtonPictures().find(shownTemplate); found != ButtonPictures().end())
        for (const auto& [id, picture] : found->second)
            SendDlgItemMessage(dialog, id, BM_SETIMAGE, IMAGE_ICON,
                               reinterpret_cast<LPARAM>(LoadIcon(&ProgramResources(), picture)));
    return TRUE;
}

}  // namespace every_template

inline std::vector<std::string> TemplateNames()
{
    std::vector<std::string> names;
    for (const win::DialogTemplate& dialog : ProgramResources().dialogs)
        names.push_back(dialog.name);
    return names;
}

// The dialog of the template, shown; null when it cannot be made.
inline win::HWND ShowTemplate(const std::string& name)
{
    win::RegisterClass(win::WNDCLASS{"ZKDLDLG"});  // the main window's template names its class
    every_template::shownTemplate = name;
    const win::HWND dialog = win::CreateDialog(&ProgramResources(), name.c_str(), nullptr, every_template::GivePictures);
    win::ShowWindow(dialog, win::SW_SHOW);
    return dialog;
}

#endif
