// The node's settings that the DOS files have no room for: marlock.toml in the configuration
// directory (next to AREAS.TIC). Without the file every setting has its default and every program
// behaves as it does without it.
//
//   [outbound] mode = "msg" | "bso" | "both"   what a dispatch writes for each node (default msg)
//              bso  = "<outbound root>"         binkd's `domain` directory (needed by bso, both)
//              zone = <zone of the root>        other zones go to <root>.<zone, 3 hex digits>
//              bsy_stale_minutes = <minutes>    a .bsy older than this is taken over (default 60)
//   [run]      workers = <1..64>                outbound writer threads (default: cores, max 8)
//   [host]     bbs = "ivora" | "none"           "none": a node without the BBS's files
//   [inbound]  bde_grace_hours = <hours>        a TIC whose file is missing waits this long
//              owners = ["ftn", 1001, ...]      users whose files the inbound takes (besides
//                                               marlock's own user and root; default: the
//                                               inbound directory's owner)
//              unreadable_tic_hours = <hours>   a TIC that cannot be read is refused once it
//                                               has been in the inbound this long (default 24)
//   [listing]  ldesc_prefix = "<text>"          put before each continuation line of a FILES.BBS
//                                               entry (a later Desc line, an LDesc line); default
//                                               13 blanks, the description's column
//   [areas.<TAG>] replaces = true               a TIC's Replaces removes the files it names from
//                                               the area (default false: Replaces is passed on)
//
// Every problem is reported as "SOURCE:LINE: [table] key: what is wrong", one line each; an
// unknown table or key is a problem (a misspelt key would otherwise be ignored).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/status.h"

namespace marl {

inline constexpr std::string_view kNodeSettingsFileName = "marlock.toml";

// Where a FILES.BBS line's description starts: after the 12 columns of the name and a blank.
inline constexpr std::size_t kDescriptionColumn = 13;

enum class OutboundMode { Msg, Bso, Both };
enum class HostBbs { Ivora, None };

struct NodeSettings {
    OutboundMode outbound_mode = OutboundMode::Msg;
    std::string bso_root;             // as written; relative to the configuration directory
    std::uint16_t bso_zone = 0;       // 0: not given
    std::uint32_t bsy_stale_minutes = 60;
    std::uint32_t workers = 0;        // 0: not given, see effective_workers()
    HostBbs bbs = HostBbs::Ivora;
    std::uint32_t bde_grace_hours = 0;
    // User names or uids (as decimal texts), as written; empty: not given.
    std::vector<std::string> inbound_owners;
    std::uint32_t unreadable_tic_hours = 24;
    std::string ldesc_prefix = std::string(kDescriptionColumn, ' ');
    // The tags of the areas whose TICs' Replaces lines are applied, as written.
    std::vector<std::string> replaces_areas;

    bool writes_msg() const { return outbound_mode != OutboundMode::Bso; }
    bool writes_bso() const { return outbound_mode != OutboundMode::Msg; }
    bool without_bbs() const { return bbs == HostBbs::None; }
    // Whether `tag` (without regard to case) is one of replaces_areas.
    bool applies_replaces(std::string_view tag) const;
    // The outbound writer pool's size: `workers` when given, else the cores, at most 8.
    std::uint32_t effective_workers() const;
    // True when every setting has its default (such settings need no file).
    bool is_default() const;
    bool operator==(const NodeSettings&) const = default;
};

// Parses the text of a marlock.toml; `source` names it in messages.
Result<NodeSettings> parse_node_settings(std::string_view text, std::string_view source);
// `<config_dir>/marlock.toml` (host path), as messages name it.
std::string node_settings_path(const std::string& config_dir);
// Reads `<config_dir>/marlock.toml` (host path); the defaults when the file does not exist. A
// file that exists but cannot be read is an error naming the path and the cause.
Result<NodeSettings> read_node_settings(const std::string& config_dir);

// The settings as TOML tables in the order above, writing only what differs from the default
// (`include_host`: also the [host] table, which marlcfg writes itself in its document). Empty for
// default settings. parse_node_settings reads it back to the same settings.
std::string format_node_settings(const NodeSettings& settings, bool include_host = true);

std::string_view outbound_mode_name(OutboundMode mode);

}  // namespace marl
