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
//
// Other local users may write the outbound (binkd's directories are often shared), so nothing
// in it is followed or waited on: a flow file that is a symbolic link, a pipe or a directory is
// refused (kOutboundNameRefused, naming the path and what it is) and never written through; the
// directories made here (another zone's, a point's) must be directories of their own. A busy flag that is no regular file (a
// directory, a link, a pipe) counts as held until it is `stale_minutes` old, then is taken over
// like a stale flag (an empty directory removed, a link or pipe unlinked); one that cannot be
// removed stays held, and the log names it as needing the sysop. Flow files are read in bounded
// pieces (for_each_line), a line longer than kMaxFlowLine skipped with a log line.
#pragma once

#include <cerrno>
#include <chrono>
#include <functional>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>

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

// The longest flow-file line that is read (a path of PATH_MAX and its prefixes fit); a longer one
// is skipped with a log line.
inline constexpr std::size_t kMaxFlowLine = 8192;

// The error code of a name in the outbound that is not what it should be (a link, a pipe or a
// directory where the flow file goes): positive, so that the node's forward is deferred until
// the sysop has removed it, never passed over.
inline constexpr int kOutboundNameRefused = EPERM;

// What a run has learnt about busy flags, by their host paths: the nodes it waited for in vain
// (later appends of the run do not wait for them again but go to the pending list at once) and
// the flags it named on the log as not regular files (named once per run).
struct BusyMemory {
    std::unordered_set<std::string> waited;
    std::unordered_set<std::string> named;
};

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
// The same for one line (without its LF).
bool flow_line_lists_tic(std::string_view line, std::string_view tic_path);

// The whole contents of an open file, read from its start (for the pending list, a small file of
// the configuration directory; the outbound's files are read with for_each_line).
Result<std::string> read_whole(File& file);

// Calls `line` with each line of the flow file `file` (its CR, if any, removed), in bounded
// pieces; a line longer than kMaxFlowLine is said on `log` and skipped.
Status for_each_flow_line(File& file, const std::function<void(std::string_view)>& line,
                          std::ostream& log);

// Whether the lines may be in the flow file already: a TIC written just now cannot be listed
// yet, so its flow file is not read (a node's flow file grows with every file until the mailer
// sends them); a TIC from an earlier attempt (a repeated step, a pending entry) may be.
enum class FlowRepeat { First, MaybeDone };

// Appends the lines to `flow` (with `MaybeDone`: unless its flow file already lists the TIC).
// `owner` goes into the busy flag (the program's name). Taking over a stale flag is said on
// `log`. With `memory`, a node the run has waited for in vain before is not waited for again,
// and one waited for in vain now is remembered.
Result<FlowAppend> append_flow_lines(DosFs& fs, const FlowFile& flow, const FlowLines& lines,
                                     FlowRepeat repeat, std::uint32_t stale_minutes,
                                     std::chrono::milliseconds wait, std::string_view owner,
                                     std::ostream& log, BusyMemory* memory = nullptr);

}  // namespace marl
