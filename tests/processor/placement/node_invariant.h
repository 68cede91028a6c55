// What must hold of a node once every TIC it received has been handled, however often marlock
// was killed or refused a write on the way: every file stored once, listed once in the file base
// (or FILES.BBS), recorded once in its duplicate database, and forwarded once to each node that
// takes it (slots 1 to 3 of PlacementNode), each in a TIC written for that node; nothing refused,
// nothing left claimed, no journal kept as damaged.
#pragma once

#include <string>
#include <vector>

#include "tests/processor/placement/placement_node.h"

namespace marl::placement_e2e {

struct Arrival {
    std::string area;  // "NASA" (host file base) or "LOCAL" (FILES.BBS)
    std::string name;
    std::string data;
    std::string desc;
    std::string tic_name;
};

// The four arrivals of the fault tests: two files for each area.
std::vector<Arrival> four_arrivals();

// Writes every arrival's file and TIC into the inbound directory.
void receive_all(const PlacementNode& node, const std::vector<Arrival>& arrivals);

// The nodes a hatched file goes to: every node of the area with the send flag.
inline const std::vector<std::string> kHatchNodes = {"2:250/100", "2:250/101", "2:250/102",
                                                     "2:250/103", "2:250/105"};

// How the node forwards: stored messages in C:\M\, or flow files in the outbound C:\O\ (a
// marlock.toml in mode bso with root ../O, zone 2).
enum class Forwards { Messages, FlowFiles };

// Every way the node differs from that, one line each; empty when it holds. `hatched`: files
// announced by the hatch code meanwhile, each to be sent once to every node of kHatchNodes.
std::vector<std::string> broken_invariants(const PlacementNode& node,
                                           const std::vector<Arrival>& arrivals,
                                           const std::vector<std::string>& hatched = {},
                                           Forwards forwards = Forwards::Messages);

// The lines above joined, for a test's failure message.
std::string describe(const std::vector<std::string>& problems);

}  // namespace marl::placement_e2e
