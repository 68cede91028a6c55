/*
 * Opens a path only if it names a regular file: the name is checked first, then opened, then the
 * descriptor is compared with what was checked.
 */
#include "processor/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace marl {

namespace {

Result<File> open_host(const std::string& host, OpenMode mode) {
    const int flags = (mode == OpenMode::Read ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC;
    int fd;
    do {
        fd = ::open(host.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // O_NOFOLLOW makes open fail with ELOOP when the last path component is a link.
        if (errno == ELOOP) return Status::error(host + " is not a regular file", kNotRegularFile);
        return Status::from_errno("cannot open " + host, errno);
    }
    return File(fd, host);
}

}  // namespace

Result<File> open_regular_file(DosFs& fs, std::string_view path, OpenMode mode) {
    Result<std::string> host = fs.host_path(path);
    if (!host) return host.status();
    struct stat named {};
    // lstat describes a link itself, so a link fails the S_ISREG test below; a FIFO is turned away
    // there too, before an open could block on it.
    if (::lstat(host->c_str(), &named) != 0) return Status::from_errno("cannot open " + *host, errno);
    if (S_ISDIR(named.st_mode)) return Status::error(*host + " is a directory", EISDIR);
    if (!S_ISREG(named.st_mode)) return Status::error(*host + " is not a regular file", kNotRegularFile);
    // Opened by the host path just found, not resolved again; O_NOFOLLOW refuses a link that
    // took the name's place meanwhile.
    const bool plain_mode = mode == OpenMode::Read || mode == OpenMode::ReadWrite;
    // Other modes resolve the path again in fs.open, so the comparison below matters most for
    // them.
    Result<File> file = plain_mode ? open_host(*host, mode) : fs.open(path, mode);
    if (!file) return file.status();
    struct stat opened {};
    if (::fstat(file->fd(), &opened) != 0) return Status::from_errno("cannot open " + *host, errno);
    // Device and inode together identify a file, so another regular file put under the same name
    // is refused too.
    if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        return Status::error(*host + " was replaced while it was opened", kNotRegularFile);
    }
    return file;
}

}  // namespace marl
