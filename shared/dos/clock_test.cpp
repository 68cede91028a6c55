/*
 * Pins instants and offsets so that the expected texts are the same on any machine: a FixedClock
 * breaks an instant down in a chosen zone, and the resulting tm goes to format_time, whose output
 * is compared with literals. The system clock can only be compared with localtime_r, because its
 * zone is the machine's. The locale is state of the whole process, so the test that changes
 * LC_TIME sets it back.
 */
#include "shared/dos/clock.h"

#include <clocale>
#include <cstring>

#include <gtest/gtest.h>

namespace marl {
namespace {

constexpr std::time_t kInstant = 1700000000;  // 2023-11-14 22:13:20 UTC, a Tuesday

TEST(FixedClock, LocalTimeInItsZone) {
    // tm_zone points into the clock's own string, so the clock is a named object that outlives tm.
    const FixedClock clock(kInstant, 3600, "CET");
    const std::tm tm = clock.local(kInstant);
    // tm_year counts from 1900 and tm_mon from 0, so 2023 is 123 and November is 10.
    EXPECT_EQ(tm.tm_year, 123);
    EXPECT_EQ(tm.tm_mon, 10);
    EXPECT_EQ(tm.tm_mday, 14);
    EXPECT_EQ(tm.tm_hour, 23);
    EXPECT_EQ(tm.tm_min, 13);
    EXPECT_EQ(tm.tm_wday, 2);
    EXPECT_EQ(tm.tm_gmtoff, 3600);
    ASSERT_NE(tm.tm_zone, nullptr);
    EXPECT_STREQ(tm.tm_zone, "CET");
}

TEST(FixedClock, SleepAdvancesWithoutSleeping) {
    FixedClock clock(kInstant);
    clock.sleep_for(std::chrono::milliseconds{600});
    EXPECT_EQ(clock.now(), kInstant);
    clock.sleep_for(std::chrono::milliseconds{600});  // the remainders add up to a second
    EXPECT_EQ(clock.now(), kInstant + 1);
    // The total goes from 1200 to 4200 ms, so its whole seconds go from 1 to 4 and the instant
    // moves by 3.
    clock.sleep_for(std::chrono::milliseconds{3000});
    EXPECT_EQ(clock.now(), kInstant + 4);
    EXPECT_EQ(clock.slept_ms(), 4200);
}

TEST(SystemClock, LocalAgreesWithLocaltime) {
    const SystemClock clock;
    // Both conversions get this one instant, so a second passing between them cannot make them
    // differ.
    const std::time_t now = clock.now();
    std::tm expected{};
    localtime_r(&now, &expected);
    const std::tm tm = clock.local(now);
    EXPECT_EQ(tm.tm_hour, expected.tm_hour);
    EXPECT_EQ(tm.tm_mday, expected.tm_mday);
    EXPECT_EQ(tm.tm_gmtoff, expected.tm_gmtoff);
}

struct FormatCase {
    const char* format;
    const char* expected;
};

TEST(FormatTime, EnglishConversions) {
    // The day of the year is 318: 304 days up to the end of October plus 14.
    const FixedClock clock(kInstant, -5 * 3600, "EST");  // 2023-11-14 17:13:20, Tuesday
    const std::tm tm = clock.local(kInstant);
    const FormatCase cases[] = {
        {"%a %A %b %B", "Tue Tuesday Nov November"},
        {"%d/%m/%y %Y", "14/11/23 2023"},
        {"%H:%M:%S", "17:13:20"},
        {"%I %p", "05 PM"},
        {"%j", "318"},
        {"%Z", "EST"},
        {"100%%", "100%"},
        {"%Q and %", "%Q and %"},  // unknown conversions and a lone '%' are copied
        {"plain", "plain"},
        {"", ""},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(format_time(c.format, tm), c.expected) << c.format;
}

TEST(FormatTime, TwelveHourEdgesAndPaddedDay) {
    // The first field is only a label for failure messages here; the format itself is in the loop.
    const FormatCase cases[] = {
        {"1970-01-05T00:00:00", "12 AM  5"},
        {"1970-01-05T12:00:00", "12 PM  5"},
        {"1970-01-05T11:59:59", "11 AM  5"},
    };
    const std::time_t monday = 4 * 86400;  // 1970-01-05
    // Matched to the cases by index: midnight, noon and the second before noon. %e pads the 5 with
    // a space, hence two spaces in the texts.
    const std::time_t offsets[] = {0, 12 * 3600, 12 * 3600 - 1};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::tm tm = FixedClock(0).local(monday + offsets[i]);
        EXPECT_EQ(format_time("%I %p %e", tm), cases[i].expected) << cases[i].format;
    }
}

TEST(FormatTime, OutOfRangeFieldsDoNotReadOutsideTheNames) {
    std::tm tm{};
    // Weekdays run from 0 to 6 and months from 0 to 11, so one index is too high and the other
    // negative.
    tm.tm_wday = 9;
    tm.tm_mon = -1;
    EXPECT_EQ(format_time("%a %B", tm), "? ?");
}

TEST(FormatTime, IgnoresTheLocale) {
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
        // A locale that is not installed gives null and changes nothing; the first one that loads
        // stays in force.
        if (std::setlocale(LC_TIME, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) GTEST_SKIP() << "no non-English locale installed";
    const std::tm tm = FixedClock(kInstant).local(kInstant);
    const std::string text = format_time("%A %B", tm);
    std::setlocale(LC_TIME, "C");
    EXPECT_EQ(text, "Tuesday November") << "under " << chosen;
}

}  // namespace
}  // namespace marl
