// Reading a logger's EEPROM through the adaptor, with a consistency read that catches a logger
// writing while it is read; and the logger object built on it.
#ifndef KALV_SAFEGUARD_BRIDGE_H
#define KALV_SAFEGUARD_BRIDGE_H

#include "dll_impl.h"
#include "i2c_bridge.h"

namespace ZKEL {

class I2CSafeguardBridge : public virtual I2CBridge {
public:
    virtual bool ReadBlock(unsigned char address, unsigned char* image, unsigned count, bool wide,
                           ProgressCallback progress) = 0;
    virtual bool ReadRange(unsigned char address, unsigned offset, unsigned char* data, unsigned length,
                           bool wide) = 0;
};

class USBI2CSafeguardBridge : public USBI2CBridge, public I2CSafeguardBridge {
public:
    explicit USBI2CSafeguardBridge(USBAdaptor* adaptor) : USBI2CBridge(adaptor, 0x54) {}

    bool ReadBlock(unsigned char address, unsigned char* image, unsigned count, bool wide,
                   ProgressCallback progress) override;
    bool ReadRange(unsigned char address, unsigned offset, unsigned char* data, unsigned length,
                   bool wide) override;
    // Needs image to hold an earlier read, since the write pointer comes from its header, and
    // count to be at least 512.
    bool SafeguardRead(unsigned char address, unsigned char* image, unsigned count, bool wide);

private:
    // Positions in the reply buffer of one transaction. ack is the first of three consecutive
    // write replies; the other two are at ack + 1 and ack + 2.
    struct RandomRead {
        int ack;
        int repeatedStartAck;
        int data;
    };
    RandomRead QueueRandomRead(unsigned char address, unsigned offset, unsigned pages);
};

class I2CSafeguardSlave : public I2CSlave {
public:
    I2CSafeguardSlave(I2CSafeguardBridge* safeguardBridge, unsigned char address, bool ownsBridge)
        : I2CSlave(safeguardBridge, address, ownsBridge), safeguardBridge_(safeguardBridge)
    {
    }

    bool ReadRaw(unsigned offset, unsigned char* data, unsigned length, bool wide);
    bool ReadBlock(unsigned char* image, unsigned count, bool wide, ProgressCallback progress);

private:
    // The same bridge the base class gets, kept under the type that has ReadRange and ReadBlock.
    I2CSafeguardBridge* safeguardBridge_;
};

class ZKELLoggerImp : public DLLImpl<ZKELLogger> {
public:
    // 0xA0 is the address in its write form; QueueRandomRead sets bit 0 for reading. ownsBridge is
    // true: the factory hands over a new bridge and keeps no pointer to it.
    explicit ZKELLoggerImp(I2CSafeguardBridge* bridge) : eeprom_(bridge, 0xA0, true) {}

    bool ReadHeader(unsigned char* image) override;
    // image must hold MemoryBytes bytes; ReadHeader needs only 256.
    bool Download(unsigned char* image, ProgressCallback progress) override;

    static constexpr unsigned MemoryBytes = 32768;

private:
    I2CSafeguardSlave eeprom_;
};

}  // namespace ZKEL

#endif
