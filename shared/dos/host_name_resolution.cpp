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

}  // namespace

Resolved resolve_host(DirListingCache& listings, std::string_view host_path) {
    std::string path(host_path);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/" || path.empty()) return {path.empty() ? "/" : path, true};
    // The common case costs one stat: the path exists as written.
    if (exists_exactly(path)) return {path, true};

    auto [parent, leaf] = split_parent(path);
    const Resolved dir = resolve_host(listings, parent);
    if (!dir.exists) return {join(dir.path, leaf), false};
    std::string candidate = join(dir.path, leaf);
    if (dir.path != parent && exists_exactly(candidate)) return {std::move(candidate), true};
    if (leaf == "." || leaf == "..") return {std::move(candidate), exists_exactly(candidate)};
    if (std::optional<std::string> stored = listings.find(dir.path, leaf)) {
        std::string found = join(dir.path, *stored);
        // The listing may be older than a removal made behind our back.
        if (exists_exactly(found)) return {std::move(found), true};
        listings.forget(dir.path);
    }
    return {std::move(candidate), false};
}

Result<Resolved> resolve_dos(const DosFs& fs, DirListingCache& listings, std::string_view path) {
    Result<std::string> host = to_host_path(path, fs.drives(), fs.cwd());
    if (!host) return host.status();
    return resolve_host(listings, *host);
}

}  // namespace marl::fs_detail
