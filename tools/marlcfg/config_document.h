// The node configuration as a readable TOML document, and back.
//
// Document layout:
//   [dirs]       mail, inbound                     -> DIR.TIC
//   [[node]]     number (1..128), address, own_address, password
//                                                   -> slot number - 1 of NODES.TIC
//   [[area]]     tag, directory, host_area, host_area_name, file_path,
//                links = [ { node = N, receive, send, direct, crash, hold }, ... ]
//                                                   -> AREAS.TIC, in document order
//   [host]       file_base, fast_index, file_paths = [...], [host.areas] N = "name"
//                                                   -> the host BBS files (on request only)
//   [host]       bbs = "none", and no BBS data      -> marlock.toml: a node without the BBS,
//                                                      whose areas have no host_area
//   [outbound], [run], [inbound]                    -> marlock.toml (their keys are checked by
//                                                      the node settings reader)
//
// parse_config_document validates the whole document before it returns anything: every problem
// is reported as "SOURCE:LINE: WHERE: FIELD: what is wrong", one line each, in one Status.
// Imports follow the editor's conventions: tags and passwords upper case, directories ending in
// a separator (see with_trailing_separator), `ivr` "NONE" for an area without host area, and a
// file-path number derived from [host] file_paths the way the editor derives it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/status.h"
#include "shared/records/config_records.h"
#include "shared/records/node_settings.h"

namespace marl::cfg {

// The host BBS's side of a test node: what CONFIG.IVR, CONSTANT.IVR, FILES.IVR and FILEPATH.IVR
// say about the file base.
struct HostDocument {
    std::string file_base;                          // ConfigRecord.FilePath
    std::string fast_index;                         // ConfigRecord.FastIndexPath
    std::map<std::uint16_t, std::string> areas;     // host file area number -> name
    std::vector<std::string> file_paths;            // FILEPATH.IVR, record n is number n + 1

    // Number of FILES.IVR records (and MaxFile): the highest area number, 0 without areas.
    std::uint16_t max_file() const { return areas.empty() ? 0 : areas.rbegin()->first; }
    bool operator==(const HostDocument&) const = default;
};

struct ConfigDocument {
    TICDIR dir;
    NodeTable nodes{};
    std::vector<TICAREA> areas;
    std::optional<HostDocument> host;
    NodeSettings settings;  // marlock.toml: [host] bbs and the tables below
    // The document has [outbound], [run] or [inbound]: its settings replace the node's own.
    bool settings_tables = false;
};

// Parses and validates a document; `source_name` is the file name used in messages.
Result<ConfigDocument> parse_config_document(std::string_view text, std::string_view source_name);

// Formats the configuration as a document that parse_config_document reads back to the same
// records (for records as this tool and the editor write them). Non-empty node slots only;
// link flags are written only for linked nodes, since they mean nothing for the others.
std::string format_config_document(const ConfigDocument& config);

// The editor's file-path number for an area directory: the 1-based number of the first path
// whose first move.size() characters equal `move` without regard to case; 0 when none does.
std::uint16_t derive_file_path_number(std::string_view move,
                                      const std::vector<std::string>& file_paths);

// The host file-base group directory name of a host area: "AREA1" for 1..100, "AREA2" for
// 101..200, and so on.
std::string host_area_group_name(std::uint16_t host_area);

}  // namespace marl::cfg
