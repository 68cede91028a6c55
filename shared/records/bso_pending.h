// The pending list: the flow lines of nodes that stayed busy through a dispatch, kept on disk
// until a later dispatch or run appends them. Format: doc/formats/bso.md.
//
// One entry per line, fields separated by a tab (paths on flow lines hold no control bytes):
//   zone <TAB> net <TAB> node <TAB> point <TAB> flavour <TAB> file path <TAB> TIC path <LF>
// The list is changed only while its file is locked (deny-write), so marlock and marlpost can
// add and drain it at the same time. A line that cannot be read as an entry is kept as it is
// and reported, never dropped.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/dos_fs.h"
#include "shared/dos/path_roots.h"
#include "shared/dos/status.h"
#include "shared/records/bso_flow.h"
#include "shared/records/config_records.h"

namespace marl {

inline constexpr std::string_view kPendingFileName = "marlock.pending";

struct PendingEntry {
    NetRecord to;
    char flavour = 'f';
    FlowLines lines;
    bool operator==(const PendingEntry&) const = default;
};

std::string format_pending_entry(const PendingEntry& entry);
// Nothing when the line is not an entry.
std::optional<PendingEntry> parse_pending_entry(std::string_view line);

// Appends one entry, creating the list when missing.
Status add_pending(DosFs& fs, std::string_view path, const PendingEntry& entry);

// The list's entries (none when there is no list), and its lines that are not entries.
struct PendingList {
    std::vector<PendingEntry> entries;
    std::vector<std::string> unreadable;
};
Result<PendingList> read_pending(DosFs& fs, std::string_view path);

// Where a drained entry goes: the outbound root, its zone and the age of a stale flag.
struct BsoPlace {
    std::string root;
    std::uint16_t zone = 0;
    std::uint32_t bsy_stale_minutes = 60;
};

struct DrainResult {
    std::size_t appended = 0;  // entries now in their flow files (or found there already)
    std::size_t waiting = 0;   // entries still pending (busy again, or failed)
    std::size_t dropped = 0;   // entries whose TIC is gone
};

// Tries every entry once (no wait for a busy node) and keeps only those not appended; an entry
// whose TIC no longer exists is dropped, and so is one that names a file or TIC outside `known`
// (the node's directories; null: no such check). Each appended or dropped entry and each
// failure is said on `log`. `memory`: the run's (see append_flow_lines), or none.
Result<DrainResult> drain_pending(DosFs& fs, std::string_view path, const BsoPlace& place,
                                  std::string_view owner, std::ostream& log,
                                  BusyMemory* memory = nullptr, const PathRoots* known = nullptr);

}  // namespace marl
