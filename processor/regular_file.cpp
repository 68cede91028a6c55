/*
 * Ties what is known of a file to its open descriptor: identity_of and open_inbound_file ask fstat
 * about the File they hold, not about its name. open_inbound_file starts from open_regular_file
 * and then adds its own two conditions.
 */
#include "processor/regular_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace marl {

// Size counts here, so a file grown from 100 to 120 bytes no longer compares equal, though
// same_file still matches it.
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
    return fs.open_regular(path, mode, Links::Refuse);
}

Result<File> open_inbound_file(DosFs& fs, std::string_view path, OpenMode mode,
                               const InboundOwners& owners) {
    Result<File> file = open_regular_file(fs, path, mode);
    // The open's error goes back unchanged, so kNotRegularFile stays distinct from
    // kNotInboundsAlone.
    if (!file) return file;
    struct stat st {};
    if (::fstat(file->fd(), &st) != 0) {
        return Status::from_errno("cannot open " + file->path(), errno);
    }
    // A count of 2 means one more name somewhere on the same file system.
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
