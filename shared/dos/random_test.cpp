/*
 * Checks DosRandom against known values, its output range, and repeatability from a seed.
 */
#include "shared/dos/random.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(DosRandom, ClassicSequenceForSeedOne) {
    DosRandom random(1);
    // From seed 1 the first state is 214013 + 2531011 = 2745024, and shifting that right by 16
    // gives 41.
    for (int expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358}) {
        EXPECT_EQ(random.next(), expected);
    }
}

TEST(DosRandom, StaysInRangeAndReachesBothEnds) {
    DosRandom random(0xDEADBEEF);
    // Each bound starts at the far end, so the draws alone decide where it finishes.
    int low = 32767, high = 0;
    for (int i = 0; i < 200000; ++i) {
        const int value = random.next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_LT(low, 10);
    EXPECT_GT(high, 32757);
}

TEST(DosRandom, SameSeedSameSequence) {
    DosRandom a(12345), b(12345), c(12346);
    bool differs = false;
    for (int i = 0; i < 16; ++i) {
        const int value = a.next();
        EXPECT_EQ(value, b.next());
        differs = differs || value != c.next();
    }
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace marl
