// DOS file date and time words (the directory-entry stamp), from and to broken-down local time.
// date: day | month << 5 | (year - 1980) << 9;  time: sec / 2 | min << 5 | hour << 11.
#pragma once

#include <cstdint>
#include <ctime>

namespace marl {

struct DosStamp {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};

// Years before 1980 give the stamp of 1980-01-01 00:00:00, years after 2107 that of 2107-12-31.
DosStamp dos_stamp_from_tm(const std::tm& local);
inline unsigned dos_day(std::uint16_t date) { return date & 0x1F; }
inline unsigned dos_month(std::uint16_t date) { return (date >> 5) & 0x0F; }
inline unsigned dos_year(std::uint16_t date) { return (date >> 9) + 1980; }
inline unsigned dos_hour(std::uint16_t time) { return time >> 11; }

}  // namespace marl
