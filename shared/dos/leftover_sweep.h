// Temporary files a killed program left behind. The programs write files whole under a hidden
// temporary name and rename them into place (".NAME.tmpXXXXXX", see atomic_write_posix.cpp), and
// the processor's cross-file-system copy fills ".NAME.part-PID" beside its destination; a process
// killed in between leaves that name behind, hidden from every directory search.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/status.h"

namespace marl {

// Whether `name` has the form of one of those temporary files: a dot, NAME, then ".tmp" and six
// digits or lower-case letters, or ".part-" and digits; NAME not empty, not starting with a dot
// and without control characters, as the name of a file of ours is (a file a TIC names never
// starts with a dot, so no accepted file has this form).
bool is_leftover_temporary(std::string_view name);

// Removes from the host directory `dir` every such file last modified before `before` (seconds
// since 1970); a file of a program still at work is younger than that. Returns the paths
// removed; a missing directory holds none. The first error (a file that cannot be removed, a
// directory that cannot be read) is returned after the rest was tried.
Result<std::vector<std::string>> sweep_leftovers(const std::string& dir, std::time_t before,
                                                 Status& first_error);

}  // namespace marl
