// FidoNet addresses as values: the texts "2:250/1", "2:250/1.0" and "2:250/1@fidonet" name one
// node, so lists of addresses (Seenby lines, a TIC's To line) are compared by value.
#pragma once

#include <optional>
#include <string_view>

#include "shared/records/config_records.h"

namespace marl {

// An address as parse_address reads it, also with "@domain" after it, which is not part of the
// value. Nothing for any other text.
std::optional<NetRecord> address_value(std::string_view text);

// Whether two address texts name one address: their values are equal, or, when either text is
// no address, the texts are.
bool same_address(std::string_view a, std::string_view b);

// The address a TIC's To value names: "2:250/1", "Sysop, 2:250/1" (a name, a comma, the address)
// or "Sysop 2:250/1": the last word of the text after its last comma. Nothing when that is no
// address (a name alone names no system).
std::optional<NetRecord> to_line_address(std::string_view value);

}  // namespace marl
