// The file system marlpost works on: the configuration directory that -c names, or the working
// directory.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/environment.h"
#include "shared/dos/status.h"

namespace marl {

// A DosFs whose working directory is `config_dir` (a relative one taken from the process's
// current directory, symbolic links kept so that short paths stay short in netmail subjects),
// or the process's current directory without it. Errors: a malformed MARL_DRIVES, a directory
// that does not exist or is no directory (the message names it and the cause).
Result<std::unique_ptr<DosFs>> configuration_fs(const Environment& env, Clock& clock,
                                                const std::optional<std::string>& config_dir);

}  // namespace marl
