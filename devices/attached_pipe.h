// A named pipe with its read end already open, as a program reading it would have it: a writer
// finds its reader at once. What is written waits in the pipe (up to its 64 KiB buffer) until
// Received takes it.
#ifndef DEVICES_ATTACHED_PIPE_H
#define DEVICES_ATTACHED_PIPE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

class AttachedPipe {
public:
    explicit AttachedPipe(const std::string& path)
    {
        if (::mkfifo(path.c_str(), 0600) == 0)
            fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~AttachedPipe()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    AttachedPipe(const AttachedPipe&) = delete;
    AttachedPipe& operator=(const AttachedPipe&) = delete;

    bool Ready() const { return fd_ >= 0; }

    // Everything written to the pipe so far.
    std::string Received()
    {
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

private:
    int fd_ = -1;
};

#endif
