// When a file came into the inbound directory: the inode's change time, which the rename (or the
// creation) that put it there set. Its modification time says nothing of that: binkd gives a
// received file the stamp the sender's clock gave it.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "shared/dos/dos_fs.h"

namespace marl {

// The arrival of the file itself (a link is not followed), in nanoseconds since 1970; nothing
// when it cannot be looked at.
std::optional<std::int64_t> arrival_ns(DosFs& fs, std::string_view path);

// Whole seconds from the arrival to `now`; a stamp in the future (a clock set wrong somewhere)
// counts as just arrived.
long seconds_since(std::int64_t arrival, std::time_t now);

// "<n> seconds", "<n> minutes" or "<n> hours", as the log gives an age.
std::string age_text(long seconds);

}  // namespace marl
