#include "processor/run_lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

// Two runs in one process (two file-system objects over one directory) exclude each other, and
// the lock is free again once the holder has released it.
TEST(RunLock, TwoContextsContend) {
    const test::TempDir temp("run_lock", fs::temp_directory_path());
    const fs::path root = temp.path();
    FixedClock clock(1700000000);
    DosFs fs_a(root.string(), DriveMap{}, clock);
    DosFs fs_b(root.string(), DriveMap{}, clock);
    {
        RunLock a(fs_a), b(fs_b);
        ASSERT_EQ(*a.take(), RunLock::Outcome::Taken);
        EXPECT_TRUE(fs::exists(root / "TIC_IN.USE"));
        EXPECT_EQ(*b.take(), RunLock::Outcome::HeldElsewhere);
        EXPECT_FALSE(b.held());
        ASSERT_TRUE(a.release().is_ok());
        EXPECT_FALSE(fs::exists(root / "TIC_IN.USE"));
        ASSERT_EQ(*b.take(), RunLock::Outcome::Taken);
        // b is dropped still holding: the destructor removes the file.
    }
    EXPECT_FALSE(fs::exists(root / "TIC_IN.USE"));
}

}  // namespace
}  // namespace marl
