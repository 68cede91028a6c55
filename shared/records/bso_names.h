// Names in a BinkleyTerm-style outbound (the directory tree binkd reads): the zone's directory,
// a node's or point's flow file for a flavour, and its busy flag. Layout: doc/formats/bso.md.
//
//   <root>                      the outbound root, for the zone binkd's `domain` line gives it
//   <root>.<zone, 3 hex>        every other zone ("outb.01a" for zone 26)
//   NNNNFFFF.?lo                a node's flow file, net and node as 4 lower-case hex digits each
//   NNNNFFFF.pnt/0000PPPP.?lo   a point's flow file, in its boss node's .pnt directory
//   NNNNFFFF.bsy                the busy flag beside the flow file (0000PPPP.bsy for a point)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/config_records.h"

namespace marl {

// The flavour letter of a link: crash 'c', hold 'h', direct 'd', none of them 'f' (normal).
// Crash wins over hold and hold over direct, as in the netmail attributes.
char flow_flavour(const AREANODE& entry);

// The directory of `zone`: `root` itself for `root_zone` (and for zone 0, an address without a
// zone), else `root` + "." + the zone as at least 3 lower-case hex digits.
std::string zone_directory(std::string_view root, std::uint16_t root_zone, std::uint16_t zone);

// Where one node's files lie: the directory (a path text for DosFs, no trailing separator) and
// the lower-case names of the flow file and the busy flag in it.
struct FlowFile {
    std::string dir;
    std::string flow_name;  // "00fa0065.hlo", or "00000003.hlo" in "<zone dir>/00fa0065.pnt"
    std::string busy_name;  // "00fa0065.bsy" / "00000003.bsy"
    // The directories below the outbound's parent that the dispatch makes itself (another zone's
    // beside the root, a point's): each must be a directory of its own, not a link.
    std::vector<std::string> own_dirs;
    std::string flow_path() const { return dir + "/" + flow_name; }
    std::string busy_path() const { return dir + "/" + busy_name; }
    bool operator==(const FlowFile&) const = default;
};

FlowFile flow_file(std::string_view root, std::uint16_t root_zone, const NetRecord& to,
                   char flavour);

// True for a flow file's name of any flavour, without regard to case ("00FA0065.FLO").
bool is_flow_file_name(std::string_view name);

// True for a directory of the outbound: `root_name` itself or `root_name` + "." + hex digits,
// without regard to case (`root_name` is the root's last component).
bool is_zone_directory_name(std::string_view name, std::string_view root_name);

// True for a point directory's name, "NNNNFFFF.pnt" without regard to case.
bool is_point_directory_name(std::string_view name);

}  // namespace marl
