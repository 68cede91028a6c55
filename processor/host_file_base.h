// Making an accepted file known to the host BBS (`write_data`): its description, header record
// and fast-index record appended to the host file base when the area is tied to a host file area,
// else an entry appended to FILES.BBS in the area's directory, or put in place of the entry a
// file of the same name had there. Formats:
// doc/formats/host-file-base.md.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/records/config_records.h"
#include "shared/records/tic_record.h"

namespace marl {

// Blanks up to the description's column of a FILES.BBS line.
inline constexpr std::string_view kDefaultContinuationPrefix = "             ";

// The entry of the received file in its area's FILES.BBS: the first Desc line as the
// description, every later Desc line and every LDesc line a continuation line after `prefix`.
std::string files_bbs_entry_of(const TicRecord& tic, std::string_view prefix);

// The description the host file base keeps: the Desc lines joined by one blank (it holds one
// text, no lines), at most 65,534 characters. LDesc lines are not kept there.
std::string host_description_of(const TicRecord& tic);

// Takes the entries of `names` (with their continuation lines) out of the FILES.BBS at `path`,
// writing the listing anew and renaming it into place, so that a crash leaves the old or the new
// listing whole; the file is held under a deny-write lock meanwhile. How many entries were taken
// out; a missing listing holds none.
Result<std::size_t> remove_listed_entries(DosFs& fs, std::string_view path,
                                          const std::vector<std::string_view>& names);

// Where one append of a file-base entry goes: the file and its length before the append.
struct BaseAppend {
    std::string path;
    std::uint64_t offset = 0;
};

struct WriteDataInput {
    const TICAREA& TicArea;      // the matched area (num, fpr, name, move)
    const TicRecord& tickout;    // the received TIC (file name and description)
    std::string_view move;       // the file's path at its destination
    std::string_view filepath;   // the host file base's root, ends with a separator
    std::string_view fastidx;    // the directory of FFIDX.BBS, ends with a separator
    // Put before each continuation line of a FILES.BBS entry (a later Desc line, an LDesc line).
    std::string_view continuation_prefix = kDefaultContinuationPrefix;
};

// What a repeated attempt knows of the earlier one, and how to tell later attempts.
struct WriteDataAttempt {
    // An earlier attempt that may have been cut short: the time it took and the places of its
    // appends, in the order they are written. Each append found whole at its place is not made
    // again; one found cut short there is cut back and made again; one whose place another
    // program has taken since is made at the file's end.
    std::optional<std::time_t> resume_time;
    std::vector<BaseAppend> resume;
    // Told the time and every append's place once the files are open and before anything is
    // written (the processor records them for a later attempt); an error stops the entry there.
    std::function<Status(std::time_t, const std::vector<BaseAppend>&)> before_writing;
};

enum class WriteDataOutcome {
    Written,   // the host file base or FILES.BBS lists the file
    Deferred,  // a file could not be opened or written: said on the log, and what was appended
               // of this entry cut back; the entry is to be made again by a later attempt
};

struct WriteDataResult {
    WriteDataOutcome outcome = WriteDataOutcome::Written;
    // For host areas, the moment taken afresh for the records: it becomes `curtime` (and `stm`)
    // of the forwarded TICs' Path line.
    std::optional<std::time_t> curtime;
    std::string reason;  // why it was deferred: the path and the system's reason
};

// Appends the file to the host file base (TicArea.num not 0) or to FILES.BBS (num 0). The files
// of the entry are all opened before anything is written, and the FLT file is held under a
// deny-write lock until the last record is appended, so the description offset and its header
// record agree when another program appends at the same time. Each host file is opened with 11
// attempts (RetryPolicy::eleven); one that still fails is reported as "Unable to Open <path>\n"
// followed by a line with the reason.
WriteDataResult write_data(DosFs& fs, Clock& clock, const WriteDataInput& in, std::ostream& log,
                           const WriteDataAttempt& attempt = {});

}  // namespace marl
