// Finding the stored names of a path's components: exactly first, then without regard to case.
#include <cerrno>
#include <sys/stat.h>

#include "shared/dos/dos_fs_internal.h"

namespace marl::fs_detail {

std::pair<std::string, std::string> split_parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    return {std::move(parent), path.substr(slash + 1)};
}

namespace {

std::string join(const std::string& dir, const std::string& leaf) {
    return dir == "/" ? "/" + leaf : dir + "/" + leaf;
}

bool exists_exactly(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// `path` when it exists as written, with a directory's modification time (so that a lookup in
// it just after needs no stat of its own), or nothing.
std::optional<Resolved> existing(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    Resolved found{path, true, std::nullopt};
    if (S_ISDIR(st.st_mode)) found.dir_mtime = st.st_mtim;
    return found;
}

}  // namespace

Resolved resolve_host(DirListingCache& listings, std::string_view host_path) {
    std::string path(host_path);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/" || path.empty()) return {path.empty() ? "/" : path, true, std::nullopt};
    // The common case costs one stat: the path exists as written.
    if (std::optional<Resolved> found = existing(path)) return std::move(*found);

    auto [parent, leaf] = split_parent(path);
    const Resolved dir = resolve_host(listings, parent);
    if (!dir.exists) return {join(dir.path, leaf), false, std::nullopt};
    std::string candidate = join(dir.path, leaf);
    if (dir.path != parent) {
        if (std::optional<Resolved> found = existing(candidate)) return std::move(*found);
    }
    if (leaf == "." || leaf == "..") {
        const bool there = exists_exactly(candidate);
        return {std::move(candidate), there, std::nullopt};
    }
    if (std::optional<std::string> stored = listings.find(dir.path, leaf, dir.dir_mtime)) {
        // The listing may be older than a removal made behind our back.
        if (std::optional<Resolved> found = existing(join(dir.path, *stored)))
            return std::move(*found);
        listings.forget(dir.path);
    }
    return {std::move(candidate), false, std::nullopt};
}

Result<Resolved> resolve_dos(const DosFs& fs, DirListingCache& listings, std::string_view path) {
    Result<std::string> host = to_host_path(path, fs.drives(), fs.cwd());
    if (!host) return host.status();
    return resolve_host(listings, *host);
}

}  // namespace marl::fs_detail
