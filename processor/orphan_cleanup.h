// Deleting outbound TICs that no netmail message names any more (`del_old_tics`); in the BSO
// modes also TICs that no flow file and no pending entry names (see TicReferences).
//
// Every *.MSG of the netmail directory is read once (its first 245 bytes: the stored-message
// header and the start of the text), except the messages this run wrote itself, whose TICs it
// knows (`written`). In the 72-byte subject at offset 72, up to its NUL, the first ".TIC" (upper
// case, exactly) marks a name: the 12 characters that start 8 before it. Every *.TIC in HOLD that
// neither a message nor the run names, compared without regard to case, is deleted with
// "  Deleting orphan tic <name>\r\n" on the console. Both directories are listed once, by the
// entries' types (no stat per entry); a message another program wrote during the run is read
// like any other, so the TIC it attaches stays.
//
// Then the hatch's spooled files (hatch/hatch_spool.h) that no TIC left in HOLD names by its File
// line go too, each with a log line.
//
// No TIC that a message still names may go: when the netmail directory cannot be listed, or a
// message cannot be read or is shorter than its header, nothing is deleted in this run and the
// log says why. A message that vanishes between the listing and its reading (the mailer sent it)
// names nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>

#include <optional>

#include "shared/dos/dos_fs.h"
#include "shared/records/bso_pending.h"
#include "shared/records/node_settings.h"
#include "shared/records/outbound_directories.h"
#include "shared/records/tic_name_set.h"

namespace marl {

inline constexpr std::size_t kMessageReadSize = 245;
inline constexpr std::size_t kMessageHeaderSize = 190;
inline constexpr std::size_t kSubjectOffset = 72;
inline constexpr std::size_t kSubjectWidth = 72;

// The outbound TIC name a message subject carries (the 12 characters ending with the first
// ".TIC"), upper-cased; empty when the subject names none.
std::string tic_named_by_subject(std::string_view subject);

// The TIC names that the messages of `mail_dir` carry, or nothing (said on `log`) when the
// directory or one of its messages cannot be read. `written`: as for del_old_tics, whose
// messages are not read.
std::optional<TicNameSet> read_protected_names(DosFs& fs, std::string_view mail_dir,
                                               std::ostream& log,
                                               const OutboundDirectories* written = nullptr);

struct OrphanCleanupResult {
    std::size_t deleted = 0;
    bool withheld = false;  // nothing was deleted because a message could not be read
};

// What keeps a TIC in use, by outbound mode: netmail subjects (modes msg and both); flow-file
// lines not marked sent anywhere under the outbound, and pending-list entries (bso and both).
// In mode both either kind keeps it. In mode bso a message that still names a TIC (one written
// before the switch from msg) keeps it too, as long as the netmail directory exists. When the
// flow files or the pending list cannot be read, nothing is deleted.
struct TicReferences {
    enum class Messages { Required, WhenPresent };
    Messages messages = Messages::Required;
    std::optional<BsoPlace> outbound;  // set in the BSO modes
    std::string pending_list;          // the pending list's path (BSO modes)
};
TicReferences tic_references(const NodeSettings& settings, std::string_view config_dir);

// `mail_dir`: the netmail directory (TicDir.mail); `hold_dir`: the HOLD directory; `written`:
// the run's outbound directories (their open descriptors are used when open), or null. The
// caller prints the phase heading. A TIC modified after `spare_after_ns` (nanoseconds since 1970:
// the moment the run took its lock; 0 spares nothing) is spared: the hatch program may have
// written it during the run and be writing its message right now. A later run deletes it if it
// is an orphan.
OrphanCleanupResult del_old_tics(DosFs& fs, std::string_view mail_dir, std::string_view hold_dir,
                                 std::ostream& console, std::ostream& log,
                                 const OutboundDirectories* written = nullptr,
                                 std::int64_t spare_after_ns = 0,
                                 const TicReferences& references = {});

}  // namespace marl
