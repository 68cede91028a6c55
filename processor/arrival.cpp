/*
 * Reads the change time of directory entries without following links, as one nanosecond count that
 * serves both to sort names and to work out an age.
 */
#include "processor/arrival.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace marl {

namespace {

std::int64_t change_ns(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

}  // namespace

std::optional<std::int64_t> arrival_ns(DosFs& fs, std::string_view path) {
    Result<std::string> host = fs.host_path(path);
    struct stat st {};
    if (!host || ::lstat(host->c_str(), &st) != 0) return std::nullopt;
    return change_ns(st);
}

void order_by_arrival(const Directory& dir, std::vector<std::string>& names) {
    // The defaulted comparison goes by member order, so false before true puts unknown entries
    // last, and equal stamps fall back to the name.
    struct Arrival {
        bool unknown;
        std::int64_t ns;
        std::string name;
        auto operator<=>(const Arrival&) const = default;
    };
    std::vector<Arrival> order;
    order.reserve(names.size());
    for (std::string& name : names) {
        struct stat st {};
        const bool known = ::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        // The name is moved out here, leaving `names` unspecified until the loop after the sort
        // refills it.
        order.push_back({!known, known ? change_ns(st) : 0, std::move(name)});
    }
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) names[i] = std::move(order[i].name);
}

long seconds_since(std::int64_t arrival, std::time_t now) {
    return std::max(0L, static_cast<long>(now - arrival / 1000000000));
}

std::string age_text(long seconds) {
    // Division drops the remainder: 119 stays in seconds, 120 gives 2 minutes, 7199 gives 119
    // minutes, 7200 gives 2 hours.
    if (seconds < 120) return std::to_string(seconds) + " seconds";
    if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " minutes";
    return std::to_string(seconds / 3600) + " hours";
}

}  // namespace marl
