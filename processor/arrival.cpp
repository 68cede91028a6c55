#include "processor/arrival.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace marl {

std::optional<std::int64_t> arrival_ns(DosFs& fs, std::string_view path) {
    Result<std::string> host = fs.host_path(path);
    struct stat st {};
    if (!host || ::lstat(host->c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

long seconds_since(std::int64_t arrival, std::time_t now) {
    return std::max(0L, static_cast<long>(now - arrival / 1000000000));
}

std::string age_text(long seconds) {
    if (seconds < 120) return std::to_string(seconds) + " seconds";
    if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " minutes";
    return std::to_string(seconds / 3600) + " hours";
}

}  // namespace marl
