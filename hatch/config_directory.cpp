/*
 * Builds the DosFs marlpost works in. Without a directory it hands over to make_process_fs;
 * otherwise it parses the drive map, makes the path absolute and checks that it names a directory.
 * The drive map comes first, so a malformed MARL_DRIVES is reported before a bad directory.
 */
#include "hatch/config_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "shared/dos/process_fs.h"

namespace marl {

Result<std::unique_ptr<DosFs>> configuration_fs(const Environment& env, Clock& clock,
                                                const std::optional<std::string>& config_dir) {
    if (!config_dir) return make_process_fs(env, clock);
    Result<DriveMap> drives = DriveMap::parse(env.get("MARL_DRIVES").value_or(""));
    if (!drives) return drives.status();
    std::filesystem::path dir(*config_dir);
    if (dir.is_relative()) {
        Result<std::string> cwd = process_current_directory(env);
        if (!cwd) return cwd.status();
        dir = std::filesystem::path(*cwd) / dir;
    }
    std::string path = dir.lexically_normal().string();
    // lexically_normal keeps a trailing slash, so "/srv/fido/" becomes "/srv/fido" here, while the
    // root "/" stays whole.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return Status::from_errno("Unable to use the configuration directory " + path, errno);
    if (!S_ISDIR(st.st_mode))
        return Status::error("Unable to use the configuration directory " + path +
                             ": not a directory", ENOTDIR);
    return std::make_unique<DosFs>(std::move(path), std::move(*drives), clock);
}

}  // namespace marl
