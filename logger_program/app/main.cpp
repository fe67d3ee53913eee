// The logger program `zkdlw`: the communications edition, shown through wxWidgets.
#include <cstdio>
#include <exception>

#include "platform/win/wx/wx_backend.h"
#include "platform/win/wx/wx_host.h"
#include "port_slots.h"
#include "program_start.h"

// Windowing is reset while the backend and host are still installed, and both pointers are cleared
// before the block ends and destroys the objects they point to. An exception prints its text and
// gives result 1.
int main()
{
    try {
        win::WxBackend backend;
        win::WxHost host(backend);
        win::SetBackend(&backend);
        win::SetHost(&host);
        const int result = AppMain(CommunicationsEdition, &ProgramResources(), nullptr, "", win::SW_SHOWDEFAULT);
        win::ResetWindowing();
        win::SetHost(nullptr);
        win::SetBackend(nullptr);
        return result;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zkdlw: %s\n", error.what());
        return 1;
    }
}
