/*
 * Checks move_file and copy_into_place against real directories and files. Each test writes its
 * files, opens the inbound one through checked() and only then moves or copies it, so that the
 * open file and its name can be made to part in between. The outcome is read back from the
 * directory listings, the contents and the text gathered in log_. Calling copy_into_place directly
 * tests the copy on one file system, while CrossFileSystem puts the area on another so that
 * move_file itself has to copy.
 */
#include "processor/file_placement.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "shared/dos/clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace stdfs = std::filesystem;

using test::read_file;
using test::write_file;

// Directory iteration also yields names that begin with a dot, so a hidden temporary file left
// behind breaks an exact comparison with the expected set.
std::set<std::string> names_in(const stdfs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A node with an inbound and an area directory; `area_base` may lie on another file system.
class FilePlacement : public ::testing::Test {
protected:
    // The set-up proper is in init, so that a derived fixture can choose another base for the
    // area.
    void SetUp() override { init(stdfs::temp_directory_path()); }
    void init(const stdfs::path& area_base) {
        root_dir_ = std::make_unique<test::TempDir>("placement", stdfs::temp_directory_path());
        root_ = root_dir_->path();
        inbound_ = root_ / "in";
        stdfs::create_directories(inbound_);
        // With the default base the area sits beside the inbound under one root, so a move between
        // them is a plain rename.
        if (area_base == stdfs::temp_directory_path()) {
            area_ = root_ / "files";
        } else {
            area_dir_ = std::make_unique<test::TempDir>("placement", area_base);
            area_ = area_dir_->path() / "files";
        }
        stdfs::create_directories(area_);
        fs_ = std::make_unique<DosFs>(root_.string(), DriveMap{}, clock_);
    }
    std::string in_text(std::string_view name) const { return (inbound_ / name).string(); }
    // The inbound file as its check leaves it: open for reading and writing.
    File checked(std::string_view name) {
        Result<File> file = fs_->open(in_text(name), OpenMode::ReadWrite);
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // File; the exception fails the test instead.
        if (!file) throw std::runtime_error(file.status().message());
        return std::move(*file);
    }
    std::string area_text(std::string_view name) const { return (area_ / name).string(); }

    // Declared before fs_, which is built with it, so the clock is destroyed after the file
    // system.
    FixedClock clock_{1'000'000'000};
    std::unique_ptr<test::TempDir> root_dir_, area_dir_;
    stdfs::path root_, inbound_, area_;
    std::unique_ptr<DosFs> fs_;
    std::ostringstream log_;
};

TEST_F(FilePlacement, RenameReplacesAnOlderLongerFileAndLeavesTheTic) {
    write_file(inbound_ / "FOO.ZIP", "new");
    write_file(inbound_ / "ABC.TIC", "Area X\r\n");
    // 29 bytes against the 3 of the new file: writing over it without cutting it would leave the
    // old tail in view.
    write_file(area_ / "foo.zip", "an older and much longer file");

    File held = checked("FOO.ZIP");
    ASSERT_TRUE(move_file(*fs_, held, in_text("FOO.ZIP"), area_text("FOO.ZIP"), log_));
    // The TIC is the processor's to delete, once all its work is done.
    EXPECT_EQ(names_in(inbound_), std::set<std::string>{"ABC.TIC"});
    // The older file is found without regard to case and replaced under its stored name.
    EXPECT_EQ(names_in(area_), std::set<std::string>{"foo.zip"});
    EXPECT_EQ(read_file(area_ / "foo.zip"), "new");
    EXPECT_EQ(log_.str(), "");
}

TEST_F(FilePlacement, AreaDirectoryThatIsTheInboundKeepsTheFile) {
    write_file(inbound_ / "FOO.ZIP", "data");
    write_file(inbound_ / "ABC.TIC", "tic");
    File held = checked("FOO.ZIP");
    // Source and destination are one file whose name differs only in case, so clearing the
    // destination first would lose the data. The file has to survive under its stored name,
    // FOO.ZIP.
    ASSERT_TRUE(move_file(*fs_, held, in_text("FOO.ZIP"), in_text("foo.zip"), log_));
    EXPECT_EQ(names_in(inbound_), (std::set<std::string>{"ABC.TIC", "FOO.ZIP"}));
    EXPECT_EQ(read_file(inbound_ / "FOO.ZIP"), "data");
    auto placed = fs_->stat(in_text("foo.zip"));
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->size, 4u);
}

TEST_F(FilePlacement, CopyEnginesGiveTheExactFileAndKeepItsDate) {
    std::string data;
    // The 300,000 bytes are fewer than kCopyBufferSize (1,048,576), so they fit in the copy buffer
    // at once.
    for (int i = 0; i < 300'000; ++i) data += static_cast<char>('a' + i % 26);
    for (CopyEngine engine : {CopyEngine::KernelFirst, CopyEngine::BufferOnly}) {
        SCOPED_TRACE(engine == CopyEngine::KernelFirst ? "kernel" : "buffer");
        write_file(inbound_ / "BIG.DAT", data);
        // Set after the write, which would itself renew the times. The second element is the
        // modification time, the one compared below.
        const struct timespec stamp[2] = {{400'000'000, 0}, {400'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (inbound_ / "BIG.DAT").c_str(), stamp, 0), 0);
        // 5,000 bytes longer than the source, so the exact comparison fails if anything of the old
        // file remains.
        write_file(area_ / "BIG.DAT", std::string(data.size() + 5000, 'x'));

        File held = checked("BIG.DAT");
        ASSERT_TRUE(copy_into_place(*fs_, held, area_text("BIG.DAT"), engine));
        EXPECT_EQ(read_file(area_ / "BIG.DAT"), data);
        EXPECT_EQ(names_in(area_), std::set<std::string>{"BIG.DAT"});  // no temporary left
        struct stat st {};
        ASSERT_EQ(::stat((area_ / "BIG.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 400'000'000);
        EXPECT_TRUE(stdfs::exists(inbound_ / "BIG.DAT"));  // the copy alone leaves the source
    }
}

TEST_F(FilePlacement, EmptyFileIsCopied) {
    write_file(inbound_ / "EMPTY.TXT", "");
    // A copy that stops at once because there is nothing to read must still replace these 12 bytes
    // with an empty file.
    write_file(area_ / "EMPTY.TXT", "old contents");
    File held = checked("EMPTY.TXT");
    ASSERT_TRUE(copy_into_place(*fs_, held, area_text("EMPTY.TXT")));
    EXPECT_EQ(stdfs::file_size(area_ / "EMPTY.TXT"), 0u);
}

TEST_F(FilePlacement, FailedMoveLeavesFileAndTicAndSaysSo) {
    struct Case {
        // Shown by SCOPED_TRACE when a check fails, to tell which case it was; `destination` is
        // relative to the area directory.
        const char* what;
        std::function<void(const stdfs::path& area)> arrange;
        std::string destination;
    };
    const Case cases[] = {
        {"missing area directory", [](const stdfs::path&) {}, "nowhere/FOO.ZIP"},
        {"a directory in the way", [](const stdfs::path& a) { stdfs::create_directories(a / "FOO.ZIP" / "sub"); },
         "FOO.ZIP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One log_ serves both rounds, so the line of the first must not be there when the second
        // is checked.
        log_.str("");
        write_file(inbound_ / "FOO.ZIP", "payload");
        write_file(inbound_ / "ABC.TIC", "tic");
        c.arrange(area_);
        const std::string dest = area_text(c.destination);
        File held = checked("FOO.ZIP");
        EXPECT_FALSE(move_file(*fs_, held, in_text("FOO.ZIP"), dest, log_));
        EXPECT_EQ(read_file(inbound_ / "FOO.ZIP"), "payload");
        EXPECT_EQ(read_file(inbound_ / "ABC.TIC"), "tic");
        EXPECT_NE(log_.str().find("Unable to move " + in_text("FOO.ZIP") + " to " + dest),
                  std::string::npos)
            << log_.str();
        EXPECT_EQ(log_.str().back(), '\n');
    }
}

TEST_F(FilePlacement, FailedCopyLeavesNoTemporaryAndTheOldFile) {
    write_file(inbound_ / "FOO.ZIP", "payload");
    stdfs::create_directories(area_ / "FOO.ZIP" / "sub");  // rename over it must fail
    File held = checked("FOO.ZIP");
    EXPECT_FALSE(copy_into_place(*fs_, held, area_text("FOO.ZIP")));
    // The rename is the last step of the copy, so the temporary file had been written by the time
    // of the failure and has to be removed again.
    EXPECT_EQ(names_in(area_), std::set<std::string>{"FOO.ZIP"});
    EXPECT_TRUE(stdfs::is_directory(area_ / "FOO.ZIP" / "sub"));
    EXPECT_EQ(read_file(inbound_ / "FOO.ZIP"), "payload");
}

TEST_F(FilePlacement, MissingSourceIsAFailureThatKeepsTheTic) {
    write_file(inbound_ / "ABC.TIC", "tic");
    write_file(inbound_ / "GONE.ZIP", "gone before its move");
    File held = checked("GONE.ZIP");
    // The open handle still reaches the data after the name is gone, yet the move has to fail,
    // since there is no name left to rename.
    stdfs::remove(inbound_ / "GONE.ZIP");
    EXPECT_FALSE(move_file(*fs_, held, in_text("GONE.ZIP"), area_text("GONE.ZIP"), log_));
    EXPECT_TRUE(stdfs::exists(inbound_ / "ABC.TIC"));
    EXPECT_FALSE(log_.str().empty());
}

// The name's file replaced after the check (by a link to a file of the node's user, say): the
// move refuses it and leaves it where it was found, and the area's older file stays.
TEST_F(FilePlacement, FileThatTookTheCheckedOnesNameIsNotMoved) {
    write_file(inbound_ / "FOO.ZIP", "checked");
    write_file(root_ / "private", "the node's own secret");
    write_file(area_ / "FOO.ZIP", "older");
    File held = checked("FOO.ZIP");
    stdfs::create_symlink(root_ / "private", inbound_ / ".link");
    // The link is made under another name because create_symlink fails on an existing one; the
    // rename then replaces FOO.ZIP while `held` stays on the checked file.
    stdfs::rename(inbound_ / ".link", inbound_ / "FOO.ZIP");

    const Status moved = move_file(*fs_, held, in_text("FOO.ZIP"), area_text("FOO.ZIP"), log_);
    // The distinct code tells this refusal from an ordinary failed move.
    EXPECT_EQ(moved.error_code(), kReplacedAfterCheck);
    EXPECT_EQ(read_file(area_ / "FOO.ZIP"), "older");
    // is_symlink looks at the link itself, not at its target, so this shows that the link was put
    // back as it was.
    EXPECT_TRUE(stdfs::is_symlink(inbound_ / "FOO.ZIP"));
    EXPECT_EQ(log_.str(), "  " + in_text("FOO.ZIP") +
                              " is not the file that was checked: another took its name\n");
}

// The copy reads the checked file's descriptor, not the name.
TEST_F(FilePlacement, CopyIsOfTheCheckedFile) {
    write_file(inbound_ / "FOO.ZIP", "checked");
    File held = checked("FOO.ZIP");
    write_file(inbound_ / ".other", "another file");
    // A rename gives the name to a different file. Rewriting FOO.ZIP in place could change the
    // very file that `held` has open, and the test would prove nothing.
    stdfs::rename(inbound_ / ".other", inbound_ / "FOO.ZIP");
    ASSERT_TRUE(copy_into_place(*fs_, held, area_text("FOO.ZIP")));
    EXPECT_EQ(read_file(area_ / "FOO.ZIP"), "checked");
}

// The real thing: inbound on one file system, the area on another (tmpfs when it differs).
class CrossFileSystem : public FilePlacement {
protected:
    // Does not call the base SetUp, as init must run once, with the other base. A skip here also
    // keeps the test body from running with fs_ unset.
    void SetUp() override {
        struct stat a {}, b {};
        // Equal device numbers mean one file system, where the rename would succeed and the copy
        // would go untested.
        if (::stat(stdfs::temp_directory_path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 ||
            a.st_dev == b.st_dev) {
            GTEST_SKIP() << "no second file system at /dev/shm";
        }
        init("/dev/shm");
    }
};

TEST_F(CrossFileSystem, MoveCopiesOverAnOlderLongerFileThenDeletesTheSource) {
    write_file(inbound_ / "FOO.ZIP", "the file that arrived");
    write_file(inbound_ / "ABC.TIC", "tic");
    write_file(area_ / "FOO.ZIP", std::string(10'000, 'o'));

    File held = checked("FOO.ZIP");
    ASSERT_TRUE(move_file(*fs_, held, in_text("FOO.ZIP"), area_text("FOO.ZIP"), log_))
        << log_.str();
    EXPECT_EQ(read_file(area_ / "FOO.ZIP"), "the file that arrived");
    EXPECT_EQ(names_in(area_), std::set<std::string>{"FOO.ZIP"});
    // Unlike copy_into_place alone, move_file deletes the source once the copy is in place; the
    // TIC stays.
    EXPECT_EQ(names_in(inbound_), std::set<std::string>{"ABC.TIC"});
    EXPECT_EQ(log_.str(), "");
}

}  // namespace
}  // namespace marl
