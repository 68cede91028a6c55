#include "shared/records/packed_date.h"

namespace marl {

namespace {

// February has 29 here; checkdate removes the 29th outside years divisible by 4.
constexpr std::uint16_t kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr std::uint16_t kFirstYear = 1980;
constexpr std::uint16_t kLastYear = 2107;  // year - 1980 fills 7 bits

bool in_packed_range(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    return checkdate(year, month, day) == 1 && year >= kFirstYear && year <= kLastYear;
}

}  // namespace

int checkdate(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    if (month < 1 || month > 12) return 0;
    if (day < 1 || day > kDaysInMonth[month - 1]) return 0;
    if (year < 1900) return 0;
    // Every year divisible by 4 is a leap year here, century years included.
    if (month == 2 && day == 29 && year % 4 != 0) return 0;
    return 1;
}

std::uint16_t dat2int(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    if (!in_packed_range(year, month, day)) return kInvalidHostDate;
    return static_cast<std::uint16_t>((day - 1) | ((month - 1) << 5) | ((year - kFirstYear) << 9));
}

int int2dat(std::uint16_t value, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) {
    if (value == kInvalidHostDate) return 0;
    day = static_cast<std::uint16_t>((value & 0x1F) + 1);
    month = static_cast<std::uint16_t>(((value >> 5) & 0x0F) + 1);
    year = static_cast<std::uint16_t>((value >> 9) + kFirstYear);
    return 1;
}

std::uint32_t dat2long(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                       std::uint16_t hour, std::uint16_t min, std::uint16_t sec) {
    if (!in_packed_range(year, month, day)) return 0;
    const auto date = static_cast<std::uint16_t>(day | (month << 5) | ((year - kFirstYear) << 9));
    // The time is not validated; it is kept to its 16-bit word so that out-of-range parts can
    // never spill into the date half.
    const auto time = static_cast<std::uint16_t>(sec / 2 + min * 32u + hour * 2048u);
    return (static_cast<std::uint32_t>(date) << 16) | time;
}

}  // namespace marl
