// DosFs::open: open flags for each mode, and DOS share modes as open-file-description locks;
// DosFs::open_regular: the same for a name that must be a regular file.
#include <algorithm>
#include <optional>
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

Status not_regular(const std::string& host, FileType type) {
    if (type == FileType::Directory) return Status::error(host + " is a directory", EISDIR);
    return Status::error(host + " is " + std::string(file_type_text(type)) +
                             ", not a regular file",
                         kNotRegularFile);
}

// What sits at `host` when it is no regular file (a link not followed with Links::Refuse).
std::optional<FileType> irregular_type(const std::string& host, Links links) {
    struct stat st {};
    const int got = links == Links::Follow ? ::stat(host.c_str(), &st) : ::lstat(host.c_str(), &st);
    if (got != 0) return std::nullopt;
    const FileType type = fs_detail::file_type_of(st.st_mode);
    if (type == FileType::Regular) return std::nullopt;
    return type;
}

}  // namespace

Result<File> DosFs::open(std::string_view path, OpenMode mode, Share share, RetryPolicy retry,
                         FileAccess access) {
    return open_file(path, mode, share, retry, std::nullopt, access);
}

Result<File> DosFs::open_regular(std::string_view path, OpenMode mode, Links links, Share share,
                                 RetryPolicy retry, FileAccess access) {
    return open_file(path, mode, share, retry, links, access);
}

Result<File> DosFs::open_file(std::string_view path, OpenMode mode, Share share, RetryPolicy retry,
                              std::optional<Links> regular, FileAccess access) {
    Result<fs_detail::Resolved> resolved = fs_detail::resolve_dos(*this, cache_->listings, path);
    if (!resolved) return resolved.status();
    const std::string& host = resolved->path;

    int flags = open_flags(mode) | O_CLOEXEC;
    if (regular) {
        // A pipe or a device is not even opened when it is there already (opening some devices
        // does something); O_NONBLOCK keeps the open of one put in its place meanwhile from
        // waiting for a writer, and O_NOFOLLOW keeps a link from being followed or (with
        // O_CREAT) a file from being created where a dangling link points.
        if (const std::optional<FileType> type = irregular_type(host, *regular))
            return not_regular(host, *type);
        flags |= O_NONBLOCK;
        if (*regular == Links::Refuse) flags |= O_NOFOLLOW;
    }
    // Emptying a file that someone else holds locked would damage their data: truncate only
    // once the lock is ours (and, for a name that must be a regular file, once it is known to be).
    const bool truncate_later = (share == Share::DenyWrite || regular) && (flags & O_TRUNC) != 0;
    if (truncate_later) flags &= ~O_TRUNC;

    int fd;
    do {
        fd = ::open(host.c_str(), flags, access == FileAccess::Private ? 0600 : 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        // ELOOP: the link refused; ENXIO: a FIFO without a reader opened for writing; EISDIR.
        if (regular && (err == ELOOP || err == ENXIO || err == EISDIR)) {
            if (const std::optional<FileType> type = irregular_type(host, *regular))
                return not_regular(host, *type);
        }
        return Status::from_errno("cannot open " + host, err);
    }
    File file(fd, host);
    if (regular) {
        // What was opened decides, not what the name showed a moment before. O_NONBLOCK stays:
        // reads and writes of a regular file ignore it.
        struct stat st {};
        if (::fstat(fd, &st) != 0) return Status::from_errno("cannot open " + host, errno);
        if (!S_ISREG(st.st_mode)) return not_regular(host, fs_detail::file_type_of(st.st_mode));
    }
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
    if (share == Share::DenyNone) {
        if (truncate_later) {
            if (Status emptied = file.set_length(0); !emptied) return emptied;
        }
        return file;
    }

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
    if (truncate_later) {
        Status emptied = file.set_length(0);
        if (!emptied) return emptied;
    }
    return file;
}

}  // namespace marl
