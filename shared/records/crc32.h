// CRC-32 of ISO 3309 / ITU-T V.42 (the ZIP one), through libdeflate.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "shared/dos/dos_fs.h"

namespace marl {

// Continues a CRC over more bytes; start with 0 (libdeflate's convention: pre- and
// post-conditioning included, so crc32_update(0, data) is the finished CRC of data).
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> data);

// CRC-32 of a whole open file from its current position, read through one bounded buffer.
Result<std::uint32_t> crc32_of(File& file);

}  // namespace marl
