// The outbound dispatch's BSO half: after a node's TIC is in HOLD, the node's flow file lists
// the file and the TIC for binkd; a node busy for longer than kBusyWait keeps its lines in the
// pending list of the configuration directory instead, and a later dispatch appends them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shared/dos/status.h"
#include "shared/records/bso_pending.h"
#include "shared/records/node_settings.h"
#include "shared/records/outbound_dispatch.h"

namespace marl {

// The outbound root as a path text (relative roots are taken in `config_dir`), its zone and the
// stale age of a busy flag.
BsoPlace bso_place(const NodeSettings& settings, std::string_view config_dir);

// In the BSO modes, whether the outbound root exists as a directory: binkd reads it, so a root
// that is not there (a typo in the setting, say) is never made. The error names the root, the
// system's reason, the setting and its file (`settings_file`); ok in mode msg. The zone and point
// directories below the root are made as they are needed.
Status check_bso_root(DosFs& fs, const NodeSettings& settings, std::string_view settings_file);

// `config_dir`/marlock.pending.
std::string pending_list_path(std::string_view config_dir);

// Appends the pending list's entries that can go now (`form` names the busy flags' owner); what
// happened is said on `log`. `memory`: what the run knows of busy flags. Does nothing in mode msg.
// Only entries under `known` (the node's directories) are acted on.
void drain_pending(DosFs& fs, const NodeSettings& settings, DispatchForm form, std::ostream& log,
                   BusyMemory& memory, const PathRoots* known);

// The flow lines for entry `i`: ctx.attached_file and the TIC ctx.ticname in ctx.dirstr, both as
// host paths (`repeat`: First for a TIC written by this dispatch, MaybeDone for one an earlier
// attempt wrote). Busy past the wait: the lines go to the pending list and ctx.log says so; a
// node the run waited for in vain before (ctx.directories' busy memory) is not waited for again.
// An error means that nothing carries the TIC to the node through the outbound.
[[nodiscard]] Status write_flow(DispatchContext& ctx, std::size_t i,
                                FlowRepeat repeat = FlowRepeat::First);

}  // namespace marl
