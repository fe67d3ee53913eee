// A simulated full disk: while the object lives, no file of this process grows past a given size,
// and a write beyond it fails short instead of ending the process.
#ifndef DEVICES_DISK_FULL_H
#define DEVICES_DISK_FULL_H

#include <sys/resource.h>

#include <csignal>

class DiskFullAfter {
public:
    explicit DiskFullAfter(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~DiskFullAfter()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    DiskFullAfter(const DiskFullAfter&) = delete;
    DiskFullAfter& operator=(const DiskFullAfter&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int);
};

#endif
