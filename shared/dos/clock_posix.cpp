// The system clock and the fixed clock of tests.
#include "shared/dos/clock.h"

#include <cerrno>
#include <time.h>

namespace marl {

std::time_t SystemClock::now() const { return std::time(nullptr) + offset_; }

std::tm SystemClock::local(std::time_t t) const {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

void SystemClock::sleep_for(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) return;
    timespec remaining{static_cast<time_t>(duration.count() / 1000),
                       static_cast<long>(duration.count() % 1000) * 1000000L};
    // A signal cuts the sleep short; sleep on for what is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

FixedClock::FixedClock(std::time_t start, long utc_offset_seconds, std::string zone_name)
    : now_(start), offset_(utc_offset_seconds), zone_(std::move(zone_name)) {}

std::tm FixedClock::local(std::time_t t) const {
    const std::time_t shifted = t + offset_;
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    tm.tm_isdst = 0;
    tm.tm_gmtoff = offset_;
    tm.tm_zone = zone_.c_str();
    return tm;
}

void FixedClock::sleep_for(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) return;
    // Whole seconds of the total slept so far move the instant; the remainder carries over.
    const long before = slept_ms_ / 1000;
    slept_ms_ += static_cast<long>(duration.count());
    now_ += slept_ms_ / 1000 - before;
}

}  // namespace marl
