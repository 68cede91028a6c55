#include "shared/dos/dir_listing_cache.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shared/dos/dos_fs.h"
#include "shared/dos/test_tree.h"

namespace marl {
namespace {

// Only a view: the text must outlive the span, as the literals passed here do.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DirListingCache, ReadsADirectoryOnceForManyLookups) {
    testing::TestTree tree;
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = tree.path("F" + std::to_string(i) + ".Tic");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    DirListingCache cache;
    for (int i = 0; i < kFiles; ++i) {
        // The case is swapped in both the letter and the extension, so no lookup matches the
        // stored spelling exactly.
        ASSERT_EQ(cache.find(tree.root(), "f" + std::to_string(i) + ".TIC"),
                  "F" + std::to_string(i) + ".Tic");
    }
    EXPECT_EQ(cache.reads(), 1);
    EXPECT_FALSE(cache.find(tree.root(), "missing"));  // a miss with an unchanged directory
    EXPECT_EQ(cache.reads(), 1);
}

TEST(DirListingCache, OwnChangesDoNotForceRereads) {
    testing::TestTree tree;
    DirListingCache cache;
    // Lists the still empty directory, which is the single read counted below; without it the
    // directory would not be cached and note_added would do nothing.
    EXPECT_FALSE(cache.find(tree.root(), "x"));
    for (int i = 0; i < 200; ++i) {
        const std::string name = "N" + std::to_string(i);
        // A miss in each round compares the mtime, so it would force a read if the previous
        // note_added had not taken the new one.
        EXPECT_FALSE(cache.find(tree.root(), name));
        const int fd = ::open(tree.path(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        cache.note_added(tree.root(), name);
        EXPECT_EQ(cache.find(tree.root(), "n" + std::to_string(i)), name);
    }
    EXPECT_EQ(cache.reads(), 1);
    ASSERT_EQ(::unlink(tree.path("N7").c_str()), 0);
    cache.note_removed(tree.root(), "N7");
    // This miss also finds the recorded mtime current, because note_removed took it after the
    // unlink.
    EXPECT_FALSE(cache.find(tree.root(), "n7"));
    EXPECT_EQ(cache.reads(), 1);
}

// On a miss the caller's own stat of the directory stands for the cache's: a time equal to the
// listed one finds nothing without reading again, a newer one (another program added a name)
// reads the directory again and finds it.
TEST(DirListingCache, AMissTakesTheCallersDirectoryTime) {
    testing::TestTree tree;
    DirListingCache cache;
    struct stat before {};
    ASSERT_EQ(::stat(tree.root().c_str(), &before), 0);
    EXPECT_FALSE(cache.find(tree.root(), "x", before.st_mtim));
    EXPECT_EQ(cache.reads(), 1);
    const int fd = ::open(tree.path("Late.Tic").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(cache.find(tree.root(), "late.tic", before.st_mtim));
    EXPECT_EQ(cache.reads(), 1);
    timespec newer = before.st_mtim;
    ++newer.tv_sec;
    EXPECT_EQ(cache.find(tree.root(), "late.tic", newer), "Late.Tic");
    EXPECT_EQ(cache.reads(), 2);
}

TEST(DirListingCache, MissingDirectoryFindsNothing) {
    testing::TestTree tree;
    DirListingCache cache;
    EXPECT_FALSE(cache.find(tree.path("none"), "x"));
    cache.note_added(tree.path("none"), "x");  // not cached: nothing to keep true
    // Would find "x" if note_added had made an entry for a directory that was never listed.
    EXPECT_FALSE(cache.find(tree.path("none"), "x"));
}

// Through DosFs: writing thousands of new files into one directory, each name looked up first
// (and missing), reads the directory once, not once per name.
TEST(DirListingCache, DosFsCreatesManyFilesWithoutRereading) {
    testing::TestTree tree;
    tree.make_dir("HOLD");
    FixedClock clock(0);
    DosFs fs(tree.root(), DriveMap{}, clock);
    for (int i = 0; i < 3000; ++i) {
        // Starting at 100000 keeps each number at six digits.
        const std::string name = "hold\\VQ" + std::to_string(100000 + i) + ".TIC";
        ASSERT_FALSE(fs.exists(name));
        ASSERT_TRUE(fs.write_new_file_atomically(name, bytes("x")));
        Result<File> file = fs.open("hold\\vq" + std::to_string(100000 + i) + ".tic", OpenMode::Read);
        ASSERT_TRUE(file);
        // The path shows the stored spelling of both directory and file, though both were asked
        // for in lower case.
        ASSERT_EQ(file->path(), tree.path("HOLD/VQ" + std::to_string(100000 + i) + ".TIC"));
    }
    // Clashes and replacements move the directory's time but change no name.
    EXPECT_EQ(fs.write_new_file_atomically("hold\\vq100000.tic", bytes("y")).error_code(), EEXIST);
    // The temporary file and the rename change the directory's mtime, so the miss that follows
    // would read it again if DosFs had not recorded the new time.
    ASSERT_TRUE(fs.replace_file_atomically("hold\\vq100001.tic", bytes("z")));
    EXPECT_FALSE(fs.exists("hold\\missing.tic"));
    EXPECT_EQ(fs.directory_reads(), 2);  // the tree (to find HOLD) and HOLD itself
    // Neither the clash nor the replacement adds a name, so the count is that of the loop.
    EXPECT_EQ(tree.names("HOLD").size(), 3000u);
}

}  // namespace
}  // namespace marl
