// The seed of a program's generator, different for every process.
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include "shared/dos/random.h"

namespace marl {

std::uint32_t fresh_random_seed() {
    std::uint32_t seed = 0;
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) {
        return seed;
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The pid spreads processes started in the same nanosecond tick; the multiplier spreads
    // neighbouring pids and times over all 32 bits.
    const std::uint64_t mixed = (static_cast<std::uint64_t>(now.tv_sec) * 1000000007u) ^
                                static_cast<std::uint64_t>(now.tv_nsec) ^
                                (static_cast<std::uint64_t>(::getpid()) << 32);
    return static_cast<std::uint32_t>((mixed * 0x9E3779B97F4A7C15ull) >> 32);
}

}  // namespace marl
