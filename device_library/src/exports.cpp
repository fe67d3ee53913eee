// The eight exported functions: the library's whole flat boundary.
#include "libkalv.h"
#include "time_utils.h"

ZKEL_EXPORT void ZKELDecodeKalveroRTimestamp(int* year, int* month, int* day, int* hour, int* minute,
                                             int* second, const unsigned char* stamp)
{
    ZKEL::DecodeTimestamp(year, month, day, hour, minute, second, stamp, stamp[5]);
}

ZKEL_EXPORT const char* ZKELVersionString()
{
    static const char version[] = "libkalv 0.7";
    return version;
}
