#include "shared/dos/directory_lock.h"

#include <gtest/gtest.h>

#include "shared/dos/test_tree.h"

namespace marl {
namespace {

using namespace std::chrono_literals;

// Two holders in one process exclude each other as two programs do (flock is per open file).
TEST(DirectoryLock, ReadersShareAndAWriterExcludesThemWithinItsPatience) {
    const testing::TestTree dir;
    FixedClock clock(0);
    {
        auto writer = DirectoryLock::take(dir.root(), DirectoryLock::Mode::Exclusive, clock, 0ms);
        ASSERT_TRUE(writer);
        auto reader = DirectoryLock::take(dir.root(), DirectoryLock::Mode::Shared, clock, 1000ms);
        ASSERT_FALSE(reader);
        EXPECT_EQ(reader.status().error_code(), EAGAIN);
        EXPECT_GE(clock.slept_ms(), 1000);  // it waited its patience out, on the injected clock
    }
    auto first = DirectoryLock::take(dir.root(), DirectoryLock::Mode::Shared, clock, 0ms);
    auto second = DirectoryLock::take(dir.root(), DirectoryLock::Mode::Shared, clock, 0ms);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(DirectoryLock::take(dir.root(), DirectoryLock::Mode::Exclusive, clock, 0ms));
    EXPECT_FALSE(DirectoryLock::take(dir.path("missing"), DirectoryLock::Mode::Shared, clock, 0ms));
}

}  // namespace
}  // namespace marl
