// CRC-32 of ISO 3309 / ITU-T V.42 (the ZIP one), through libdeflate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "shared/dos/dos_fs.h"

namespace marl {

// Continues a CRC over more bytes; start with 0 (libdeflate's convention: pre- and
// post-conditioning included, so crc32_update(0, data) is the finished CRC of data).
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> data);

// CRC-32 of a whole open file from its current position, read through one bounded buffer.
Result<std::uint32_t> crc32_of(File& file);

// The value a CRC text stands for, the one rule by which CRCs are compared: the hexadecimal
// digits at its start (either case) read as a number, leading zeros ignored ("B382DC" and
// "00b382dc" are one value); what follows the digits is not looked at. Nothing when the text
// starts with no hexadecimal digit or holds more than 8 significant digits.
std::optional<std::uint32_t> crc_text_value(std::string_view text);

}  // namespace marl
