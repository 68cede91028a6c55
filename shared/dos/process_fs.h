// The file system a program's main() runs on: drive letters from MARL_DRIVES and the process's
// current directory (see process_current_directory), over the given clock.
#pragma once

#include <memory>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/environment.h"
#include "shared/dos/status.h"

namespace marl {

// Errors carry the text main() shows before it ends with status 1: the drive map's own message
// for a malformed MARL_DRIVES, "Unable to find the current directory: ..." when that fails.
// `clock` must outlive the DosFs.
Result<std::unique_ptr<DosFs>> make_process_fs(const Environment& env, Clock& clock);

}  // namespace marl
