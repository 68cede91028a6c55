/*
 * Runs the bytes through crc32_update() in one call from a start value of 0 and formats the result
 * with leading zeros.
 */
#include "tests/support/crc_hex.h"

#include <cstdint>
#include <cstdio>

#include "shared/records/crc32.h"

namespace marl::test {

std::string crc_hex(std::string_view bytes) {
    const std::uint32_t crc =
        crc32_update(0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    // Eight digits and the terminating null.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

}  // namespace marl::test
