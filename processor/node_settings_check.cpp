// The node's settings file and what it asks of the configuration: a node without the BBS has no
// host file base, so no area may be tied to a host file area.
#include "processor/tic_processor.h"

namespace marl {

std::string TicProcessor::settings_file() const { return node_settings_path(env.fs.cwd()); }

bool TicProcessor::read_settings() {
    Result<NodeSettings> read = read_node_settings(env.fs.cwd());
    if (!read) {
        fatal("Unable to read the node settings:\n" + read.status().message() + "\n");
        return false;
    }
    settings = *read;
    return true;
}

bool TicProcessor::areas_fit_settings() {
    if (!settings.without_bbs()) return true;
    std::string tied;
    for (std::size_t i = 0; i < maxareas; ++i) {
        const TICAREA& area = areas[i];
        if (area.num == 0) continue;
        tied += "  area " + std::string(area.name.str()) + " is tied to host file area " +
                std::to_string(area.num) + "\n";
    }
    if (tied.empty()) return true;
    fatal("This node runs without the BBS (bbs = \"none\" in " + settings_file() +
          "), but areas are tied to the BBS's file areas:\n" + tied +
          "  Untie them in marlset (the area's host area: NONE), or set the BBS up.\n");
    return false;
}

}  // namespace marl
