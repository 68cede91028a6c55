// DosFs::open_regular: only a regular file is opened; a link (unless followed), a pipe, a device
// or a directory is refused at once, and nothing is written through it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "shared/dos/dos_fs.h"
#include "shared/dos/test_tree.h"

namespace marl {
namespace {

// One row of the table below. `name` is relative to the tree's root, which the fixture gives DosFs
// as its current directory.
struct RegularCase {
    const char* what;
    const char* name;
    OpenMode mode;
    Links links;
    int error;              // 0: opened
    const char* message;    // the end of the error's message
};

// googletest builds a new fixture for each test, so what one test creates or removes does not
// reach the next. `tree` and `clock` are declared ahead of `fs` because its initializer uses both.
class OpenRegularTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.make_dir("out");
        tree.make_dir("out/dir.bsy");
        tree.write("private", "secret\n");
        tree.write("out/plain.flo", "line\n");
        std::filesystem::create_symlink(tree.path("private"), tree.path("out/link.flo"));
        // "gone" is deliberately never created; the first test checks at its end that opening the
        // link did not create it.
        std::filesystem::create_symlink(tree.path("gone"), tree.path("out/dangling.flo"));
        std::filesystem::create_symlink("/dev/zero", tree.path("out/zero.tic"));
        // A fatal failure in SetUp skips the test body, so no test runs without the FIFO.
        ASSERT_EQ(::mkfifo(tree.path("out/fifo.flo").c_str(), 0600), 0);
    }
    testing::TestTree tree;
    FixedClock clock{0};
    DosFs fs{tree.root(), DriveMap{}, clock};
};

// Nobody holds the other end of the FIFO, so a plain blocking open for reading or appending would
// hang the test. In these rows the type check ahead of ::open refuses it first.
TEST_F(OpenRegularTest, OpensOnlyRegularFilesAndNeverWaits) {
    // The upper-case PLAIN.FLO also covers the lookup without regard to case. With Links::Refuse
    // the link itself is judged, so a dangling one is refused and not taken for a missing file;
    // with Links::Follow the target is, so zero.tic is reported as a character device.
    const RegularCase cases[] = {
        {"regular", "out/PLAIN.FLO", OpenMode::Read, Links::Refuse, 0, ""},
        {"regular, append", "out/plain.flo", OpenMode::Append, Links::Refuse, 0, ""},
        {"missing, created", "out/new.flo", OpenMode::Append, Links::Refuse, 0, ""},
        {"missing, read", "out/none.flo", OpenMode::Read, Links::Refuse, ENOENT, ""},
        {"link", "out/link.flo", OpenMode::Read, Links::Refuse, kNotRegularFile,
         "is a symbolic link, not a regular file"},
        {"link, append", "out/link.flo", OpenMode::Append, Links::Refuse, kNotRegularFile,
         "is a symbolic link, not a regular file"},
        {"link, truncate", "out/link.flo", OpenMode::CreateTruncate, Links::Refuse,
         kNotRegularFile, "is a symbolic link, not a regular file"},
        {"link followed", "out/link.flo", OpenMode::Read, Links::Follow, 0, ""},
        {"dangling link, append", "out/dangling.flo", OpenMode::Append, Links::Refuse,
         kNotRegularFile, "is a symbolic link, not a regular file"},
        {"link to a device, followed", "out/zero.tic", OpenMode::Read, Links::Follow,
         kNotRegularFile, "is a character device, not a regular file"},
        {"fifo", "out/fifo.flo", OpenMode::Read, Links::Refuse, kNotRegularFile,
         "is a FIFO, not a regular file"},
        {"fifo, append", "out/fifo.flo", OpenMode::Append, Links::Refuse, kNotRegularFile,
         "is a FIFO, not a regular file"},
        {"fifo, followed", "out/fifo.flo", OpenMode::ReadWriteCreate, Links::Follow,
         kNotRegularFile, "is a FIFO, not a regular file"},
        {"directory", "out/dir.bsy", OpenMode::Read, Links::Refuse, EISDIR, "is a directory"},
        {"directory, append", "out/dir.bsy", OpenMode::Append, Links::Refuse, EISDIR,
         "is a directory"},
    };
    for (const RegularCase& c : cases) {
        SCOPED_TRACE(c.what);
        Result<File> file = fs.open_regular(c.name, c.mode, c.links);
        if (c.error == 0) {
            EXPECT_TRUE(file) << file.status().message();
            continue;
        }
        // Ends the whole test at the first row wrongly opened, as there is no error to examine;
        // the EXPECT checks let later rows run. The trace names the row.
        ASSERT_FALSE(file);
        EXPECT_EQ(file.status().error_code(), c.error);
        EXPECT_TRUE(file.status().message().ends_with(c.message)) << file.status().message();
        // A refusal names the resolved host path, not the relative name passed in, so the tree's
        // root must appear in it.
        if (c.error != ENOENT) {
            EXPECT_NE(file.status().message().find(tree.root()), std::string::npos);
        }
    }
    EXPECT_EQ(tree.read("private"), "secret\n");  // neither written nor emptied through the link
    EXPECT_FALSE(tree.exists("gone"));             // nor created where the dangling link points
}

// The call without a Links argument follows the link and reports the type of `private`;
// Links::Refuse goes through lstat. For a directory, which is no link, refusing changes nothing.
TEST_F(OpenRegularTest, StatReportsALinkAsItselfWhenNotFollowed) {
    Result<DirEntry> followed = fs.stat("out/link.flo");
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->type, FileType::Regular);
    Result<DirEntry> own = fs.stat("out/link.flo", Links::Refuse);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->type, FileType::Link);
    Result<DirEntry> dir = fs.stat("out/dir.bsy", Links::Refuse);
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->type, FileType::Directory);
    EXPECT_EQ(file_type_text(FileType::Fifo), "a FIFO");
}

TEST_F(OpenRegularTest, RemovesOnlyAnEmptyDirectory) {
    tree.write("out/dir.bsy/inside", "x");
    EXPECT_EQ(fs.remove_directory("out/dir.bsy").error_code(), ENOTEMPTY);
    // `inside` is a file, so rmdir refuses it with ENOTDIR, and it is still there to be deleted
    // below.
    ASSERT_TRUE(fs.remove_directory("out/DIR.BSY/inside").error_code() == ENOTDIR);
    // Deleted without going through `fs`, whose cache is not told; rmdir goes by what is on disk,
    // so the next call succeeds.
    std::filesystem::remove(tree.path("out/dir.bsy/inside"));
    EXPECT_TRUE(fs.remove_directory("out/dir.bsy"));
    // The removal must show at once through the same DosFs, whose cached listing of `out` may have
    // held the name.
    EXPECT_FALSE(fs.exists("out/dir.bsy"));
}

}  // namespace
}  // namespace marl
