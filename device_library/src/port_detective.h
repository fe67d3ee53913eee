// Where a reader can be reached without asking the user: the USB adaptor's port and the
// removable drives that hold a reader's device file.
#ifndef KALV_PORT_DETECTIVE_H
#define KALV_PORT_DETECTIVE_H

#include <string>
#include <vector>

#include "dll_impl.h"

namespace ZKEL {

class USBPortDetectiveW32 : public DLLImpl<USBPortDetective> {
public:
    // The roots are those of the running system unless a test gives small trees of its own.
    explicit USBPortDetectiveW32(const std::string& sysfsRoot = "/sys",
                                 const std::string& mountTable = "/proc/self/mounts",
                                 const std::string& sysBlock = "/sys/block");

    const char* AdaptorPortName() override;
    int ScanReaderDrives() override;
    char* ReaderDrive(int index) override;

private:
    std::string mountTable_;
    std::string sysBlock_;
    std::vector<std::string> readerDriveTable_;
    bool portNameTaken_;  // handed out already, or there was none
    std::string adaptorPortName_;
};

}  // namespace ZKEL

#endif
