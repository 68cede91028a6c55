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
