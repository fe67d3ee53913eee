/*
 * Stands in for the user and the system in tests: each call is recorded, then answered from the
 * front of a queue that the test filled beforehand, or with a fixed default once the queue is
 * empty. Menus are recorded as text, made by walking their items and submenus. Processes are only
 * noted under made-up ids, and nothing is really started.
 */
#include "platform/win/scripted_host.h"

#include <algorithm>

#include "platform/win/backend.h"

namespace win {
namespace {

void Describe(HMENU menu, const std::string& indent, std::string& out) {
    const std::vector<MenuItem>* items = GetMenuItems(menu);
    // An unknown handle adds nothing, so DescribeMenu gives an empty string for it.
    if (!items) return;
    for (const MenuItem& item : *items) {
        out += indent;
        // A separator is finished here, without id, text or marks.
        if (item.flags & MF_SEPARATOR) {
            out += "---\n";
            continue;
        }
        out += item.submenu ? "> " + item.text : std::to_string(item.id) + " " + item.text;
        if (item.flags & MF_CHECKED) out += " [checked]";
        if (item.flags & MF_GRAYED) out += " [grayed]";
        out += "\n";
        if (item.submenu) Describe(item.submenu, indent + "  ", out);
    }
}

}  // namespace

std::string DescribeMenu(HMENU menu) {
    std::string out;
    Describe(menu, "", out);
    return out;
}

int ScriptedHost::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    messageBoxes.push_back({owner, text, caption, type});
    if (!messageBoxAnswers.empty()) {
        const int answer = messageBoxAnswers.front();
        messageBoxAnswers.pop_front();
        return answer;
    }
    // The mask strips icon and other extra bits from the type, so a yes/no box with an icon still
    // gets IDYES; any other kind gets IDOK.
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

std::optional<std::string> ScriptedHost::AskFile(const FileDialogRequest& request) {
    fileDialogs.push_back(request);
    // An empty queue and a queued nullopt look the same to the caller: a cancelled dialog.
    if (fileAnswers.empty()) return std::nullopt;
    std::optional<std::string> answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

UINT ScriptedHost::TrackPopup(HMENU menu, UINT flags, int x, int y, HWND owner) {
    // Described at once, because the menu may be changed or destroyed before the test looks at the
    // record.
    popups.push_back({DescribeMenu(menu), flags, x, y, owner});
    if (popupChoices.empty()) return 0;
    const UINT choice = popupChoices.front();
    popupChoices.pop_front();
    return choice;
}

int ScriptedHost::StartProcess(const std::vector<std::string>& arguments, const RECT* placement, DWORD* processId) {
    // A scripted failure returns before anything is recorded: no id is used up and processId is
    // left alone.
    if (startError) return startError;
    const DWORD id = nextProcessId_++;
    // The rectangle is copied, since the caller's may be gone by the time the test reads the
    // record.
    started.push_back({arguments, placement ? std::optional<RECT>(*placement) : std::nullopt, id});
    if (processId) *processId = id;
    return 0;
}

bool ScriptedHost::EndProcess(DWORD processId) {
    // An ended process stays in the started list, so ending it again also succeeds and is recorded
    // a second time.
    const bool known = std::any_of(started.begin(), started.end(), [&](const ProcessCall& c) { return c.processId == processId; });
    if (known) ended.push_back(processId);
    return known;
}

}  // namespace win
