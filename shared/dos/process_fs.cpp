#include "shared/dos/process_fs.h"

#include <string>
#include <utility>

#include "shared/dos/drive_map.h"

namespace marl {

Result<std::unique_ptr<DosFs>> make_process_fs(const Environment& env, Clock& clock) {
    Result<DriveMap> drives = DriveMap::parse(env.get("MARL_DRIVES").value_or(""));
    if (!drives) return drives.status();
    Result<std::string> cwd = process_current_directory(env);
    if (!cwd) {
        return Status::error("Unable to find the current directory: " + cwd.status().message(),
                             cwd.status().error_code());
    }
    return std::make_unique<DosFs>(std::move(*cwd), std::move(*drives), clock);
}

}  // namespace marl
