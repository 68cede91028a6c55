#include "processor/run_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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

// Nobody but the node's user can open the lock file to hold it: created 0600 whatever the umask,
// and one an older version left wider is narrowed when taken over.
TEST(RunLock, TheLockFileIsTheNodesOwn) {
    const test::TempDir temp("run_lock", fs::temp_directory_path());
    const fs::path root = temp.path();
    FixedClock clock(1700000000);
    DosFs fs(root.string(), DriveMap{}, clock);
    const auto mode = [&] { return fs::status(root / "TIC_IN.USE").permissions(); };
    const mode_t old_mask = ::umask(0);
    {
        RunLock lock(fs);
        ASSERT_EQ(*lock.take(), RunLock::Outcome::Taken);
        EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);
    }
    { std::ofstream stale(root / "TIC_IN.USE"); }  // 0666: the umask is 0
    {
        RunLock lock(fs);
        ASSERT_EQ(*lock.take(), RunLock::Outcome::Taken);
        EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);
    }
    ::umask(old_mask);
}

}  // namespace
}  // namespace marl
