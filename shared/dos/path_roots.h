// The directories a node's state files may name files in. The pending list and the work journals
// are read back by later runs, which then send, move or delete what they name: a path in them
// is acted on only when it lies under one of the directories the configuration names (the areas'
// directories, the inbound, HOLD, the netmail directory, the outbound root, the hatch spool).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/dos_fs.h"

namespace marl {

class PathRoots {
public:
    // Adds the directory of the path text `dir` (an empty text adds nothing).
    void add(DosFs& fs, std::string_view dir);
    // True when the path text `path`, resolved as the programs resolve it and with "." and ".."
    // taken out, lies under one of the directories (never one of them itself).
    bool holds(DosFs& fs, std::string_view path) const;

private:
    std::vector<std::string> roots_;  // host paths, normalised, each ending in '/'
};

}  // namespace marl
