#include "reader_connection.h"

#include <cstdlib>

ZKEL::KalveroR* ReaderConnection::Connect(const std::optional<std::string>& configuredPort)
{
    Drop();
    adaptorPorts_.clear();
    if (configuredPort && ConnectConfigured(*configuredPort))
        return reader_.get();
    if (ConnectDetected())
        return reader_.get();
    Drop();
    return nullptr;
}

void ReaderConnection::Drop()
{
    reader_.reset();
    adaptor_.reset();
}

bool ReaderConnection::ConnectConfigured(const std::string& port)
{
    // Only an upper-case "COM" names the adaptor's port; anything else is a drive root.
    if (port.starts_with("COM")) {
        MakeAdaptor(port);
        char revision = 0;
        adaptor_->GetRevision(&revision);  // wakes the adaptor; the answer is not needed
    }
    reader_.reset(library_.CreateReader(adaptor_.get()));
    if (reader_->Probe(port.c_str()))
        return true;
    Drop();
    return false;
}

bool ReaderConnection::ConnectDetected()
{
    Owned<ZKEL::USBPortDetective> detective(library_.CreateDetective());
    if (detective->ScanReaderDrives() > 0) {
        std::unique_ptr<char, decltype(&std::free)> root(detective->ReaderDrive(0), &std::free);
        if (!root)
            return false;
        reader_.reset(library_.CreateReader(nullptr));
        return reader_->Probe(root.get());
    }
    const char* port = detective->AdaptorPortName();
    if (!port)
        return false;
    MakeAdaptor(port);
    char revision = 0;
    const bool answered = adaptor_->GetRevision(&revision);
    reader_.reset(library_.CreateReader(adaptor_.get()));
    // An adaptor that answers is taken at its word; the first reader operation will tell.
    return answered || reader_->Probe(port);
}

void ReaderConnection::MakeAdaptor(const std::string& port)
{
    adaptor_.reset(library_.CreateAdaptor(port.c_str()));
    adaptorPorts_.push_back(port);
}
