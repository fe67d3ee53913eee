// I2C operations on the far side of the adaptor: bridges turn one bus operation into one
// adaptor transaction; slaves pair a bridge with a bus address.
#ifndef KALV_I2C_BRIDGE_H
#define KALV_I2C_BRIDGE_H

#include "libkalv.h"

namespace ZKEL {

// Bus addresses are 8-bit write addresses; a read sets bit 0.
class I2CBridge {
public:
    virtual ~I2CBridge() = default;
    virtual bool Write(unsigned char address, const unsigned char* data, unsigned length) = 0;
    virtual bool Read(unsigned char address, unsigned char* data, unsigned length) = 0;
};

// Plain write and read over the adaptor, each one transaction with the port closed after it.
class USBI2CBridge : public virtual I2CBridge {
public:
    bool Write(unsigned char address, const unsigned char* data, unsigned length) override;
    bool Read(unsigned char address, unsigned char* data, unsigned length) override;  // 1 to 256 bytes

protected:
    USBI2CBridge(USBAdaptor* adaptor, unsigned char modeByte) : adaptor_(adaptor), modeByte_(modeByte) {}
    USBAdaptor* adaptor() const { return adaptor_; }

private:
    USBAdaptor* adaptor_;  // used, never owned
    unsigned char modeByte_;
};

class I2CSlave {
public:
    I2CSlave(I2CBridge* bridge, unsigned char address, bool ownsBridge)
        : bridge_(bridge), ownsBridge_(ownsBridge), address_(address)
    {
    }
    virtual ~I2CSlave();
    I2CSlave(const I2CSlave&) = delete;
    I2CSlave& operator=(const I2CSlave&) = delete;

    bool Read(unsigned char* data, int length);
    bool Write(const unsigned char* data, int length);

protected:
    unsigned char address() const { return address_; }

private:
    I2CBridge* bridge_;
    bool ownsBridge_;
    unsigned char address_;
};

// The reader's clock chip.
class PCF8593 : public I2CSlave {
public:
    using I2CSlave::I2CSlave;
};

}  // namespace ZKEL

#endif
