#include "platform/win/wx/wx_host.h"

#include "platform/process/process.h"

#include <cerrno>
#include <unistd.h>

#include "platform/win/backend.h"
#include "platform/win/wx/wx_backend.h"
#include "platform/win/wx/x11_windows.h"

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "platform/win/wx/wx_text.h"

namespace win {
namespace {

long MessageStyle(UINT type) {
    long style = 0;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: style = wxOK | wxCANCEL; break;
    case MB_YESNO: style = wxYES_NO; break;
    default: style = wxOK; break;
    }
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONWARNING: style |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: style |= wxICON_NONE; break;
    }
    return style;
}

int Answer(int wxAnswer) {
    switch (wxAnswer) {
    case wxID_OK: return IDOK;
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    default: return IDCANCEL;
    }
}

}  // namespace

int WxHost::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    wxMessageDialog box(backend_.ClientOf(GetParent(owner) && !GetWindowState(owner)->topLevel ? GetParent(owner) : owner),
                        ToWx(text), ToWx(caption), MessageStyle(type));
    return Answer(box.ShowModal());
}

std::optional<std::string> WxHost::AskFile(const FileDialogRequest& request) {
    wxString wildcard;
    for (const auto& [description, pattern] : request.filters) {
        if (!wildcard.empty()) wildcard += "|";
        wildcard += ToWx(description) + "|" + wxString::FromUTF8(pattern);
    }
    long style = request.save ? wxFD_SAVE : wxFD_OPEN;
    if (!request.save && (request.flags & OFN_FILEMUSTEXIST)) style |= wxFD_FILE_MUST_EXIST;
    if (!(request.flags & OFN_NOCHANGEDIR)) style |= wxFD_CHANGE_DIR;
    wxFileDialog dialog(backend_.ClientOf(request.owner), ToWx(request.title), wxString::FromUTF8(request.initialFolder),
                        wxString::FromUTF8(request.initialName), wildcard.empty() ? wxString("*") : wildcard, style);
    if (!request.filters.empty()) dialog.SetFilterIndex(std::max(0, request.filterIndex - 1));
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return std::string(dialog.GetPath().utf8_str());
}

UINT WxHost::TrackPopup(HMENU menu, UINT, int x, int y, HWND owner) {
    wxWindow* client = backend_.ClientOf(owner);
    const WindowState* s = GetWindowState(owner);
    if (!client || !s) return 0;
    std::unique_ptr<wxMenu> popup = WxBackend::BuildMenu(menu);
    const int chosen = client->GetPopupMenuSelectionFromUser(*popup, wxPoint(x - s->client.left, y - s->client.top));
    return chosen == wxID_NONE ? 0 : WxBackend::CommandOf(chosen);
}

std::vector<ForeignWindow> WxHost::ForeignWindows() { return x11::TopLevelWindows(); }

void WxHost::ShowForeignWindow(std::uint64_t id, int command) { x11::Show(id, command != SW_HIDE); }

void WxHost::RaiseForeignWindow(std::uint64_t id) { x11::Raise(id); }

int WxHost::StartProcess(const std::vector<std::string>& arguments, const RECT* placement, DWORD* processId) {
    // wxExecute reports a failed start only in its log: a program that is not there is told here.
    if (platform::FindProgram(arguments[0]).empty()) return ENOENT;
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    wxExecuteEnv env;
    wxGetEnvMap(&env.env);
    if (placement)
        env.env["KALV_WINDOW_PLACEMENT"] = wxString::Format("%d,%d,%d,%d", placement->left, placement->top,
                                                            placement->right - placement->left, placement->bottom - placement->top);
    wxLogNull quiet;
    const long pid = wxExecute(argv.data(), wxEXEC_ASYNC, nullptr, &env);
    if (pid <= 0) return ECHILD;
    if (processId) *processId = static_cast<DWORD>(pid);
    return 0;
}

bool WxHost::EndProcess(DWORD processId) {
    wxLogNull quiet;
    return wxProcess::Kill(static_cast<int>(processId), wxSIGTERM) == wxKILL_OK;
}

RECT WxHost::WorkArea() {
    const wxRect area = wxDisplay(0u).GetClientArea();
    return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

}  // namespace win
