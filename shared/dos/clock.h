// The clock, injected: nothing outside a Clock calls time(), localtime() or sleeps.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace marl {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::time_t now() const = 0;
    // Broken-down local time of t (tm_zone filled, as glibc does).
    virtual std::tm local(std::time_t t) const = 0;
    // Waits (lock back-off); a test clock only advances its time.
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The real clock: time(), localtime_r(), nanosleep. `offset` seconds are added to every now():
// an end-to-end test runs a program as if it ran that much later (to see a grace period out).
class SystemClock final : public Clock {
public:
    explicit SystemClock(std::time_t offset = 0) : offset_(offset) {}
    std::time_t now() const override;
    std::tm local(std::time_t t) const override;
    void sleep_for(std::chrono::milliseconds duration) override;

private:
    std::time_t offset_;
};

// A clock for tests: a fixed instant, shown in a fixed zone (UTC offset in seconds, zone name).
// sleep_for advances the instant by the duration and never sleeps.
class FixedClock final : public Clock {
public:
    explicit FixedClock(std::time_t start, long utc_offset_seconds = 0, std::string zone_name = "UTC");
    std::time_t now() const override { return now_; }
    std::tm local(std::time_t t) const override;
    void sleep_for(std::chrono::milliseconds duration) override;
    void set(std::time_t t) { now_ = t; }
    long slept_ms() const { return slept_ms_; }

private:
    std::time_t now_;
    long offset_;
    std::string zone_;
    long slept_ms_ = 0;
};

// strftime with English day and month names whatever the locale. Knows %a %A %b %B %d %e %H %I
// %M %S %p %y %Y %m %j %Z %% ; any other conversion is copied as it stands.
std::string format_time(std::string_view format, const std::tm& tm);

}  // namespace marl
