// Drive letters of DOS path texts mapped to host directories, from MARL_DRIVES
// ("C=/srv/bbs;D=/mnt/d"; letters without regard to case).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "shared/dos/status.h"

namespace marl {

// DOS takes both '\' and '/' as separators of a path text.
inline bool is_dos_separator(char c) { return c == '\\' || c == '/'; }

// `name` in the directory `dir`: a backslash between them unless `dir` is empty or already ends
// in a separator.
std::string join_dos_path(std::string_view dir, std::string_view name);
// The last component of a path text, DOS ('\\') or host ('/'): the whole text when it has no
// separator.
std::string_view last_path_component(std::string_view path);

class DriveMap {
public:
    DriveMap() = default;
    // Parses "C=/srv/bbs;D=/mnt/d". Empty entries are skipped; a malformed entry
    // (no '=', not one letter, empty directory) is an error naming it.
    static Result<DriveMap> parse(std::string_view text);

    void set(char drive, std::string host_root);
    // Host directory of the drive (no trailing '/'), or nothing when unmapped.
    std::optional<std::string> root(char drive) const;

private:
    std::array<std::optional<std::string>, 26> roots_;
};

// Converts a DOS path text to a host path, without touching the file system:
// both '\' and '/' are separators; "X:" maps through the drive map (an unmapped drive is an error
// that names the drive and MARL_DRIVES); "X:\A" and "X:A" are both taken from the drive's root;
// a path without a drive is absolute when it starts with a separator, else relative to `cwd`.
// Repeated separators collapse; a trailing separator is kept as a trailing '/'.
Result<std::string> to_host_path(std::string_view dos_path, const DriveMap& drives,
                                 std::string_view cwd);

}  // namespace marl
