// Runs wx inside a test program: a display or a clean skip, HOME in a temporary folder, wx
// asserts as test failures and log messages collected instead of shown in message boxes.
#ifndef KALVEROR_TESTS_GUI_FIXTURE_H
#define KALVEROR_TESTS_GUI_FIXTURE_H

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "../temp_folder.h"
#include "kalveror_frame.h"
#include "settings.h"

// The toolkit's system libraries keep caches for the life of the process, which the leak
// checker would report at exit; leaks in our own code still count. (Each test program is one
// source file, so this definition appears once per program.)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libglib\nleak:libgobject\nleak:libgio\nleak:libgtk\nleak:libgdk\n"
           "leak:libdbus\nleak:libpango\nleak:libcairo\nleak:libharfbuzz\nleak:libatk\nleak:libatspi\n"
           "leak:libX11\nleak:libfreetype\nleak:libepoxy\nleak:libEGL\nleak:libGLX\n";
}

struct LoggedMessage {
    wxLogLevel level;
    wxString text;
};

class CollectingLog : public wxLog {
public:
    std::vector<LoggedMessage> messages;

    int Count(wxLogLevel level) const
    {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                              [&](const LoggedMessage& m) { return m.level == level; }));
    }

protected:
    // The message as the program gave it, without the time stamp a log line begins with.
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override
    {
        messages.push_back({level, text});
    }
};

inline void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assert in " << func << ": " << cond << " " << msg;
}

// One wx application for the whole test program, started by its first test in the process that
// runs the test: a test that asks as another user starts it in the child that asks.
class WxEnvironment : public testing::Environment {
public:
    static bool HasDisplay() { return std::getenv("DISPLAY") != nullptr; }

    // HOME while wx runs, with the configuration in it.
    static const std::filesystem::path& Home()
    {
        static const TempFolder home{"kalveror-home"};
        return home.path();
    }

    static void Start()
    {
        if (started_)
            return;
        started_ = true;
        setenv("HOME", Home().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Home() / ".config").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);  // the file chooser keeps its settings to itself
        static int argc = 1;
        static char name[] = "kalveror-gui-test";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxSetAssertHandler(FailOnAssert);
        wxTheApp->SetVendorName(VendorName);
        wxTheApp->SetAppName(ApplicationName);
        wxConfigBase::Set(OpenProgramConfig().release());
    }

    void TearDown() override
    {
        if (!started_)
            return;
        delete wxLog::SetActiveTarget(nullptr);
        delete wxConfigBase::Set(nullptr);
        wxEntryCleanup();
    }

private:
    static inline bool started_ = false;
};

// Lets the toolkit draw and deliver what is pending.
inline void Settle()
{
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// Waits, with the event loop running, until condition holds or ten seconds pass.
inline bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Stands in for the user at the modal dialogs the program opens, one answer per dialog in
// order. Each answer gets the real dialog, fully built, before it shows, and returns either
// the dialog's result at once (the toolkit's message and file dialogs) or, through InLoop,
// wxID_NONE to act on the shown dialog through its controls.
class DialogAnswers : public wxModalDialogHook {
public:
    using Answer = std::function<int(wxDialog&)>;

    explicit DialogAnswers(std::vector<Answer> answers) : answers_(std::move(answers)) { Register(); }
    ~DialogAnswers() override { EXPECT_EQ(next_, answers_.size()) << "dialogs the program did not open"; }

protected:
    int Enter(wxDialog* dialog) override
    {
        // A native dialog's ShowModal passes the hook once more on its way to the base class's.
        if (dialog == open_)
            return wxID_NONE;
        open_ = dialog;
        if (next_ == answers_.size()) {
            ADD_FAILURE() << "unexpected dialog \"" << dialog->GetTitle() << "\"";
            return wxID_CANCEL;
        }
        return answers_[next_++](*dialog);
    }

    void Exit(wxDialog* dialog) override
    {
        if (dialog == open_)
            open_ = nullptr;
    }

private:
    std::vector<Answer> answers_;
    wxDialog* open_ = nullptr;
    std::size_t next_ = 0;
};

// An answer that acts once the dialog's modal loop runs. The act has to end the dialog (with
// its OK or Cancel button); a dialog it leaves open is cancelled and fails the test.
template <class D>
DialogAnswers::Answer InLoop(std::function<void(D&)> act)
{
    return [act](wxDialog& dialog) {
        auto* typed = dynamic_cast<D*>(&dialog);
        if (!typed) {
            ADD_FAILURE() << "unexpected dialog \"" << dialog.GetTitle() << "\"";
            return static_cast<int>(wxID_CANCEL);
        }
        wxTheApp->CallAfter([typed, act] {
            act(*typed);
            if (typed->IsModal()) {
                ADD_FAILURE() << "the dialog was left open";
                typed->EndModal(wxID_CANCEL);
            }
        });
        return static_cast<int>(wxID_NONE);
    };
}

// A button of a window pressed as by the user.
inline void Click(wxWindow& window, int id)
{
    wxWindow* button = window.FindWindow(id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

// The multi-save preview as the dialog shows it: the root's text, then each folder with its
// files, in the tree's order.
struct SavePreview {
    struct Folder {
        wxString name;
        std::vector<wxString> files;
    };
    wxString root;
    std::vector<Folder> folders;
};

inline SavePreview PreviewOf(wxDialog& dialog)
{
    SavePreview preview;
    wxTreeCtrl* tree = nullptr;
    for (wxWindow* child : dialog.GetChildren())
        if (!tree)
            tree = dynamic_cast<wxTreeCtrl*>(child);
    if (!tree) {
        ADD_FAILURE() << "no preview tree";
        return preview;
    }
    const wxTreeItemId root = tree->GetRootItem();
    preview.root = tree->GetItemText(root);
    wxTreeItemIdValue folderCookie, fileCookie;
    for (auto folder = tree->GetFirstChild(root, folderCookie); folder.IsOk();
         folder = tree->GetNextChild(root, folderCookie)) {
        preview.folders.push_back({tree->GetItemText(folder), {}});
        for (auto file = tree->GetFirstChild(folder, fileCookie); file.IsOk();
             file = tree->GetNextChild(folder, fileCookie))
            preview.folders.back().files.push_back(tree->GetItemText(file));
    }
    return preview;
}

// A fresh configuration, a collecting log and, on request, a main window per test.
class GuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!WxEnvironment::HasDisplay())
            GTEST_SKIP() << "no display: the windowed tests run under xvfb-run";
        WxEnvironment::Start();
        wxConfigBase::Get()->DeleteAll();
        log = new CollectingLog;
        delete wxLog::SetActiveTarget(log);
    }

    void TearDown() override
    {
        if (frame) {
            frame->Destroy();
            Settle();
            wxTheApp->ProcessIdle();
        }
    }

    kalverorFrame* OpenFrame(Library& library)
    {
        frame = new kalverorFrame(nullptr, "Kalvero-R Communications", library);
        frame->Show();
        Settle();
        return frame;
    }

    void Press(int id) { Click(*frame, id); }

    bool Enabled(int id) { return frame->FindWindow(id)->IsEnabled(); }

    void ClickColumn(int column)
    {
        wxListEvent click(wxEVT_LIST_COL_CLICK, ID_RECORD_LIST);
        click.SetColumn(column);
        click.SetEventObject(frame->recordList);
        frame->recordList->ProcessWindowEvent(click);
    }

    // Item data of the rows from the top: the records' download positions in display order.
    std::vector<long> RowOrder()
    {
        std::vector<long> order;
        for (long row = 0; row < frame->recordList->GetItemCount(); ++row)
            order.push_back(static_cast<long>(frame->recordList->GetItemData(row)));
        return order;
    }

    wxString Cell(long row, int column) { return frame->recordList->GetItemText(row, column); }
    wxString Info() { return frame->infoText->GetValue(); }

    // The main window as it shows on the screen, as a PNG file.
    void Screenshot(const wxString& path)
    {
        frame->Raise();
        frame->Update();
        Settle();
        const wxRect area = frame->GetScreenRect();
        wxBitmap bitmap(area.GetWidth(), area.GetHeight());
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, area.GetWidth(), area.GetHeight(), &screen, area.GetX(), area.GetY());
        memory.SelectObject(wxNullBitmap);
        ASSERT_TRUE(bitmap.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
    }

    kalverorFrame* frame = nullptr;
    CollectingLog* log = nullptr;
};

inline testing::Environment* const wxTestEnvironment = testing::AddGlobalTestEnvironment(new WxEnvironment);

#endif
