// Appending a node's two lines to its flow file under its busy flag.
//
// The busy flag (`.bsy` beside the flow file) is created exclusively (never over an existing
// one, in any case) before the flow file is touched and removed after the append, so neither
// binkd nor another of our programs works on the same node's files meanwhile. A flag that
// another process holds is waited for (`wait`, polled on the clock); one older than
// `stale_minutes` is left over from a process that died and is taken over, as binkd's
// kill-old-bsy does, and so at once is one that names a run of ours on this host that no longer
// runs (killed while it held the flag). Directories are created as needed, and an existing flow
// file is found without regard to case.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "shared/dos/dos_fs.h"
#include "shared/dos/process_identity.h"
#include "shared/dos/status.h"
#include "shared/records/bso_names.h"

namespace marl {

// What a node's flow file gets: the file to send (a host path, left alone by the mailer) and
// the TIC that announces it (a host path, deleted by the mailer once sent: "^" prefix).
struct FlowLines {
    std::string file;
    std::string tic;
    bool operator==(const FlowLines&) const = default;
};

// The busy flags this system writes hold "<pid> <host> <owner>", the owner's text starting thus.
inline constexpr std::string_view kBusyOwnerPrefix = "Marlock";

// The text of a busy flag that `writer` takes for `owner` (the program's name).
std::string busy_flag_text(const ProcessIdentity& writer, std::string_view owner);

// How long a dispatch waits for a busy node before its lines go to the pending list.
inline constexpr std::chrono::milliseconds kBusyWait{5000};
inline constexpr std::chrono::milliseconds kBusyPoll{250};

enum class FlowAppend {
    Appended,       // both lines written
    AlreadyListed,  // the flow file lists the TIC already (a repeated step), nothing written
    Busy,           // another process held the busy flag for the whole wait
};

// The two lines as written, each ending with LF: the file's path, then "^" and the TIC's path.
std::string flow_lines_text(const FlowLines& lines);

// Paths that cannot stand on a flow line are refused: not absolute, or holding a control byte
// (a line feed would start another line, that is another file to send).
Status check_flow_lines(const FlowLines& lines);

// True when `flow_text` has a line that sends `tic_path` with the delete prefix, sent ("~") or
// not yet.
bool flow_lists_tic(std::string_view flow_text, std::string_view tic_path);

// The whole contents of an open file, read from its start (flow files and the pending list are
// small text files).
Result<std::string> read_whole(File& file);

// Whether the lines may be in the flow file already: a TIC written just now cannot be listed
// yet, so its flow file is not read (a node's flow file grows with every file until the mailer
// sends them); a TIC from an earlier attempt (a repeated step, a pending entry) may be.
enum class FlowRepeat { First, MaybeDone };

// Appends the lines to `flow` (with `MaybeDone`: unless its flow file already lists the TIC).
// `owner` goes into the busy flag (the program's name). Taking over a stale flag is said on
// `log`.
Result<FlowAppend> append_flow_lines(DosFs& fs, const FlowFile& flow, const FlowLines& lines,
                                     FlowRepeat repeat, std::uint32_t stale_minutes,
                                     std::chrono::milliseconds wait, std::string_view owner,
                                     std::ostream& log);

}  // namespace marl
