#include "platform/win/wx/wx_host.h"

#include <gtk/gtk.h>

#include "platform/process/process.h"

#include <algorithm>
#include <string>

#include "platform/win/backend.h"
#include "platform/win/wx/wx_backend.h"
#include "platform/win/wx/x11_windows.h"

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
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

// How far left of x the popup's left edge goes for the alignment asked for.
int AlignmentShift(wxMenu& popup, UINT flags) {
    if (!(flags & (TPM_CENTERALIGN | TPM_RIGHTALIGN))) return 0;
    // GTK measures only a shown widget: the menu is shown for the measure, its window still hidden.
    int width = 0;
    gtk_widget_show(popup.m_menu);
    gtk_widget_get_preferred_width(popup.m_menu, nullptr, &width);
    gtk_widget_hide(popup.m_menu);
    return (flags & TPM_CENTERALIGN) ? width / 2 : width;
}

}  // namespace

// The program goes on with its work once the answer is given, without a pass of its loop: the
// box has to leave the screen first, or it would stand there answered for as long as the work.
template <typename Ask>
auto WxHost::AskAndClearAway(Ask ask) {
    const MappedMeanwhile host;
    auto answer = ask();
    backend_.ClearAway(host.Windows());
    return answer;
}

int WxHost::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    return AskAndClearAway([&] {
        wxMessageDialog box(backend_.ClientOf(GetParent(owner) && !GetWindowState(owner)->topLevel ? GetParent(owner) : owner),
                            ToWx(text), ToWx(caption), MessageStyle(type));
        return Answer(box.ShowModal());
    });
}

std::optional<std::string> WxHost::AskFile(const FileDialogRequest& request) {
    return AskAndClearAway([&] { return AskFileInDialog(request); });
}

std::optional<std::string> WxHost::AskFileInDialog(const FileDialogRequest& request) {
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

UINT WxHost::TrackPopup(HMENU menu, UINT flags, int x, int y, HWND owner) {
    wxWindow* client = backend_.ClientOf(owner);
    const WindowState* s = GetWindowState(owner);
    if (!client || !s) return 0;
    std::unique_ptr<wxMenu> popup = WxBackend::BuildMenu(menu);
    x -= AlignmentShift(*popup, flags);
    // The chosen command may keep the window busy for seconds: the menu is seen gone first.
    const int chosen = AskAndClearAway(
        [&] { return client->GetPopupMenuSelectionFromUser(*popup, wxPoint(x - s->client.left, y - s->client.top)); });
    return chosen == wxID_NONE ? 0 : WxBackend::CommandOf(chosen);
}

std::vector<ForeignWindow> WxHost::ForeignWindows() { return x11::TopLevelWindows(); }

void WxHost::ShowForeignWindow(std::uint64_t id, int command) { x11::Show(id, command != SW_HIDE); }

void WxHost::RaiseForeignWindow(std::uint64_t id) { x11::Raise(id); }

int WxHost::StartProcess(const std::vector<std::string>& arguments, const RECT* placement, DWORD* processId) {
    // Programs that have ended since are collected, so that none is left behind as a zombie.
    std::erase_if(started_, [](platform::Process& process) { return !platform::IsRunning(process); });
    std::vector<std::string> environment;
    if (placement)
        environment.push_back("KALV_WINDOW_PLACEMENT=" + std::to_string(placement->left) + "," +
                              std::to_string(placement->top) + "," + std::to_string(placement->right - placement->left) +
                              "," + std::to_string(placement->bottom - placement->top));
    // The process layer reports a program that is missing or cannot run with the system's error.
    int error = 0;
    const platform::Process process = platform::StartProcess(arguments, environment, &error);
    if (error != 0) return error;
    started_.push_back(process);
    if (processId) *processId = static_cast<DWORD>(process.id);
    return 0;
}

bool WxHost::EndProcess(DWORD processId) {
    auto process = std::find_if(started_.begin(), started_.end(),
                                [processId](const platform::Process& p) { return p.id == static_cast<int>(processId); });
    if (process == started_.end() || !platform::IsRunning(*process)) return false;
    platform::EndProcess(*process);
    started_.erase(process);
    return true;
}

RECT WxHost::WorkArea() {
    const wxRect area = wxDisplay(0u).GetClientArea();
    return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

}  // namespace win
