// DS1921 record files: the DS1921 image as the reader writes it to its drive, followed by the
// reading time and the grace periods in force.
#ifndef KALV_RECORD_FILE_DS1921_H
#define KALV_RECORD_FILE_DS1921_H

#include "record_ds1921.h"

namespace ZKEL {

class USB1921 : public DS1921Record {
public:
    static constexpr std::size_t kRawSize = 2844;

    explicit USB1921(const unsigned char* data);

    float GetTemperature(int index) override;
    void GetReadingTime(int* year, int* month, int* day, int* hour, int* minute, int* second) override;
    KalveroRRecord* Clone() override;
    bool GetColdGracePeriod(int* minutes) override;
    bool GetHotGracePeriod(int* minutes) override;
    bool GetDryGracePeriod(int* minutes) override;
    bool GetWetGracePeriod(int* minutes) override;

private:
    USB1921(const USB1921&) = default;
};

}  // namespace ZKEL

#endif
