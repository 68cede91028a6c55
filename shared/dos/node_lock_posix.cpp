#include "shared/dos/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace marl {

namespace {

// Not there, or not ours to make: a reader goes on without the lock.
bool reader_goes_without(int err) {
    return err == ENOENT || err == EACCES || err == EPERM || err == EROFS;
}

std::string join(const std::string& dir, std::string_view name) {
    std::string path = dir == "/" ? std::string() : dir;
    path += '/';
    path += name;
    return path;
}

// The opened entry is the node's own and of the expected type; a wider mode is narrowed.
Status check_own(int fd, const std::string& path, bool directory) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Status::from_errno("cannot stat " + path, errno);
    if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        return Status::error(path + ": not a " + (directory ? "directory" : "regular file") +
                             ": refused as a lock");
    }
    if (st.st_uid != ::geteuid()) {
        return Status::error(path + ": owned by another user (uid " + std::to_string(st.st_uid) +
                                 "): refused as a lock",
                             EPERM);
    }
    const mode_t own = directory ? 0700 : 0600;
    if ((st.st_mode & 07777) != own && ::fchmod(fd, own) != 0) {
        return Status::from_errno("cannot narrow the mode of " + path, errno);
    }
    return Status::ok();
}

// The configuration directory's LOCKS, created 0700 when missing (with `create`) and narrowed
// to 0700 when wider, held open. Refused when it is a link, no directory, or another user's.
Result<int> open_locks_directory(const std::string& config_dir, bool create) {
    const std::string path = join(config_dir, kLocksDir);
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return Status::from_errno("cannot create " + path, errno);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            return Status::error(path + ": not a directory: refused as a lock", ENOTDIR);
        }
        return Status::from_errno("cannot open " + path, errno);
    }
    if (Status own = check_own(fd, path, true); !own) {
        ::close(fd);
        return own;
    }
    return fd;
}

}  // namespace

Result<NodeLock> NodeLock::take(const std::string& config_dir, std::string_view name, Mode mode,
                                Clock& clock, std::chrono::milliseconds patience,
                                std::string_view busy) {
    // Readers never create: a lock that no writer has made yet excludes nobody, and a reader (a
    // dry run, a refused hatch) leaves the node as it found it.
    const bool reader = mode == Mode::Shared;
    Result<int> dir = open_locks_directory(config_dir, !reader);
    if (!dir) {
        if (reader && reader_goes_without(dir.status().error_code())) return NodeLock(-1);
        return dir.status();
    }
    const std::string path = join(join(config_dir, kLocksDir), name);
    // Never through a link, never blocking on a FIFO: the file must be one we made.
    const int fd = ::openat(*dir, std::string(name).c_str(),
                            O_RDWR | (reader ? 0 : O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            0600);
    const int open_err = errno;
    ::close(*dir);
    if (fd < 0) {
        if (reader && reader_goes_without(open_err)) return NodeLock(-1);
        if (open_err == ELOOP) return Status::error(path + ": a link: refused as a lock", ELOOP);
        return Status::from_errno("cannot open " + path, open_err);
    }
    NodeLock lock(fd);
    if (Status own = check_own(fd, path, false); !own) {
        if (reader && own.error_code() == EPERM) return NodeLock(-1);
        return own;
    }
    const int op = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    std::chrono::milliseconds waited{0}, delay{5};
    while (::flock(fd, op) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Status::from_errno("cannot lock " + path, errno);
        if (waited >= patience) return Status::error(std::string(busy), EAGAIN);
        clock.sleep_for(delay);
        waited += delay;
        delay = std::min(delay * 2, std::chrono::milliseconds{200});
    }
    return lock;
}

NodeLock& NodeLock::operator=(NodeLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

NodeLock::~NodeLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

}  // namespace marl
