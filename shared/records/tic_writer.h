// The outbound TIC: one per node served, written into HOLD under a fresh "VQnnnnnn.TIC" name.
// Line order and forms: doc/formats/outbound-tic.md.
#pragma once

#include <cstddef>
#include <string>

#include "shared/dos/status.h"
#include "shared/records/outbound_dispatch.h"

namespace marl {

// How many names write_tic draws before it searches HOLD for a free one.
inline constexpr int kTicNameDraws = 100;

// The bytes of the TIC for list entry `i`, in the context's form; every line ends with CR LF.
std::string compose_tic(const DispatchContext& ctx, std::size_t i);

// "VQ" + six digits from ctx.random + ".TIC".
std::string draw_tic_name(Random& random);

// Writes the TIC for entry `i` into HOLD (ctx.directories, set by the dispatch) and sets
// ctx.ticname and ctx.ticrecord. A drawn name on record (dirs.tics_on_record) is passed over as
// taken, and the name written goes on record. A drawn name that already exists in HOLD is never
// overwritten: another is drawn,
// up to kTicNameDraws names, and then every free name of the form is tried in turn; only a HOLD
// without a free name fails (EEXIST). The file appears whole, with one directory entry. (The
// dispatch reports it on the console.)
[[nodiscard]] Status write_tic(DispatchContext& ctx, std::size_t i);

}  // namespace marl
