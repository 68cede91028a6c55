/*
 * Deletes old temporary files from one directory, choosing them by the form of their name, then by
 * type and age. Names are checked first, so other entries cost no stat. Files are examined and
 * removed relative to the open directory, while the full path is built for messages and the
 * result.
 */
#include "shared/dos/leftover_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace marl {

namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool is_leftover_temporary(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return false;
    const std::size_t tmp = name.rfind(".tmp");
    // ".A.tmpAb12Cd" has 12 characters and the mark at 2, leaving 10: the mark's 4 and 6 more. A
    // position above 1 requires a name between the dot and the mark.
    if (tmp != std::string_view::npos && tmp > 1 && name.size() - tmp == 4 + 6) return true;
    const std::size_t part = name.rfind(".part-");
    return part != std::string_view::npos && part > 1 && all_digits(name.substr(part + 6));
}

Result<std::vector<std::string>> sweep_leftovers(const std::string& dir, std::time_t before,
                                                 Status& first_error) {
    std::vector<std::string> removed;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        // Nothing to sweep is a success with an empty list.
        if (errno == ENOENT || errno == ENOTDIR) return removed;
        return Status::from_errno("cannot read " + dir, errno);
    }
    const int dfd = ::dirfd(d);
    while (const struct dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (!is_leftover_temporary(name)) continue;
        struct stat st {};
        // Links are not followed, so a link with such a name stays.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_mtime >= before) continue;
        const std::string path = dir + (dir.ends_with('/') ? "" : "/") + std::string(name);
        if (::unlinkat(dfd, e->d_name, 0) != 0) {
            if (first_error) first_error = Status::from_errno("cannot remove " + path, errno);
            continue;
        }
        removed.push_back(path);
    }
    ::closedir(d);
    return removed;
}

}  // namespace marl
