// Making an accepted file known to the host BBS (`write_data`): its description, header record
// and fast-index record appended to the host file base when the area is tied to a host file area,
// else a line appended to FILES.BBS in the area's directory. Formats:
// doc/formats/host-file-base.md.
#pragma once

#include <ctime>
#include <optional>
#include <ostream>
#include <string_view>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/records/config_records.h"
#include "shared/records/tic_record.h"

namespace marl {

struct WriteDataInput {
    const TICAREA& TicArea;      // the matched area (num, fpr, name, move)
    const TicRecord& tickout;    // the received TIC (file name and description)
    std::string_view move;       // the file's path at its destination
    std::string_view filepath;   // the host file base's root, ends with a separator
    std::string_view fastidx;    // the directory of FFIDX.BBS, ends with a separator
};

enum class WriteDataOutcome {
    Written,                // the host file base or FILES.BBS lists the file
    Reported,               // a FILES.BBS or the file at its destination could not be used;
                            // said on the log, nothing (more) written, the run goes on
    FatalAfterForwarding,   // a host file could not be opened (or written) after its retries:
                            // said on the log; still record the duplicate and forward the file,
                            // then end the run with a non-zero status
};

struct WriteDataResult {
    WriteDataOutcome outcome = WriteDataOutcome::Written;
    // For host areas, the moment taken afresh for the records: it becomes `curtime` (and `stm`)
    // of the forwarded TICs' Path line.
    std::optional<std::time_t> curtime;
};

// Appends the file to the host file base (TicArea.num not 0) or to FILES.BBS (num 0). The FLT
// file is held under a deny-write lock from the seek to its end until the FLH record has been
// appended, so the description offset and its header record agree when another program appends
// at the same time. Each host file is opened with 11 attempts (RetryPolicy::eleven); one that
// still fails is reported as "Unable to Open <path>\n".
WriteDataResult write_data(DosFs& fs, Clock& clock, const WriteDataInput& in, std::ostream& log);

}  // namespace marl
