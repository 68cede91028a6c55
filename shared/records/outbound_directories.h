// The two directories the outbound dispatch writes into, held open: per run in the processor
// (every dispatch of the run shares them), per dispatch in the hatch program. It also keeps what
// the dispatches wrote through them, which lets the run's orphan check pass over its own work
// without keeping a listing of either directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "shared/dos/directory.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/status.h"
#include "shared/records/bso_flow.h"
#include "shared/records/tic_name_set.h"

namespace marl {

// The number a message file name stands for when the name is exactly what the writer would
// create for it, "<n>.MSG" without leading zeros, in any case ("58.msg" stands for 58; "058.MSG"
// and "58A.MSG" for none). The writer's exclusive create sees only the exact spelling, so a
// number whose file exists spelt another way must be passed over by number.
std::optional<std::uint32_t> written_message_number(std::string_view name);

struct OutboundDirectories {
    Directory hold;     // HOLD of the working directory, found whatever its case
    Status hold_error;  // why there is no HOLD: the dispatch reports it and sends nothing
    std::string hold_failure;  // what could not be done with HOLD, for that report
    Directory mail;     // the netmail directory (TicDir.mail)
    Status mail_error;  // why there is none: each node's message fails with it
    // Numbers at or above the first one the dispatches use whose message file exists spelt
    // otherwise than "<n>.MSG" (see written_message_number).
    std::unordered_set<std::uint32_t> taken_numbers;

    // What the dispatches wrote: their TIC names, and the range of message numbers they used
    // with the numbers in it that they passed over (written by someone else).
    TicNameSet tics_written;
    // Names never drawn again: every name a dispatch drew, and the names on record in the work
    // journals the caller resumed (filled by the caller). A name on record may be free in HOLD
    // (its TIC was removed) while a later attempt still looks it up for its node.
    TicNameSet tics_on_record;
    std::uint32_t first_number = 0, next_number = 0;
    std::unordered_set<std::uint32_t> passed_over;
    // The busy flags the dispatches met (BSO modes): a node waited for in vain once goes to the
    // pending list at once for the rest of the run.
    BusyMemory busy;

    // True when `name` in the netmail directory is a message the dispatches wrote themselves.
    bool wrote_message(std::string_view name) const;
};

// The next message number of a netmail directory (one above the highest *.MSG number, as both
// programs number on at start-up) and its taken_numbers, from one listing by entry type.
struct MessageNumbers {
    std::uint32_t next = 1;
    std::unordered_set<std::uint32_t> taken;
};
Result<MessageNumbers> scan_message_numbers(const Directory& mail);

// Opens what is not open yet: HOLD (created when missing) and the netmail directory `mail_dir`.
// `list_from`, when given, fills taken_numbers from a listing of the netmail directory for the
// numbers from that one on (a caller that did not scan it itself). A directory that cannot be
// opened leaves its error; the next call tries again.
void open_outbound_directories(DosFs& fs, OutboundDirectories& dirs, std::string_view mail_dir,
                               std::optional<std::uint32_t> list_from);

}  // namespace marl
