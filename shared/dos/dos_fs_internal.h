// Pieces shared by the DosFs implementation files; not for use outside the platform layer.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared/dos/dir_listing_cache.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/status.h"

namespace marl {

struct DosFs::Cache {
    DirListingCache listings;
    unsigned long temp_counter = 0;  // varies the temporary names of the atomic writers
};

namespace fs_detail {

// A host path with existing components resolved without regard to case, no trailing '/'.
struct Resolved {
    std::string path;
    bool exists = false;
    // When `path` was found to be a directory: its modification time at that stat.
    std::optional<timespec> dir_mtime;
};

// Resolves an absolute host path component by component (see dos_fs.h).
Resolved resolve_host(DirListingCache& listings, std::string_view host_path);

// Maps a DOS path text and resolves it.
Result<Resolved> resolve_dos(const DosFs& fs, DirListingCache& listings, std::string_view path);

// "/a/b/c" gives {"/a/b", "c"}; "/c" gives {"/", "c"}.
std::pair<std::string, std::string> split_parent(const std::string& path);

// The type of a file from its st_mode.
FileType file_type_of(mode_t mode);

// rename(2) that fails with EEXIST instead of replacing an existing target.
Status rename_without_replacing(const std::string& from, const std::string& to);
// Its fallback for kernels and file systems without RENAME_NOREPLACE: link, then unlink.
Status rename_by_link(const std::string& from, const std::string& to);

}  // namespace fs_detail
}  // namespace marl
