// Drives a dialog that runs in the program's own loop: steps run one after another on a timer
// of a window of their own, each with the open dialog found by its caption.
#ifndef ZKDLW_TESTS_DIALOG_STEPS_H
#define ZKDLW_TESTS_DIALOG_STEPS_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/win.h"

class DialogSteps {
public:
    using Step = std::function<void(win::HWND dialog)>;

    // Starts the steps; the first runs as soon as the dialog's loop waits, the others pauseMs
    // apart. After the last step the dialog is cancelled if it is still open.
    void Run(win::HWND driver, std::string caption, std::vector<Step> steps, unsigned pauseMs = 10)
    {
        Current() = this;
        caption_ = std::move(caption);
        steps_ = std::move(steps);
        pause_ = pauseMs;
        win::SetTimer(driver, 1, 1, Next);
    }
    bool Done() const { return steps_.empty(); }

    static std::string Text(win::HWND dialog, int id)
    {
        char text[256] = {};
        win::GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    static void Type(win::HWND dialog, int id, const std::string& text)
    {
        win::UserEditedText(win::GetDlgItem(dialog, id), text);
    }
    static void Click(win::HWND dialog, int id) { win::SendDlgItemMessage(dialog, id, win::BM_CLICK, 0, 0); }
    static bool Focused(win::HWND dialog, int id) { return win::GetFocus() == win::GetDlgItem(dialog, id); }

private:
    static DialogSteps*& Current()
    {
        static DialogSteps* current = nullptr;
        return current;
    }

    static void Next(win::HWND window, win::UINT, win::UINT_PTR id, win::DWORD)
    {
        win::KillTimer(window, id);
        DialogSteps* self = Current();
        if (self == nullptr)
            return;
        const win::HWND dialog = win::FindWindow(nullptr, self->caption_.c_str());
        if (self->steps_.empty()) {
            // A test that forgot to close its dialog must not hang.
            if (dialog != nullptr)
                win::PostMessage(dialog, win::WM_COMMAND, win::IDCANCEL, 0);
            return;
        }
        const Step step = self->steps_.front();
        self->steps_.erase(self->steps_.begin());
        step(dialog);
        win::SetTimer(window, id, self->pause_, Next);
    }

    std::string caption_;
    std::vector<Step> steps_;
    unsigned pause_ = 10;
};

#endif
