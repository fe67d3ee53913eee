// The library's own adaptor, readers and converter. Finding drives and the adaptor's USB device is
// the detective's business, tested with the library; here a stand-in names what the world holds.
#ifndef KALVEROR_TESTS_GUI_SIMULATED_LIBRARY_H
#define KALVEROR_TESTS_GUI_SIMULATED_LIBRARY_H

#include "../fakes.h"
#include "exported_library.h"

class SimulatedLibrary : public ExportedLibrary {
public:
    explicit SimulatedLibrary(fake::World& world) : world_(world) {}
    ZKEL::USBPortDetective* CreateDetective() override { return new fake::Detective(world_); }

private:
    fake::World& world_;
};

#endif
