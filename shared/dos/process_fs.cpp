/*
 * Builds the DosFs a program runs on by gathering its parts in order: the drive map is parsed
 * first, then the current directory is found, and only then is a given configuration directory
 * checked. The first step that fails ends the call with its Status, so a malformed map hides later
 * errors.
 */
#include "shared/dos/process_fs.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

#include "shared/dos/drive_map.h"

namespace marl {

namespace {

Result<std::string> configuration_directory(const std::string& cwd, std::string_view config_dir) {
    std::filesystem::path dir(config_dir);
    if (dir.is_relative()) dir = std::filesystem::path(cwd) / dir;
    // Normalizing works on the text alone and resolves no symlink. With a current directory of /a,
    // "." becomes "/a/." and then "/a/", so the loop strips the final slash but leaves "/" whole.
    std::string text = dir.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    struct stat st {};
    // stat follows links, so a symlink to a directory is accepted.
    if (::stat(text.c_str(), &st) != 0) {
        return Status::from_errno("Unable to use the configuration directory " + text, errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return Status::error("Unable to use the configuration directory " + text +
                                 ": not a directory",
                             ENOTDIR);
    }
    return text;
}

}  // namespace

Result<std::unique_ptr<DosFs>> make_process_fs(const Environment& env, Clock& clock,
                                               std::string_view config_dir) {
    Result<DriveMap> drives = DriveMap::parse(env.get("MARL_DRIVES").value_or(""));
    if (!drives) return drives.status();
    Result<std::string> cwd = process_current_directory(env);
    if (!cwd) {
        return Status::error("Unable to find the current directory: " + cwd.status().message(),
                             cwd.status().error_code());
    }
    if (!config_dir.empty()) {
        Result<std::string> dir = configuration_directory(*cwd, config_dir);
        if (!dir) return dir.status();
        return std::make_unique<DosFs>(std::move(*dir), std::move(*drives), clock);
    }
    return std::make_unique<DosFs>(std::move(*cwd), std::move(*drives), clock);
}

}  // namespace marl
