// When a file came into the inbound directory: the inode's change time, which the rename (or the
// creation) that put it there set. Its modification time says nothing of that: binkd gives a
// received file the stamp the sender's clock gave it.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/directory.h"
#include "shared/dos/dos_fs.h"

namespace marl {

// The arrival of the file itself (a link is not followed), in nanoseconds since 1970; nothing
// when it cannot be looked at.
std::optional<std::int64_t> arrival_ns(DosFs& fs, std::string_view path);

// The names of entries of `dir` in the order they arrived, then by name; a name that cannot be
// looked at goes last. The first of two TICs that name one file is then the one that arrived
// first, and every run takes a given inbound in the same order.
void order_by_arrival(const Directory& dir, std::vector<std::string>& names);

// Whole seconds from the arrival to `now`; a stamp in the future (a clock set wrong somewhere)
// counts as just arrived.
long seconds_since(std::int64_t arrival, std::time_t now);

// "<n> seconds", "<n> minutes" or "<n> hours", as the log gives an age.
std::string age_text(long seconds);

}  // namespace marl
