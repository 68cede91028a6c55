/*
 * Exercises File through files opened by DosFs in a temporary tree. The tests write through the
 * File and then read the result back through the tree, so they see what reached the disk rather
 * than what the object reports. They cover positions and lengths, the effect of the open modes on
 * existing and missing files, and the state of a File after a move or a close.
 */
#include "shared/dos/file.h"

#include <cerrno>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "shared/dos/dos_fs.h"
#include "shared/dos/test_tree.h"

namespace marl {
namespace {

// The file system object is built from the tree and the clock, so both must be declared before it:
// members are initialized in the order of declaration.
class FileTest : public ::testing::Test {
protected:
    testing::TestTree tree;
    FixedClock clock{0};
    DosFs fs{tree.root(), DriveMap{}, clock};
};

TEST_F(FileTest, WriteSeekReadAndLength) {
    Result<File> file = fs.open("data.bin", OpenMode::ReadWriteCreate);
    ASSERT_TRUE(file) << file.status().message();
    ASSERT_TRUE(file->write_all("hello, world"));
    EXPECT_EQ(*file->size(), 12u);

    // Offset 7 is the "w" of "hello, world", which leaves 5 bytes for a buffer of 32.
    ASSERT_TRUE(file->seek(7));
    std::uint8_t buffer[32];
    Result<std::size_t> got = file->read(buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), *got), "world");  // short at the end

    got = file->read_at(0, std::span(buffer, 5));
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), *got), "hello");
    // Reading past the end is a success with 0 bytes, not an error.
    got = file->read_at(100, buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 0u);

    ASSERT_TRUE(file->set_length(5));
    // The length is now 5 of the former 12 bytes, and the end follows it.
    EXPECT_EQ(*file->seek_end(), 5u);
    ASSERT_TRUE(file->close());
    EXPECT_FALSE(file->is_open());
    EXPECT_EQ(tree.read("data.bin"), "hello");
}

TEST_F(FileTest, ModesCreateAppendAndTruncate) {
    tree.write("keep.txt", "old");
    {
        Result<File> file = fs.open("keep.txt", OpenMode::WriteCreate);  // never truncates
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write_all("N"));
    }
    // Writing starts at offset 0 and replaces one byte, so "old" becomes "Nld".
    EXPECT_EQ(tree.read("keep.txt"), "Nld");
    {
        Result<File> file = fs.open("keep.txt", OpenMode::Append);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->seek(0));  // appends go to the end whatever the position
        ASSERT_TRUE(file->write_all("+"));
    }
    EXPECT_EQ(tree.read("keep.txt"), "Nld+");
    {
        Result<File> file = fs.open("keep.txt", OpenMode::CreateTruncate, Share::DenyWrite);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write_all("new"));
    }
    EXPECT_EQ(tree.read("keep.txt"), "new");

    Result<File> missing = fs.open("missing.txt", OpenMode::Read);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.status().error_code(), ENOENT);
    // Opening for reading and writing must not create the file either, which the check of the tree
    // confirms.
    missing = fs.open("missing.txt", OpenMode::ReadWrite);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(tree.exists("missing.txt"));
}

TEST_F(FileTest, CreateNewRefusesAnExistingFileInAnyCase) {
    Result<File> created = fs.open("flag.bsy", OpenMode::CreateNew);
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->write_all("mine"));
    // The second spelling would be a new name to a case-sensitive host file system, so the refusal
    // has to come from a search without regard to case.
    for (const char* name : {"flag.bsy", "FLAG.BSY"}) {
        Result<File> again = fs.open(name, OpenMode::CreateNew);
        ASSERT_FALSE(again) << name;
        EXPECT_EQ(again.status().error_code(), EEXIST) << name;
    }
    EXPECT_EQ(tree.read("flag.bsy"), "mine");
    // The refused attempts must leave no second file behind.
    EXPECT_EQ(tree.names(), std::vector<std::string>{"flag.bsy"});
}

TEST_F(FileTest, CreatedModeFollowsUmask) {
    // The umask belongs to the whole process, so it is put back right after the open, before an
    // assertion can leave the test early. The value 022 takes the write permission from group and
    // others, which gives 0644.
    const mode_t old = ::umask(022);
    Result<File> file = fs.open("new.txt", OpenMode::CreateTruncate);
    ::umask(old);
    ASSERT_TRUE(file);
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FileTest, MovedFromAndClosedFilesReportErrors) {
    Result<File> opened = fs.open("a.txt", OpenMode::CreateTruncate);
    ASSERT_TRUE(opened);
    File moved = std::move(*opened);
    // The descriptor went to the new object; the old one must report EBADF instead of using it.
    EXPECT_FALSE(opened->is_open());
    EXPECT_TRUE(moved.is_open());
    Status write = opened->write_all("x");
    EXPECT_FALSE(write);
    EXPECT_EQ(write.error_code(), EBADF);
    ASSERT_TRUE(moved.close());
    EXPECT_TRUE(moved.close());  // closing twice is harmless
    std::uint8_t buffer[1];
    EXPECT_FALSE(moved.read(buffer));
    EXPECT_FALSE(moved.size());
}

TEST_F(FileTest, WriteToReadOnlyDescriptorFails) {
    tree.write("r.txt", "r");
    Result<File> file = fs.open("r.txt", OpenMode::Read);
    ASSERT_TRUE(file);
    Status status = file->write_all("x");
    // The File is open, so here the refusal comes from the system's write and not from the check
    // for a closed File.
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error_code(), EBADF);
    EXPECT_EQ(tree.read("r.txt"), "r");
}

}  // namespace
}  // namespace marl
