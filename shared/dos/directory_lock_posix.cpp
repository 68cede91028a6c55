/*
 * Polls a non-blocking flock on an opened directory and ties the lock's life to the descriptor.
 * The object owns the descriptor from before the first try, so the failing returns after that
 * close it too. A move leaves -1 behind, so two objects never close one descriptor.
 */
#include "shared/dos/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace marl {

Result<DirectoryLock> DirectoryLock::take(const std::string& dir, Mode mode, Clock& clock,
                                          std::chrono::milliseconds patience) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::from_errno("cannot open " + dir, errno);
    DirectoryLock lock(fd);
    const int op = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    std::chrono::milliseconds waited{0}, delay{5};
    while (::flock(fd, op) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Status::from_errno("cannot lock " + dir, errno);
        // Only requested sleeps count: a patience of 0 gives up at the first refusal, 1000 ms
        // after 5+10+20+40+80+160+4*200 = 1115 ms.
        if (waited >= patience) {
            return Status::error(dir + ": its configuration is being replaced by another program",
                                 EAGAIN);
        }
        clock.sleep_for(delay);
        waited += delay;
        delay = std::min(delay * 2, std::chrono::milliseconds{200});
    }
    return lock;
}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

}  // namespace marl
