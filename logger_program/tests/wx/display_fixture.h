// Tests of the program's windows on a real X display (xvfb-run -a): the wx backend and host in
// place of the headless ones, and any assertion of the toolkit a failure rather than a box.
#ifndef ZKDLW_TESTS_WX_DISPLAY_FIXTURE_H
#define ZKDLW_TESTS_WX_DISPLAY_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <wx/debug.h>

#include "platform/win/wx/wx_backend.h"
#include "platform/win/wx/wx_host.h"

// The display's libraries keep caches for the life of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libglib-2.0\nleak:libdbus-1\nleak:libgtk-3\nleak:libgdk-3\n";
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY: run under xvfb-run -a";
        backend_ = std::make_unique<win::WxBackend>();
        host_ = std::make_unique<win::WxHost>(*backend_);
        win::SetBackend(backend_.get());
        win::SetHost(host_.get());
        wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& condition,
                              const wxString& message) {
            ADD_FAILURE() << "wx assertion " << condition << " " << message << " at " << file << ":" << line;
        });
    }
    void TearDown() override
    {
        win::SetHost(nullptr);
        win::SetBackend(nullptr);
        win::ResetWindowing();
        host_.reset();
        backend_.reset();
    }

    std::unique_ptr<win::WxBackend> backend_;
    std::unique_ptr<win::WxHost> host_;
};

#endif
