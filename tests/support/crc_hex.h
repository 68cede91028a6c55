// The CRC-32 of some bytes as a TIC's "CRC" line writes it: eight upper-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace marl::test {

std::string crc_hex(std::string_view bytes);

}  // namespace marl::test
