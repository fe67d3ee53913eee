// The application: names the configuration, makes the main window and shows it.
#ifndef KALVEROR_APP_H
#define KALVEROR_APP_H

#include <wx/app.h>

#include "exported_library.h"

class kalverorApp : public wxApp {
public:
    bool OnInit() override;

private:
    ExportedLibrary library_;
};

#endif
