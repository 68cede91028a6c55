// Field-level helpers of the configuration document: strict address texts and the character rules
// for texts stored in the binary records (directory texts get their trailing separator from
// with_trailing_separator in shared/records/host_lookup.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shared/records/config_records.h"

namespace marl::cfg {

// "z:n/f" or "z:n/f.p", each part 0..65535 in plain decimal digits; anything else (blanks, signs,
// a domain, a missing part, a number out of range) gives nothing.
std::optional<NetRecord> parse_address(std::string_view text);

// Why `text` cannot be stored in a record field, or nothing when it can: control characters
// (below 0x20, and 0x7F) are refused, since they would corrupt TIC lines and listings.
std::optional<std::string> text_problem(std::string_view text);

}  // namespace marl::cfg
