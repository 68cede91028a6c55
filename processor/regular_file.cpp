#include "processor/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace marl {

namespace {

Result<File> open_host(const std::string& host, OpenMode mode) {
    const int flags =
        (mode == OpenMode::Read ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd;
    do {
        fd = ::open(host.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ELOOP) return Status::error(host + " is not a regular file", kNotRegularFile);
        return Status::from_errno("cannot open " + host, errno);
    }
    return File(fd, host);
}

}  // namespace

FileIdentity FileIdentity::of(const struct stat& st) {
    return {st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size)};
}

Result<FileIdentity> identity_of(const File& file) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return Status::from_errno("fstat " + file.path(), errno);
    return FileIdentity::of(st);
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Result<File> open_regular_file(DosFs& fs, std::string_view path, OpenMode mode) {
    Result<std::string> host = fs.host_path(path);
    if (!host) return host.status();
    struct stat named {};
    if (::lstat(host->c_str(), &named) != 0) return Status::from_errno("cannot open " + *host, errno);
    if (S_ISDIR(named.st_mode)) return Status::error(*host + " is a directory", EISDIR);
    if (!S_ISREG(named.st_mode)) return Status::error(*host + " is not a regular file", kNotRegularFile);
    // Opened by the host path just found, not resolved again; O_NOFOLLOW refuses a link that
    // took the name's place meanwhile.
    const bool plain_mode = mode == OpenMode::Read || mode == OpenMode::ReadWrite;
    Result<File> file = plain_mode ? open_host(*host, mode) : fs.open(path, mode);
    if (!file) return file.status();
    struct stat opened {};
    if (::fstat(file->fd(), &opened) != 0) return Status::from_errno("cannot open " + *host, errno);
    if (!S_ISREG(opened.st_mode) || !same_file(opened, named)) {
        return Status::error(*host + " was replaced while it was opened", kNotRegularFile);
    }
    return file;
}

Result<File> open_inbound_file(DosFs& fs, std::string_view path, OpenMode mode,
                               const InboundOwners& owners) {
    Result<File> file = open_regular_file(fs, path, mode);
    if (!file) return file;
    struct stat st {};
    if (::fstat(file->fd(), &st) != 0) {
        return Status::from_errno("cannot open " + file->path(), errno);
    }
    if (st.st_nlink > 1) {
        return Status::error(file->path() + " has " + std::to_string(st.st_nlink) +
                                 " links: another name could change it",
                             kNotInboundsAlone);
    }
    if (!owners.accepts(st.st_uid)) {
        return Status::error(file->path() + " belongs to " + InboundOwners::describe(st.st_uid) +
                                 ", not to a user the inbound takes files from"
                                 " ([inbound] owners in marlock.toml)",
                             kNotInboundsAlone);
    }
    return file;
}

}  // namespace marl
