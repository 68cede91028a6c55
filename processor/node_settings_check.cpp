// The node's settings file and what it asks of the configuration: a node without the BBS has no
// host file base, so no area may be tied to a host file area; the BSO modes need the outbound
// root that binkd reads.
#include "processor/tic_processor.h"
#include "shared/records/bso_outbound.h"
#include "shared/records/config_files.h"

namespace marl {

std::string TicProcessor::settings_file() const { return node_settings_path(env.fs.cwd()); }

bool TicProcessor::read_settings() {
    Result<NodeSettings> read = read_node_settings(env.fs.cwd());
    if (!read) {
        fatal("Unable to read the node settings:\n" + read.status().message() + "\n");
        return false;
    }
    settings = *read;
    if (Status root = check_bso_root(env.fs, settings, settings_file()); !root) {
        fatal(root.message() + "\n");
        return false;
    }
    return true;
}

bool TicProcessor::areas_fit_settings() {
    if (!settings.without_bbs()) return true;
    const std::string tied = areas_tied_without_bbs(areas, maxareas, settings_file());
    if (tied.empty()) return true;
    fatal(tied);
    return false;
}

}  // namespace marl
