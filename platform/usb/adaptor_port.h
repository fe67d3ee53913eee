// Where the USB adaptor is attached: the port its FTDI chip was given, found through sysfs.
#ifndef KALV_PLATFORM_ADAPTOR_PORT_H
#define KALV_PLATFORM_ADAPTOR_PORT_H

#include <string>

namespace platform {

// The USB serial number under which the adaptor's FTDI chip enumerates (9 characters);
// the library and the logger program both look for it.
inline constexpr char AdaptorSerial[] = "ZKA000001";

// The COM name of the adaptor's port: the USB device with vendor 0403, product 6001 and serial
// AdaptorSerial under <sysfsRoot>/bus/usb/devices, its ttyUSB device named through
// PortNameForDevice by its /dev name and its device number, so that a map entry naming a link to
// the device names it too. Empty when no such adaptor is attached or its port has no COM name.
std::string FindAdaptorPort(const std::string& sysfsRoot = "/sys");

}  // namespace platform

#endif
