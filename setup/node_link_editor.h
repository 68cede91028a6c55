// The node-link screen: the 128 node slots of NODES.TIC, 64 to a page, marking those linked to
// the current area; linking a node asks how files travel to and from it.
#pragma once

#include <string_view>

#include "setup/marlset.h"
#include "shared/console/console.h"

namespace marl {

inline constexpr std::string_view kAskReceive = "Receive from node (Y/N): ";
inline constexpr std::string_view kAskSend = "Send to node (Y/N): ";
inline constexpr std::string_view kAskDirect = "Send Direct (Y/N): ";
inline constexpr std::string_view kAskCrash = "Send Crash (Y/N): ";
inline constexpr std::string_view kAskHold = "Send Hold (Y/N): ";

// Runs the screen from page 0 until Esc or a right press; changes only TicArea's bitmaps.
void get_nodes(Marlset& m, Console& con);

// Draws page 0 (nodes 1-64) or 1 (65-128), reading TempNode again from NODES.TIC.
void disp_nodes(Marlset& m, Console& con, int page);

// Links or unlinks node index `tnode` (0-127); a link asks for its flags.
void togglenode(Marlset& m, Console& con, int tnode);

}  // namespace marl
