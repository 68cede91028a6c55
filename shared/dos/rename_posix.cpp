// A rename that never replaces: renameat2(RENAME_NOREPLACE), or link and unlink where the
// kernel or the file system lacks it.
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/dos/dos_fs_internal.h"

namespace marl::fs_detail {

namespace {

Status rename_error(const std::string& from, const std::string& to, int err) {
    return Status::from_errno("cannot rename " + from + " to " + to, err);
}

}  // namespace

// link() fails with EEXIST on an existing target, which is the guarantee wanted; the source
// name is then removed. Directories cannot be linked: for them the target is checked first,
// which leaves a small window that only a file system without renameat2 has.
Status rename_by_link(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) != 0) {
            const int err = errno;
            ::unlink(to.c_str());  // best effort: back to the state before the call
            return rename_error(from, to, err);
        }
        return Status::ok();
    }
    const int err = errno;
    struct stat st {};
    if (err == EPERM && ::lstat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (::lstat(to.c_str(), &st) == 0) return rename_error(from, to, EEXIST);
        if (::rename(from.c_str(), to.c_str()) == 0) return Status::ok();
        return rename_error(from, to, errno);
    }
    return rename_error(from, to, err);
}

Status rename_without_replacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return Status::ok();
    }
    const int err = errno;
    if (err == EINVAL || err == ENOSYS) return rename_by_link(from, to);
    return rename_error(from, to, err);
}

}  // namespace marl::fs_detail
