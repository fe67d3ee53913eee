// A reader drive as a folder: the device files the reader keeps in its root and its record
// files. Used in place of a mounted reader by the tests, the fuzzer and the demo.
#ifndef KALV_DEVICES_READER_DRIVE_H
#define KALV_DEVICES_READER_DRIVE_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/record_file_images.h"

namespace devices {

// The reader's state file ZKEL: serial number, status, grace periods, battery measurement.
struct ZkelFields {
    unsigned serial = 0x1234;
    unsigned char status = 0;
    unsigned coldGrace = 30;
    unsigned hotGrace = 60;
    unsigned battery = 256;  // 2.5 / battery * 1024 volts: 256 is 10 V
};

Bytes ZkelFile(const ZkelFields& fields);

struct ReaderDriveFields {
    std::optional<Bytes> zkel = ZkelFile({});
    std::optional<Bytes> grace;  // the GRACE file, when there is one
    std::vector<std::pair<std::string, Bytes>> recordFiles;  // name, contents
};

// Writes the files into root (created when missing). Throws when a file cannot be written.
void BuildReaderDrive(const std::string& root, const ReaderDriveFields& fields);

// Writes one file; throws when it cannot be written.
void WriteFile(const std::string& path, const Bytes& contents);

// A fresh folder below the system's temporary folder, removed with everything in it at the
// end of the object's life.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Root() const { return root_; }  // ends with "/"

private:
    std::string root_;
};

}  // namespace devices

#endif
