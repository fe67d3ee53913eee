#include "port_detective.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/drives/removable_drives.h"
#include "platform/usb/adaptor_port.h"

namespace ZKEL {
namespace {

// The reader's device file: a drive is a reader's when this file can be opened in its root.
constexpr char DeviceFileName[] = "ZKEL";

bool HoldsDeviceFile(const std::string& root)
{
    std::FILE* file = std::fopen((root + DeviceFileName).c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

}  // namespace

USBPortDetectiveW32::USBPortDetectiveW32(const std::string& sysfsRoot, const std::string& mountTable,
                                         const std::string& sysBlock)
    : mountTable_(mountTable), sysBlock_(sysBlock), adaptorPortName_(platform::FindAdaptorPort(sysfsRoot))
{
    portNameTaken_ = adaptorPortName_.empty();
}

const char* USBPortDetectiveW32::AdaptorPortName()
{
    if (portNameTaken_)
        return nullptr;
    portNameTaken_ = true;
    return adaptorPortName_.c_str();
}

int USBPortDetectiveW32::ScanReaderDrives()
{
    readerDriveTable_.clear();
    for (const std::string& root : platform::RemovableDriveRoots(mountTable_, sysBlock_)) {
        if (HoldsDeviceFile(root))
            readerDriveTable_.push_back(root);
    }
    return static_cast<int>(readerDriveTable_.size());
}

char* USBPortDetectiveW32::ReaderDrive(int index)
{
    if (index < 0 || index >= static_cast<int>(readerDriveTable_.size()))
        return nullptr;
    // The caller releases the copy with free(), so it comes from malloc.
    return strdup(readerDriveTable_[index].c_str());
}

}  // namespace ZKEL

ZKEL_EXPORT ZKEL::USBPortDetective* ZKELCreateUSBPortDetective()
{
    return new ZKEL::USBPortDetectiveW32();
}
