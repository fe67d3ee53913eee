// Small conversions shared by the reader, the records and the converter.
#ifndef KALV_TIME_UTILS_H
#define KALV_TIME_UTILS_H

namespace ZKEL {

unsigned char Int2Bcd(unsigned char value);  // value 0 to 99
int Bcd2Int(unsigned char bcd);              // no validation: 0x9A gives 100

// The reader's clock stamp: seconds, minutes, hours, year bits + day, weekday + month (BCD),
// with the base year (years after 2000) the reader keeps beside it.
void DecodeTimestamp(int* year, int* month, int* day, int* hour, int* minute, int* second,
                     const unsigned char* stamp, unsigned char baseYear);

// Halves away from zero at the second decimal; never gives minus zero.
float RoundTo2Decimals(float x);

void SleepMs(int milliseconds);

}  // namespace ZKEL

#endif
