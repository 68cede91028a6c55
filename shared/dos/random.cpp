// The classic C library linear congruential generator.
#include "shared/dos/random.h"

namespace marl {

int DosRandom::next() {
    // Unsigned arithmetic wraps modulo 2^32, as the 32-bit state of the DOS library did.
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
}

}  // namespace marl
