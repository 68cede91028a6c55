#include "shared/dos/path_roots.h"

#include <filesystem>

namespace marl {

namespace {

// The host path of a path text without "." and ".." (lexically: a link inside a directory of
// the node is the node's own), or nothing when it cannot be resolved or climbs above the root.
std::optional<std::string> normalised(DosFs& fs, std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    Result<std::string> host = fs.host_path(path);
    if (!host) return std::nullopt;
    std::string text = std::filesystem::path(*host).lexically_normal().string();
    if (text.empty() || text.front() != '/') return std::nullopt;
    return text;
}

}  // namespace

void PathRoots::add(DosFs& fs, std::string_view dir) {
    std::optional<std::string> root = normalised(fs, dir);
    if (!root) return;
    if (root->back() != '/') *root += '/';
    roots_.push_back(std::move(*root));
}

bool PathRoots::holds(DosFs& fs, std::string_view path) const {
    const std::optional<std::string> file = normalised(fs, path);
    if (!file) return false;
    for (const std::string& root : roots_) {
        if (file->size() > root.size() && file->compare(0, root.size(), root) == 0) return true;
    }
    return false;
}

}  // namespace marl
