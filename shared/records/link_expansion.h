// The expansion of an area's node links into the list `AreaNodes` that the sender check and the
// outbound dispatch work from.
#pragma once

#include <vector>

#include "shared/records/config_records.h"

namespace marl {

// One entry per node linked to `area` (its bit set in `nodes`), in ascending slot order, with the
// slot's address texts (short form) and password and the node's five flags as 0 or 1. Flag bits
// of nodes that are not linked are ignored. Every linked slot is listed, up to all 128: the list
// is built fresh on each call, so nothing of an earlier area survives.
std::vector<AREANODE> get_nodes(const TICAREA& area, const NodeTable& nodes);

}  // namespace marl
