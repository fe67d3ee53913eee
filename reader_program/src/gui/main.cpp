#include "kalveror_app.h"

wxIMPLEMENT_APP(kalverorApp);
