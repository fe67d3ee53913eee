// The grace periods a reader last read from the device. Every record's alarm test asks the
// reader for them, once per record in a listing; over the adaptor each asking would cost a port
// opening and a flash read, on a drive a file read, for the same four bytes.
#ifndef KALV_KEPT_GRACE_PERIODS_H
#define KALV_KEPT_GRACE_PERIODS_H

#include <optional>

namespace ZKEL {

class KeptGracePeriods {
public:
    // The kept pair, or else read(cold, hot) from the device, kept when it succeeds. On failure
    // the outputs stay untouched and nothing is kept.
    template <class Read>
    bool Get(int* cold, int* hot, Read read)
    {
        if (!kept_) {
            Pair pair{};
            if (!read(&pair.cold, &pair.hot))
                return false;
            kept_ = pair;
        }
        *cold = kept_->cold;
        *hot = kept_->hot;
        return true;
    }

    // The device's pair may differ from now on: new periods written, the reader erased, another
    // place opened, or a new listing begun (the reader may have been changed in between).
    void Forget() { kept_.reset(); }

private:
    struct Pair {
        int cold;
        int hot;
    };
    std::optional<Pair> kept_;
};

}  // namespace ZKEL

#endif
