// Makes a program's XPM icon the PNG file that a desktop's icon theme holds.
#include <cstdio>

#include <wx/image.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xpm_to_png ICON.xpm ICON.png\n");
        return 2;
    }
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    // The toolkit names the file and what went wrong with it on standard error.
    wxImage icon;
    return icon.LoadFile(argv[1], wxBITMAP_TYPE_XPM) && icon.SaveFile(argv[2], wxBITMAP_TYPE_PNG) ? 0 : 1;
}
