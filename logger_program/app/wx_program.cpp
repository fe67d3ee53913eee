/*
 * Runs one edition of the program on an X display: it selects the display, keeps a wx backend and
 * host installed while AppMain runs, and turns a display failure or an exception into result 1.
 */
#include "wx_program.h"

#include <cstdio>
#include <exception>

#include "platform/display/x_display.h"
#include "platform/win/wx/wx_backend.h"
#include "platform/win/wx/wx_host.h"
#include "program_start.h"

int RunOnDisplay(int edition, const char* programName)
{
    if (!platform::UseXDisplay(programName))
        return 1;
    try {
        win::WxBackend backend;
        win::WxHost host(backend);
        win::SetBackend(&backend);
        win::SetHost(&host);
        const int result = AppMain(edition, &ProgramResources(), nullptr, "", win::SW_SHOWDEFAULT);
        win::ResetWindowing();
        win::SetHost(nullptr);
        win::SetBackend(nullptr);
        return result;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", programName, error.what());
        return 1;
    }
}
