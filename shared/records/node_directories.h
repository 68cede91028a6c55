// The directories the node's configuration names, as the paths that its state files (the
// pending list, the work journals) may name: whatever else they name is refused, never acted on.
#pragma once

#include <string_view>
#include <vector>

#include "shared/dos/dos_fs.h"
#include "shared/dos/path_roots.h"
#include "shared/records/config_records.h"
#include "shared/records/node_settings.h"

namespace marl {

// The hatch's spool: the copies of the files it announces, in the configuration directory. One
// letter: a message's subject holds the attached file's path and the TIC's in 71 characters, so
// the spooled file's path is kept as short as the configuration directory allows.
inline constexpr std::string_view kSpoolDir = "S";

// The areas' directories, the inbound, the netmail directory, HOLD, the hatch spool and (in the
// BSO modes) the outbound root.
PathRoots node_directories(DosFs& fs, const TICDIR& dir, const std::vector<TICAREA>& areas,
                           const NodeSettings& settings);

}  // namespace marl
