// Opening a file that a TIC names, or a TIC itself, only when the name is a regular file of its
// own: not a symbolic link (which could lead outside the inbound directory), a directory, a pipe
// (whose reading would wait for ever) or a device. A file to be stored and sent must moreover be
// the inbound's alone: one name, and an owner the inbound accepts (inbound_owners.h).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "processor/inbound_owners.h"
#include "shared/dos/dos_fs.h"

namespace marl {

// (open_regular_file's refusals of a link, pipe, device or socket carry kNotRegularFile, from
// dos_fs.h.)
// The error code of open_inbound_file for a regular file that another name or user could change.
inline constexpr int kNotInboundsAlone = -2;

// Which file a descriptor or a name is: the same device, inode and size.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    static FileIdentity of(const struct stat& st);
    bool operator==(const FileIdentity&) const = default;
};
Result<FileIdentity> identity_of(const File& file);
// The same file (device and inode), whatever its size now.
bool same_file(const struct stat& a, const struct stat& b);

// Opens `path` when its last component is itself a regular file (DosFs::open_regular without
// following a link): what is opened is checked on its descriptor, so a name swapped meanwhile is
// refused too. A missing or unopenable file gives the open's error; a link, pipe, device or
// socket gives kNotRegularFile; a directory gives EISDIR.
Result<File> open_regular_file(DosFs& fs, std::string_view path, OpenMode mode);

// open_regular_file, and a file with more than one link (another name, perhaps in another
// user's directory, could change it) or of an owner that `owners` does not accept gives
// kNotInboundsAlone, with a message that says which.
Result<File> open_inbound_file(DosFs& fs, std::string_view path, OpenMode mode,
                               const InboundOwners& owners);

}  // namespace marl
