// The number of the next netmail message: one above the highest *.MSG number in the directory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace marl {

// The leading decimal digits of a message file's name as a number modulo 65536 (an unsigned
// 16-bit number, as the mailers count); 0 when the name starts with no digit.
std::uint16_t message_number(std::string_view name);
// The largest message_number of the names, plus 1; 1 for no names.
std::uint32_t next_message_number(const std::vector<std::string_view>& names);

}  // namespace marl
