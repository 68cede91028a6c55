// Field-level helpers of the configuration document: the character rules for texts stored in the
// binary records (addresses are read by parse_address of shared/records/config_records.h,
// directory texts get their trailing separator from with_trailing_separator in
// shared/records/host_lookup.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shared/records/config_records.h"

namespace marl::cfg {

// Why `text` cannot be stored in a record field, or nothing when it can: control characters
// (below 0x20, and 0x7F) are refused, since they would corrupt TIC lines and listings.
std::optional<std::string> text_problem(std::string_view text);

}  // namespace marl::cfg
