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

// The six characters the atomic writer draws: digits and lower-case letters.
bool is_temp_suffix(std::string_view s) {
    if (s.size() != 6) return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// The NAME in a temporary name of ours is the name of the file it becomes: never empty, never
// hidden itself (no file of the node's, and no file a TIC may name, starts with a dot), and free
// of control characters.
bool is_own_base_name(std::string_view base) {
    if (base.empty() || base[0] == '.') return false;
    for (const char c : base) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace

bool is_leftover_temporary(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return false;
    const std::string_view rest = name.substr(1);
    const std::size_t tmp = rest.rfind(".tmp");
    if (tmp != std::string_view::npos && is_temp_suffix(rest.substr(tmp + 4)) &&
        is_own_base_name(rest.substr(0, tmp)))
        return true;
    const std::size_t part = rest.rfind(".part-");
    return part != std::string_view::npos && all_digits(rest.substr(part + 6)) &&
           is_own_base_name(rest.substr(0, part));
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
