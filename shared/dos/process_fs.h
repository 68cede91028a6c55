// The file system a program's main() runs on: drive letters from MARL_DRIVES and the process's
// current directory (see process_current_directory), over the given clock.
#pragma once

#include <memory>
#include <string_view>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/environment.h"
#include "shared/dos/status.h"

namespace marl {

// Errors carry the text main() shows before it ends with status 1: the drive map's own message
// for a malformed MARL_DRIVES, "Unable to find the current directory: ..." when that fails.
// `clock` must outlive the DosFs.
//
// `config_dir` (a --config argument; empty: none) makes that directory the file system's working
// directory instead of the process's own, so that every relative path of the configuration (and
// the host files found without IVR) means what it means to a program started in that directory.
// A relative `config_dir` is taken from the process's current directory and kept as written
// otherwise (a symlinked short path stays short); it must name a directory, else the error says
// "Unable to use the configuration directory DIR: <cause>".
Result<std::unique_ptr<DosFs>> make_process_fs(const Environment& env, Clock& clock,
                                               std::string_view config_dir = {});

}  // namespace marl
