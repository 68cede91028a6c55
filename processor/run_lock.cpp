#include "processor/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace marl {

RunLock::~RunLock() {
    // A run that ends without releasing (an exception unwinding) still removes its lock; there
    // is no one left to report an error to.
    (void)release();
}

Result<RunLock::Outcome> RunLock::take() {
    // Between our open and our flock, the holder may remove the file and a third run create a new
    // one; a lock on a file that no name reaches excludes nobody, so check and try again.
    for (int round = 0; round < 100; ++round) {
        Result<std::string> host = fs_.host_path(kRunLockFile);
        if (!host) return host.status();
        // 0600: flock needs only a descriptor open for reading, so a lock file that another
        // user may read is one that user can hold and stall every run with. Never a link or a
        // FIFO in its place.
        const int fd =
            ::open(host->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) return Status::from_errno("open " + *host, errno);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return Outcome::HeldElsewhere;
            return Status::from_errno("flock " + *host, err);
        }
        struct stat open_st{}, path_st{};
        if (::fstat(fd, &open_st) == 0 && ::stat(host->c_str(), &path_st) == 0 &&
            open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino) {
            // Taking over a stale file counts as creating it anew: its stamp is this run's start,
            // and its mode the node's own (one an older version left may be wider).
            (void)::futimens(fd, nullptr);  // only the stamp; the lock does not depend on it
            if ((open_st.st_mode & 077) != 0 && open_st.st_uid == ::geteuid()) {
                (void)::fchmod(fd, 0600);
            }
            fd_ = fd;
            host_path_ = std::move(*host);
            return Outcome::Taken;
        }
        ::close(fd);
        fs_.forget();
    }
    return Status::error("TIC_IN.USE keeps being replaced by other runs");
}

Status RunLock::release() {
    if (fd_ < 0) return {};
    // Remove while still holding the lock: a run that opened this file meanwhile finds, once it
    // has the lock, that the path no longer names it, and starts again with a fresh file.
    Status removed;
    if (::unlink(host_path_.c_str()) != 0 && errno != ENOENT) {
        removed = Status::from_errno("remove " + host_path_, errno);
    }
    fs_.forget();
    ::close(fd_);
    fd_ = -1;
    return removed;
}

}  // namespace marl

namespace marl {

std::int64_t RunLock::stamp_ns() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace marl
