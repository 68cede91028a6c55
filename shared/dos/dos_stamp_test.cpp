/*
 * Checks the packing of local time into DOS date and time words against fixed values, including
 * both ends of the year range, and then that the fields can be read back out.
 */
#include "shared/dos/dos_stamp.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

// The fields are set as given and not normalised, so a second of 60 reaches the code under test.
std::tm make_tm(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

struct StampCase {
    int year, month, day, hour, minute, second;
    std::uint16_t date, time;
};

// Worked by hand, 1995-06-15 13:45:30 is 15 | 6 << 5 | 15 << 9 = 0x1ECF and 15 | 45 << 5 | 13 <<
// 11 = 0x6DAF.
TEST(DosStamp, PacksKnownValues) {
    const StampCase cases[] = {
        {1980, 1, 1, 0, 0, 0, 0x0021, 0x0000},
        {1980, 1, 1, 0, 0, 1, 0x0021, 0x0000},  // two-second resolution
        {1995, 6, 15, 13, 45, 30, 0x1ECF, 0x6DAF},
        {2024, 2, 29, 23, 59, 59, 0x585D, 0xBF7D},
        {2107, 12, 31, 23, 59, 58, 0xFF9F, 0xBF7D},
        {1979, 12, 31, 23, 59, 59, 0x0021, 0x0000},  // before the epoch: clamped to its start
        {1900, 6, 1, 12, 0, 0, 0x0021, 0x0000},
        {2108, 1, 1, 0, 0, 0, 0xFF9F, 0xBF7D},        // after the range: clamped to its end
        {2000, 1, 1, 0, 0, 60, 0x2821, 0x001D},       // a leap second stays in its minute
    };
    for (const StampCase& c : cases) {
        const DosStamp stamp =
            dos_stamp_from_tm(make_tm(c.year, c.month, c.day, c.hour, c.minute, c.second));
        EXPECT_EQ(stamp.date, c.date) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(stamp.time, c.time) << c.hour << ":" << c.minute << ":" << c.second;
    }
}

TEST(DosStamp, FieldsReadBack) {
    // The second is even, so halving it loses nothing and 42 comes back.
    const DosStamp stamp = dos_stamp_from_tm(make_tm(2023, 11, 7, 18, 4, 42));
    EXPECT_EQ(dos_year(stamp.date), 2023u);
    EXPECT_EQ(dos_month(stamp.date), 11u);
    EXPECT_EQ(dos_day(stamp.date), 7u);
    EXPECT_EQ(dos_hour(stamp.time), 18u);
    EXPECT_EQ((stamp.time >> 5) & 0x3F, 4u);
    EXPECT_EQ((stamp.time & 0x1F) * 2, 42u);
}

}  // namespace
}  // namespace marl
