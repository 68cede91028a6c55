// Drive letters to host directories, and DOS path texts to host paths.
#include "shared/dos/drive_map.h"

#include <cerrno>

#include "shared/dos/wildcard.h"

namespace marl {

namespace {

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t drive_index(char drive) {
    return static_cast<std::size_t>((drive >= 'a' ? drive - 'a' : drive - 'A'));
}

// Appends the components of `rest` (either separator, repeats collapsed) to `base`, which is a
// host directory without a trailing '/' ("" standing for the root).
// Appends the components of `rest` to `base` ("" for the root). "." is dropped and ".." takes the
// last component off, lexically, as DOS resolves them, never cutting into the first `floor`
// characters of `base` (a drive's root stays its root).
std::string join_components(std::string base, std::string_view rest, std::size_t floor = 0) {
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && is_dos_separator(rest[i])) ++i;
        std::size_t end = i;
        while (end < rest.size() && !is_dos_separator(rest[end])) ++end;
        const std::string_view component = rest.substr(i, end - i);
        if (component == "..") {
            const std::size_t slash = base.rfind('/');
            if (slash != std::string::npos && slash >= floor) base.resize(slash);
        } else if (!component.empty() && component != ".") {
            base += '/';
            base.append(component);
        }
        i = end;
    }
    if (base.empty()) return "/";
    if (!rest.empty() && is_dos_separator(rest.back())) base += '/';
    return base;
}

// A directory as a join base: no trailing '/', the root as "".
std::string as_base(std::string_view dir) {
    while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    return std::string(dir);
}

}  // namespace

std::string join_dos_path(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && !is_dos_separator(path.back())) path += '\\';
    path += name;
    return path;
}

std::string_view last_path_component(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

Result<DriveMap> DriveMap::parse(std::string_view text) {
    DriveMap map;
    while (!text.empty()) {
        const std::size_t semicolon = text.find(';');
        const std::string_view entry = trim_blanks(text.substr(0, semicolon));
        text = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
        if (entry.empty()) continue;
        const std::size_t equals = entry.find('=');
        const std::string_view letter = equals == std::string_view::npos
                                            ? entry
                                            : trim_blanks(entry.substr(0, equals));
        const std::string_view dir =
            equals == std::string_view::npos ? std::string_view{} : trim_blanks(entry.substr(equals + 1));
        if (equals == std::string_view::npos || letter.size() != 1 || !is_drive_letter(letter[0]) ||
            dir.empty()) {
            return Status::error("MARL_DRIVES: malformed entry '" + std::string(entry) +
                                     "'; expected a letter, '=' and a directory, e.g. 'C=/srv/bbs'",
                                 EINVAL);
        }
        map.set(letter[0], std::string(dir));
    }
    return map;
}

void DriveMap::set(char drive, std::string host_root) {
    if (!is_drive_letter(drive)) return;
    while (host_root.size() > 1 && host_root.back() == '/') host_root.pop_back();
    roots_[drive_index(drive)] = std::move(host_root);
}

std::optional<std::string> DriveMap::root(char drive) const {
    if (!is_drive_letter(drive)) return std::nullopt;
    return roots_[drive_index(drive)];
}

Result<std::string> to_host_path(std::string_view dos_path, const DriveMap& drives,
                                 std::string_view cwd) {
    if (dos_path.size() >= 2 && dos_path[1] == ':' && is_drive_letter(dos_path[0])) {
        const std::optional<std::string> root = drives.root(dos_path[0]);
        if (!root) {
            const char upper = dos_path[0] >= 'a' ? static_cast<char>(dos_path[0] - 'a' + 'A')
                                                  : dos_path[0];
            const char lower = static_cast<char>(upper - 'A' + 'a');
            return Status::error(std::string("drive ") + upper +
                                     ": is not mapped; set MARL_DRIVES, e.g. MARL_DRIVES='" + upper +
                                     "=/srv/" + lower + "'",
                                 ENODEV);
        }
        // "X:A" is taken from the root too: there is no per-drive current directory here.
        std::string base = root->front() == '/' ? as_base(*root)
                                                : join_components(as_base(cwd), *root);
        base = as_base(base);
        const std::size_t floor = base.size();
        return join_components(std::move(base), dos_path.substr(2), floor);
    }
    if (!dos_path.empty() && is_dos_separator(dos_path.front())) {
        return join_components("", dos_path);
    }
    return join_components(as_base(cwd), dos_path);
}

}  // namespace marl
