// The node form: one slot of the node list with its address, the own address used towards it and
// its password, and the deletion of the slot (which also unlinks it from every area).
#pragma once

#include <string_view>

#include "setup/marlset.h"
#include "shared/console/console.h"
#include "shared/records/config_records.h"

namespace marl {

// The form's actions on slot `enode` of TempNode.
enum class NodeFormAction { EditTo = 0, EditFrom = 1, EditPassword = 2, Delete = 3 };

// Reads an address text into its four numbers. Each number is found on its own: the zone at the
// start, the net after the first ':', the node after the first '/', the point after the first
// '.'; a missing separator or a part without digits gives 0. Values keep their low 16 bits.
NetRecord parse_add(std::string_view parse_str);

// Runs the form for slot `enode` (0-127) until Esc or a right press; the changes stay in
// TempNode (deletion also rewrites the areas of AREAS.TIC at once).
void node_edit(Marlset& m, Console& con, int enode);

// Draws the form for slot `z`.
void disp_edit_node(Marlset& m, Console& con, int z);

void enodefunc(Marlset& m, Console& con, NodeFormAction func, int enode);

// Clears the slot's bit in the `nodes` map of every area record of AREAS.TIC, record by record.
// A record that cannot be read whole is left untouched.
void unlink_node_from_areas(Marlset& m, int slot);

}  // namespace marl
