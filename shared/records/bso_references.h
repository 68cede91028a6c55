// The outbound TICs that the BSO outbound still needs: those named on a flow-file line that is
// not marked sent, and those named by an entry of the pending list.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>

#include "shared/dos/dos_fs.h"
#include "shared/dos/status.h"
#include "shared/records/bso_pending.h"

namespace marl {

// The upper-cased last component of a flow line's path when it is a 12-character "*.TIC" name:
// a line marked sent ("~") names nothing; a "^" or "#" prefix is skipped.
std::string tic_named_by_flow_line(std::string_view line);

// Every TIC named by a flow file of any flavour under the outbound: the root's zone, every other
// zone's directory beside it (`<root>.<hex>`) and every point directory in them. A flow file or
// directory that cannot be read is an error (the caller must then delete nothing), and so is a
// flow file that is a symbolic link (not followed); one that vanishes meanwhile (the mailer
// finished with it) names nothing. Flow files are read in bounded pieces: a line too long to be
// a path is skipped, said on `log`.
Result<std::unordered_set<std::string>> tics_named_by_flow_files(DosFs& fs, const BsoPlace& place,
                                                                 std::ostream& log);

// Every TIC named by the pending list at `path` (none without a list); an unreadable line still
// protects the TIC its last field names.
Result<std::unordered_set<std::string>> tics_named_by_pending(DosFs& fs, std::string_view path);

}  // namespace marl
