// DosFs::open: open flags for each mode, and DOS share modes as open-file-description locks.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/dos/dos_fs_internal.h"

namespace marl {

namespace {

int open_flags(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read: return O_RDONLY;
        case OpenMode::ReadWrite: return O_RDWR;
        case OpenMode::ReadWriteCreate: return O_RDWR | O_CREAT;
        case OpenMode::WriteCreate: return O_WRONLY | O_CREAT;
        case OpenMode::Append: return O_WRONLY | O_CREAT | O_APPEND;
        case OpenMode::CreateTruncate: return O_WRONLY | O_CREAT | O_TRUNC;
        case OpenMode::CreateNew: return O_WRONLY | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

// Whole-file lock on the open file description, so a second open in this process conflicts
// as well. A read-only descriptor cannot hold a write lock: a reader that denies writing takes
// a read lock, which excludes every writer that denies writing but not other such readers,
// as two DOS opens for reading with deny-write are compatible.
int try_lock(int fd, bool for_writing) {
    struct flock lock {};
    lock.l_type = for_writing ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

bool is_conflict(int err) { return err == EAGAIN || err == EACCES; }

}  // namespace

Result<File> DosFs::open(std::string_view path, OpenMode mode, Share share, RetryPolicy retry,
                         FileAccess access) {
    Result<fs_detail::Resolved> resolved = fs_detail::resolve_dos(*this, cache_->listings, path);
    if (!resolved) return resolved.status();
    const std::string& host = resolved->path;

    int flags = open_flags(mode) | O_CLOEXEC;
    // Emptying a file that someone else holds locked would damage their data: truncate only
    // once the lock is ours.
    const bool truncate_after_lock = share == Share::DenyWrite && (flags & O_TRUNC) != 0;
    if (truncate_after_lock) flags &= ~O_TRUNC;

    int fd;
    do {
        fd = ::open(host.c_str(), flags, access == FileAccess::Private ? 0600 : 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Status::from_errno("cannot open " + host, errno);
    File file(fd, host);
    if (access == FileAccess::Private && mode != OpenMode::Read) {
        // A file made before by an older version, wider than the node's own.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid() &&
            ::fchmod(fd, st.st_mode & 07700) != 0) {
            return Status::from_errno("cannot narrow the mode of " + host, errno);
        }
    }
    if ((flags & O_CREAT) != 0 && !resolved->exists) {
        auto [dir, name] = fs_detail::split_parent(host);
        cache_->listings.note_added(dir, name);
    }
    if (share == Share::DenyNone) return file;

    const bool for_writing = mode != OpenMode::Read;
    std::chrono::milliseconds delay = retry.first_delay;
    const int attempts = std::max(retry.attempts, 1);
    for (int attempt = 1;; ++attempt) {
        const int err = try_lock(fd, for_writing);
        if (err == 0) break;
        if (!is_conflict(err)) return Status::from_errno("cannot lock " + host, err);
        if (attempt >= attempts) {
            return Status::error(host + ": in use by another program (share violation)", EAGAIN);
        }
        clock_.sleep_for(delay);
        delay = std::min(delay * 2, std::max(retry.max_delay, retry.first_delay));
    }
    if (truncate_after_lock) {
        Status emptied = file.set_length(0);
        if (!emptied) return emptied;
    }
    return file;
}

}  // namespace marl
