/*
 * Reads message numbers from file names and finds the next one to use.
 */
#include "shared/records/netmail_number.h"

#include <algorithm>

namespace marl {

std::uint16_t message_number(std::string_view name) {
    std::uint32_t value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') break;
        // Reducing at each digit keeps long names from overflowing; 65537 gives 1.
        value = (value * 10 + static_cast<std::uint32_t>(c - '0')) % 65536;
    }
    return static_cast<std::uint16_t>(value);
}

std::uint32_t next_message_number(const std::vector<std::string_view>& names) {
    std::uint32_t highest = 0;
    for (const std::string_view name : names) highest = std::max<std::uint32_t>(highest, message_number(name));
    // The 32-bit result lets 65535 be followed by 65536, not 0.
    return highest + 1;
}

}  // namespace marl
