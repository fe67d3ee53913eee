// The grace periods a reader held when a download began. Every record's alarm test asks the
// reader for them, once per record in a listing; over the adaptor each asking would cost a port
// opening and a flash read, on a drive a file read, for the same four bytes, and a reader that
// went away during the download would answer nothing at all. So a download reads them once, at
// its start while the reader answers, and answers that pair until it returns. Outside a download
// nothing is kept: another reader object may have written new periods in between.
#ifndef KALV_DOWNLOAD_GRACE_PERIODS_H
#define KALV_DOWNLOAD_GRACE_PERIODS_H

#include <optional>

namespace ZKEL {

struct GracePeriods {
    int cold;
    int hot;
};

class DownloadGracePeriods {
public:
    // Holds the pair (none when it could not be read) while a download runs.
    class During {
    public:
        During(DownloadGracePeriods& periods, std::optional<GracePeriods> held) : periods_(periods)
        {
            periods_.held_ = held;
        }
        ~During() { periods_.held_.reset(); }
        During(const During&) = delete;
        During& operator=(const During&) = delete;

    private:
        DownloadGracePeriods& periods_;
    };

    // The pair held for the running download, or else what read() gets from the reader. On
    // failure the outputs stay untouched.
    template <class Read>
    bool Get(int* cold, int* hot, Read read) const
    {
        const std::optional<GracePeriods> periods = held_ ? held_ : read();
        if (!periods)
            return false;
        *cold = periods->cold;
        *hot = periods->hot;
        return true;
    }

private:
    std::optional<GracePeriods> held_;
};

}  // namespace ZKEL

#endif
