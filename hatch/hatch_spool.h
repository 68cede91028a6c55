// The spool of marlpost: what a hatch announces is a copy of the file of its own, in the
// configuration directory's spool S (0700), so that the file the mailer later sends is the one
// whose CRC went into the TICs, whatever becomes of the name that was hatched. A file of ours
// that nobody else may write, on the same file system, is hard-linked instead of copied.
//
// The spooled file keeps its name (the name the TICs give): S/NAME, or S/<n>/NAME
// (n = 1, 2, ...) while an earlier hatch's file of that name is still there. marlock's clean-up
// removes a spooled file once no TIC in HOLD names it (see processor/orphan_cleanup.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/dos/dos_fs.h"
#include "shared/dos/status.h"

namespace marl {

struct SpooledFile {
    std::string host_path;   // the spooled file: what the messages attach and the flow lines name
    std::uint32_t crc = 0;   // of the spooled file's bytes
    std::uint64_t size = 0;  // their length
};

// Spools the file the path text names (open_hatch_file's checks and refusals; `follow` as
// there). An error leaves nothing in the spool.
Result<SpooledFile> spool_hatch_file(DosFs& fs, std::string_view path, bool follow);

// Takes a spooled file back out (a hatch refused or sent nowhere after spooling), with its
// numbered directory when that is left empty.
void unspool(DosFs& fs, const SpooledFile& spooled);

}  // namespace marl
