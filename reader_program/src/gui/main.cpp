// `kalveror`: the reader program, started once an X display answers.
#include <wx/app.h>

#include "kalveror_app.h"
#include "platform/display/x_display.h"

wxIMPLEMENT_APP_NO_MAIN(kalverorApp);

int main(int argc, char** argv)
{
    if (!platform::UseXDisplay("kalveror"))
        return 1;
    return wxEntry(argc, argv);
}
