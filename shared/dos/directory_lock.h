// A lock on a directory itself (flock on the directory), for programs that must agree on a set of
// files in it without a lock file of their own: marlcfg holds it exclusively while it replaces a
// node's configuration files, marlock shared while it reads them, so a run never reads the files
// of two configurations. Released when the object goes.
#pragma once

#include <chrono>
#include <string>

#include "shared/dos/clock.h"
#include "shared/dos/status.h"

namespace marl {

class DirectoryLock {
public:
    enum class Mode { Shared, Exclusive };

    // Takes the lock on the host directory `dir`, trying again with a short back-off (on `clock`)
    // while another program holds it, up to `patience`; EAGAIN when it is still held then.
    static Result<DirectoryLock> take(const std::string& dir, Mode mode, Clock& clock,
                                      std::chrono::milliseconds patience);

    DirectoryLock(DirectoryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    DirectoryLock& operator=(DirectoryLock&& other) noexcept;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    ~DirectoryLock();

private:
    explicit DirectoryLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace marl
