// Pseudo-random numbers, injected. The range is the DOS C library's: 0 to 32767.
#pragma once

#include <cstdint>

namespace marl {

class Random {
public:
    virtual ~Random() = default;
    virtual int next() = 0;  // 0..32767
};

// The classic C library generator (state = state * 214013 + 2531011; (state >> 16) & 0x7FFF),
// so a seed gives the same sequence on every platform.
class DosRandom final : public Random {
public:
    explicit DosRandom(std::uint32_t seed) : state_(seed) {}
    int next() override;

private:
    std::uint32_t state_;
};

}  // namespace marl

namespace marl {

// A seed that differs between processes started in the same second: the system's random source
// (getrandom), or, where that fails, the clock's nanoseconds mixed with the process id. Programs
// that draw outbound names seed their generator with it, so two runs side by side (marlock twice,
// or marlock and marlpost) draw different names.
std::uint32_t fresh_random_seed();

}  // namespace marl
