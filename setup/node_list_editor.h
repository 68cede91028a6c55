// The node list editor: the 128 slots of NODES.TIC, 64 to a page, each opening the node form.
#pragma once

#include <optional>

#include "setup/marlset.h"
#include "shared/console/console.h"
#include "shared/console/mk_input.h"

namespace marl {

// Loads TempNode from NODES.TIC, runs the list until Esc or a right press, then writes all 128
// slots back and reloads TicNode from the file.
void edit_nodes(Marlset& m, Console& con);

// Draws page 0 (slots 1-64) or 1 (65-128).
void disp_enode(Marlset& m, Console& con, int page);

// The slot number (1-128) a left press on the list picks on `page`, if any.
std::optional<int> node_list_pick(const MK_INPUT& input, int page);

}  // namespace marl
