/*
 * Walks an area's link bitmap from slot 0 upwards and joins each linked slot of the node table
 * with the area's flag bits for that slot into one flat entry.
 */
#include "shared/records/link_expansion.h"

namespace marl {

namespace {

std::uint8_t flag(const NodeMap& map, int k) { return map.test(k) ? 1 : 0; }

}  // namespace

std::vector<AREANODE> get_nodes(const TICAREA& area, const NodeTable& nodes) {
    std::vector<AREANODE> list;
    for (int k = 0; k < NodeMap::kNodes; ++k) {
        // A zero byte of the link map holds no linked node: pass its eight slots over whole.
        if (k % 8 == 0 && area.nodes.bytes[k / 8] == 0) {
            // The loop's own increment adds the eighth step: at k = 8 this gives 15, and the next
            // round starts at 16.
            k += 7;
            continue;
        }
        if (!area.nodes.test(k)) continue;
        const TICNODE& slot = nodes[static_cast<std::size_t>(k)];
        AREANODE entry;
        // The slot index, not the position in the list: compose_msg looks the node up by it.
        entry.num = static_cast<std::int16_t>(k);
        entry.nodenum = short_address(slot.to);
        entry.from = short_address(slot.from);
        entry.password = std::string(slot.password.str());
        entry.crash = flag(area.crash, k);
        entry.hold = flag(area.hold, k);
        entry.send = flag(area.send, k);
        entry.receive = flag(area.receive, k);
        entry.direct = flag(area.direct, k);
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace marl
