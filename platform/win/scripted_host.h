// A host for tests: answers from queues set up in advance and records every call.
#ifndef KALV_PLATFORM_WIN_SCRIPTED_HOST_H
#define KALV_PLATFORM_WIN_SCRIPTED_HOST_H

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/host.h"

namespace win {

// One line per item: "2001 Check Cable", "2013 Show Resistance [checked]", "108 Dump Memory
// [grayed]", "---" for a separator, "> Title" for a submenu with its items indented by two.
std::string DescribeMenu(HMENU menu);

class ScriptedHost : public Host {
public:
    struct MessageBoxCall {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };
    struct PopupCall {
        std::string menu;  // DescribeMenu at the time of the call
        UINT flags;
        int x, y;
        HWND owner;
    };
    struct ProcessCall {
        std::vector<std::string> arguments;
        std::optional<RECT> placement;
        DWORD processId;
    };

    // Answers, taken from the front. Without one: the box's first button, a cancelled file
    // dialog, no popup choice.
    std::deque<int> messageBoxAnswers;
    std::deque<std::optional<std::string>> fileAnswers;
    std::deque<UINT> popupChoices;
    std::vector<ForeignWindow> foreignWindows;
    int startError = 0;  // what StartProcess answers; 0 starts a process
    RECT workArea{0, 0, 1024, 768};

    // What was asked.
    std::vector<MessageBoxCall> messageBoxes;
    std::vector<FileDialogRequest> fileDialogs;
    std::vector<PopupCall> popups;
    std::vector<ProcessCall> started;
    std::vector<DWORD> ended;
    std::vector<std::pair<std::uint64_t, int>> shownForeign;
    std::vector<std::uint64_t> raisedForeign;

    int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
    std::optional<std::string> AskFile(const FileDialogRequest& request) override;
    UINT TrackPopup(HMENU menu, UINT flags, int x, int y, HWND owner) override;
    std::vector<ForeignWindow> ForeignWindows() override { return foreignWindows; }
    void ShowForeignWindow(std::uint64_t id, int command) override { shownForeign.emplace_back(id, command); }
    void RaiseForeignWindow(std::uint64_t id) override { raisedForeign.push_back(id); }
    int StartProcess(const std::vector<std::string>& arguments, const RECT* placement, DWORD* processId) override;
    bool EndProcess(DWORD processId) override;
    RECT WorkArea() override { return workArea; }

private:
    DWORD nextProcessId_ = 1000;
};

}  // namespace win

#endif
