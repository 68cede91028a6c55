// Packing broken-down local time into DOS directory-entry date and time words.
#include "shared/dos/dos_stamp.h"

#include <algorithm>

namespace marl {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;  // 7 bits of years after 1980

std::uint16_t pack_date(int year, int month, int day) {
    return static_cast<std::uint16_t>(day | month << 5 | (year - kFirstYear) << 9);
}

std::uint16_t pack_time(int hour, int minute, int second) {
    return static_cast<std::uint16_t>(second / 2 | minute << 5 | hour << 11);
}

}  // namespace

DosStamp dos_stamp_from_tm(const std::tm& local) {
    const int year = local.tm_year + 1900;
    if (year < kFirstYear) return {pack_date(kFirstYear, 1, 1), pack_time(0, 0, 0)};
    if (year > kLastYear) return {pack_date(kLastYear, 12, 31), pack_time(23, 59, 58)};
    // A leap second (60) or any other out-of-range field must not spill into its neighbour.
    const int month = std::clamp(local.tm_mon + 1, 1, 12);
    const int day = std::clamp(local.tm_mday, 1, 31);
    const int hour = std::clamp(local.tm_hour, 0, 23);
    const int minute = std::clamp(local.tm_min, 0, 59);
    const int second = std::clamp(local.tm_sec, 0, 59);
    return {pack_date(year, month, day), pack_time(hour, minute, second)};
}

}  // namespace marl
