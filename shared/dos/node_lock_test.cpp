#include "shared/dos/node_lock.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/dos/test_tree.h"

namespace marl {
namespace {

using namespace std::chrono_literals;

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Two holders in one process exclude each other as two programs do (flock is per open file).
TEST(NodeLock, ReadersShareAndAWriterExcludesThemWithinItsPatience) {
    const testing::TestTree dir;
    FixedClock clock(0);
    const auto take = [&](NodeLock::Mode mode, std::chrono::milliseconds patience) {
        return NodeLock::take(dir.root(), kConfigLock, mode, clock, patience, "busy");
    };
    {
        auto writer = take(NodeLock::Mode::Exclusive, 0ms);
        ASSERT_TRUE(writer);
        auto reader = take(NodeLock::Mode::Shared, 1000ms);
        ASSERT_FALSE(reader);
        EXPECT_EQ(reader.status().error_code(), EAGAIN);
        EXPECT_EQ(reader.status().message(), "busy");
        EXPECT_GE(clock.slept_ms(), 1000);  // it waited its patience out, on the injected clock
    }
    auto first = take(NodeLock::Mode::Shared, 0ms);
    auto second = take(NodeLock::Mode::Shared, 0ms);
    EXPECT_TRUE(first && first->held());
    EXPECT_TRUE(second && second->held());
    EXPECT_FALSE(take(NodeLock::Mode::Exclusive, 0ms));
    // Another lock name is another lock.
    EXPECT_TRUE(NodeLock::take(dir.root(), kHoldLock, NodeLock::Mode::Exclusive, clock, 0ms, "b"));
}

// Whatever the umask, LOCKS is 0700 and a lock file 0600, and wider ones left by an older
// version are narrowed; a link in place of a lock file is refused, not followed.
TEST(NodeLock, TheDirectoryAndTheFilesAreOnlyTheNodesAndALinkIsRefused) {
    const testing::TestTree dir;
    FixedClock clock(0);
    const mode_t old_mask = ::umask(0);
    {
        auto lock = NodeLock::take(dir.root(), kConfigLock, NodeLock::Mode::Exclusive, clock, 0ms, "b");
        ASSERT_TRUE(lock) << lock.status().message();
    }
    ::umask(old_mask);
    const std::string locks = dir.path("LOCKS");
    EXPECT_EQ(mode_of(locks), 0700u);
    EXPECT_EQ(mode_of(locks + "/CONFIG.LCK"), 0600u);
    ASSERT_EQ(::chmod(locks.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((locks + "/CONFIG.LCK").c_str(), 0644), 0);
    EXPECT_TRUE(NodeLock::take(dir.root(), kConfigLock, NodeLock::Mode::Shared, clock, 0ms, "b"));
    EXPECT_EQ(mode_of(locks), 0700u);
    EXPECT_EQ(mode_of(locks + "/CONFIG.LCK"), 0600u);

    std::filesystem::create_symlink(dir.path("elsewhere"), locks + "/HOLD.LCK");
    auto linked = NodeLock::take(dir.root(), kHoldLock, NodeLock::Mode::Exclusive, clock, 0ms, "b");
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.status().message(), locks + "/HOLD.LCK: a link: refused as a lock");
    EXPECT_FALSE(std::filesystem::exists(dir.path("elsewhere")));
}

}  // namespace
}  // namespace marl
