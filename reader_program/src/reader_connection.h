// Finding the reader: the configured location first, then what the port detective knows.
#ifndef KALVEROR_READER_CONNECTION_H
#define KALVEROR_READER_CONNECTION_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libkalv.h"

// The library's creating functions. The program passes the real exports; tests pass fakes
// that record the order of attempts.
class Library {
public:
    virtual ~Library() = default;
    virtual ZKEL::USBAdaptor* CreateAdaptor(const char* portName) = 0;
    virtual ZKEL::KalveroR* CreateReader(ZKEL::USBAdaptor* adaptor) = 0;
    virtual ZKEL::USBPortDetective* CreateDetective() = 0;
    virtual ZKEL::Converter* CreateConverter() = 0;
};

// Library objects are ended through their interface, which frees them inside the library.
template <class T>
using Owned = std::unique_ptr<T>;

// The connected reader and the adaptor under it (none for a reader seen as a drive).
class ReaderConnection {
public:
    explicit ReaderConnection(Library& library) : library_(library) {}
    ~ReaderConnection() { Drop(); }
    ReaderConnection(const ReaderConnection&) = delete;
    ReaderConnection& operator=(const ReaderConnection&) = delete;

    // Connects afresh; the configured location (the "PortPath" setting, UTF-8) wins when a
    // reader answers there. Returns the reader, or null with nothing held.
    ZKEL::KalveroR* Connect(const std::optional<std::string>& configuredPort);

    // Ends the reader, then its adaptor.
    void Drop();

    ZKEL::KalveroR* reader() const { return reader_.get(); }
    // The COM ports of the adaptors the last connection made, in order, held or not: where the
    // cause of a failure may lie.
    const std::vector<std::string>& adaptorPorts() const { return adaptorPorts_; }
    ZKEL::USBAdaptor* adaptor() const { return adaptor_.get(); }

private:
    bool ConnectConfigured(const std::string& port);
    bool ConnectDetected();
    void MakeAdaptor(const std::string& port);

    Library& library_;
    Owned<ZKEL::USBAdaptor> adaptor_;
    Owned<ZKEL::KalveroR> reader_;  // after the adaptor, so it ends first
    std::vector<std::string> adaptorPorts_;
};

#endif
