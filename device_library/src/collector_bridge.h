// The reader's bridge: framed commands to its controller and chunked reads of its flash.
#ifndef KALV_COLLECTOR_BRIDGE_H
#define KALV_COLLECTOR_BRIDGE_H

#include <array>

#include "i2c_bridge.h"

namespace ZKEL {

class CollectorBridge : public virtual I2CBridge {
public:
    class ReadFlashCallback {
    public:
        virtual void Progress(unsigned bytesDone) = 0;

    protected:
        ~ReadFlashCallback() = default;
    };

    virtual bool ReadFlash(unsigned char address, unsigned char* data, unsigned length, unsigned flashStart,
                           ReadFlashCallback* progress) = 0;
    virtual bool SendCommand(unsigned char address, const unsigned char* data, unsigned length) = 0;
};

class USBCollectorBridge : public USBI2CBridge, public CollectorBridge {
public:
    explicit USBCollectorBridge(USBAdaptor* adaptor) : USBI2CBridge(adaptor, 0x00) {}

    bool ReadFlash(unsigned char address, unsigned char* data, unsigned length, unsigned flashStart,
                   ReadFlashCallback* progress) override;
    bool SendCommand(unsigned char address, const unsigned char* data, unsigned length) override;

    // The flash's three address bytes for a linear address over 264-byte pages.
    static std::array<unsigned char, 3> FlashAddress(unsigned address);

    static constexpr unsigned ChunkBytes = 3840;

private:
    struct ChunkIndices {
        int acks;
        int data;
    };
    ChunkIndices QueueFlashChunk(unsigned char address, unsigned flashAddress, unsigned n);
};

}  // namespace ZKEL

#endif
