// The calendar kit: date validity, the host's 16-bit date word and the 32-bit DOS stamp.
// host word: (day - 1) | (month - 1) << 5 | (year - 1980) << 9, 0xFFFF for an invalid date.
#pragma once

#include <cstdint>

namespace marl {

inline constexpr std::uint16_t kInvalidHostDate = 0xFFFF;

// 1 when valid: month 1..12, day 1..days of the month (February 29 only in years divisible by 4),
// year 1900 or later; else 0.
int checkdate(std::uint16_t year, std::uint16_t month, std::uint16_t day);
// The host date word, or 0xFFFF when invalid or outside 1980..2107.
std::uint16_t dat2int(std::uint16_t year, std::uint16_t month, std::uint16_t day);
// 1 after writing the parts (not validated), 0 for 0xFFFF (parts untouched).
int int2dat(std::uint16_t value, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day);
// The DOS file-stamp layout (date high, time low), or 0 when invalid or outside 1980..2107.
std::uint32_t dat2long(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                       std::uint16_t hour, std::uint16_t min, std::uint16_t sec);

}  // namespace marl
