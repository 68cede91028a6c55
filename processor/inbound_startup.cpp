// What the start-up asks of the inbound directory: that it is neither HOLD nor an area's
// directory (the clean-up of HOLD would delete what arrives, and a TIC's file would already be
// "in place" before it was checked, so a refused one would be served all the same), and whose
// files it takes (inbound_owners.h).
#include <sys/stat.h>

#include <map>

#include "processor/tic_processor.h"

namespace marl {

namespace {

// The directory a path text names, as the file system knows it; nothing when it is not there.
std::optional<struct stat> directory_at(DosFs& fs, std::string_view path) {
    Result<std::string> host = fs.host_path(path.empty() ? std::string_view(".") : path);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return st;
}

}  // namespace

bool TicProcessor::inbound_stands_apart() {
    const std::string inbound(TicDir.file.str());
    const std::optional<struct stat> in = directory_at(env.fs, inbound);
    if (!in) return true;  // an inbound that is not there holds nothing
    auto is_inbound = [&](std::string_view dir) {
        const std::optional<struct stat> other = directory_at(env.fs, dir);
        return other && same_file(*other, *in);
    };
    const std::string shown = inbound.empty() ? std::string(".") : inbound;
    if (is_inbound("HOLD")) {
        Result<std::string> hold = env.fs.host_path("HOLD");
        fatal("The inbound directory " + shown + " is the HOLD directory " +
              (hold ? *hold : std::string("HOLD")) + ": no TIC processed\n");
        return false;
    }
    std::map<std::string, bool> seen;  // each directory text looked at once
    for (std::size_t i = 0; i < maxareas; ++i) {
        const std::string dir(areas[i].move.str());
        if (dir.empty()) continue;
        auto [at, added] = seen.emplace(dir, false);
        if (added) at->second = is_inbound(dir);
        if (!at->second) continue;
        fatal("The inbound directory " + shown + " is the directory " + dir + " of area " +
              std::string(areas[i].name.str()) + ": no TIC processed\n");
        return false;
    }
    return true;
}

bool TicProcessor::resolve_inbound_owners() {
    const std::string inbound(TicDir.file.str());
    Result<std::string> host = env.fs.host_path(inbound.empty() ? std::string_view(".") : inbound);
    Result<InboundOwners> owners = InboundOwners::resolve(
        settings.inbound_owners, host ? *host : std::string(), settings_file());
    if (!owners) {
        fatal("Unable to read the node settings:\n" + owners.status().message() + "\n");
        return false;
    }
    inbound_owners = *owners;
    return true;
}

}  // namespace marl
