/*
 * Checks the date checks and both packings against fixed answers, then against each other. A table
 * drives validity, the host word, the stamp and the unpacking of each case; a second test looks at
 * the stamp's two halves and at input that is not validated; the last packs and unpacks the whole
 * 1980..2107 range.
 */
#include "shared/records/packed_date.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

struct DateCase {
    std::uint16_t year, month, day;
    int valid;
    // Day and month are stored less one here but not in the stamp: 1994-03-05 gives 14 * 512 + 2 *
    // 32 + 4 = 7236, while the stamp's date half is 7269.
    std::uint16_t word;   // dat2int
    std::uint32_t stamp;  // dat2long at 13:45:11
};

// Published answers, and the boundaries of each rule.
constexpr DateCase kCases[] = {
    {1900, 2, 29, 1, 0xFFFF, 0},  // century year counts as a leap year; before 1980
    {1999, 2, 29, 0, 0xFFFF, 0},
    {2000, 2, 29, 1, (2000 - 1980) * 512 + 32 + 28, 0x285D6DA5},
    {2100, 2, 29, 1, (2100 - 1980) * 512 + 32 + 28, 0xF05D6DA5},
    {1899, 12, 31, 0, 0xFFFF, 0},
    {1994, 4, 31, 0, 0xFFFF, 0},
    {1994, 13, 1, 0, 0xFFFF, 0},
    {1994, 0, 1, 0, 0xFFFF, 0},
    {1994, 1, 0, 0, 0xFFFF, 0},
    {1994, 1, 32, 0, 0xFFFF, 0},
    {1980, 1, 1, 1, 0, 0x00216DA5},
    {1994, 3, 5, 1, 7236, 476409253},
    {2107, 12, 31, 1, 65406, 0xFF9F6DA5},
    {1979, 12, 31, 1, 0xFFFF, 0},
    {2108, 1, 1, 1, 0xFFFF, 0},
    {9999, 12, 31, 1, 0xFFFF, 0},  // no upper bound on validity
};

TEST(PackedDate, TableOfCases) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.year << '-' << c.month << '-' << c.day);
        EXPECT_EQ(checkdate(c.year, c.month, c.day), c.valid);
        EXPECT_EQ(dat2int(c.year, c.month, c.day), c.word);
        EXPECT_EQ(dat2long(c.year, c.month, c.day, 13, 45, 11), c.stamp);
        // Seeds that combine to 10203, so a write by a refused call would show.
        std::uint16_t y = 1, m = 2, d = 3;
        if (c.word == kInvalidHostDate) {
            EXPECT_EQ(int2dat(c.word, y, m, d), 0);
            EXPECT_EQ(y * 10000 + m * 100 + d, 10203) << "outputs must stay untouched";
        } else {
            EXPECT_EQ(int2dat(c.word, y, m, d), 1);
            EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day);
        }
    }
}

TEST(PackedDate, StampHalvesAndUnvalidatedParts) {
    const std::uint32_t stamp = dat2long(1994, 3, 5, 13, 45, 11);
    EXPECT_EQ(stamp >> 16, 7269u);      // 0x1C65
    // 13 * 2048 + 45 * 32 + 11 / 2 = 28069, seconds being kept in steps of two.
    EXPECT_EQ(stamp & 0xFFFF, 28069u);  // 0x6DA5, the odd second dropped
    EXPECT_EQ(dat2long(1979, 1, 1, 0, 0, 0), 0u);

    // A word that dat2int never makes is read back unvalidated.
    std::uint16_t y = 0, m = 0, d = 0;
    // The low five bits are 31, giving day 32; the next four are 15, giving month 16; the year
    // bits are 0.
    EXPECT_EQ(int2dat(0x01FF, y, m, d), 1);
    EXPECT_EQ(y, 1980);
    EXPECT_EQ(m, 16);
    EXPECT_EQ(d, 32);

    // An out-of-range time never spills into the date half.
    EXPECT_EQ(dat2long(1994, 3, 5, 40, 0, 0) >> 16, 7269u);
}

TEST(PackedDate, EveryValidDayOfTheRangeRoundTrips) {
    for (std::uint16_t year = 1980; year <= 2107; ++year) {
        for (std::uint16_t month = 1; month <= 12; ++month) {
            for (std::uint16_t day = 1; day <= 31; ++day) {
                // Skips days such as April 31, for which dat2int would return the invalid word.
                if (!checkdate(year, month, day)) continue;
                std::uint16_t y = 0, m = 0, d = 0;
                ASSERT_EQ(int2dat(dat2int(year, month, day), y, m, d), 1);
                ASSERT_EQ(y * 10000 + m * 100 + d, year * 10000 + month * 100 + day);
            }
        }
    }
}

}  // namespace
}  // namespace marl
