/*
 * Runs Directory against a real temporary tree and checks the results from outside, through the
 * tree's own reads and name lists. The creation tests are parameterized, so each way of creating a
 * file must give the same visible outcome: whole contents, no replacing and no leftover names. The
 * plain tests after them cover listing by pattern, and opening both directly and through DosFs.
 */
#include "shared/dos/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/test_tree.h"

namespace marl {
namespace {

// The span only borrows the text, so the characters must outlive the call it is passed to.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// `hold` is declared after `tree`, so it is destroyed first and its descriptor is closed before
// the tree object goes.
class CreateFile : public ::testing::TestWithParam<CreateMethod> {
protected:
    void SetUp() override {
        tree.make_dir("HOLD");
        Result<Directory> opened = Directory::open(tree.path("HOLD"));
        ASSERT_TRUE(opened) << opened.status().message();
        hold = std::move(*opened);
    }
    testing::TestTree tree;
    Directory hold;
};

TEST_P(CreateFile, MakesOneEntryAndNeverReplaces) {
    ASSERT_TRUE(hold.create_file("VQ000001.TIC", bytes("first"), GetParam()));
    EXPECT_EQ(tree.read("HOLD/VQ000001.TIC"), "first");

    Status clash = hold.create_file("VQ000001.TIC", bytes("second"), GetParam());
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error_code(), EEXIST);
    // The message must carry the full host path of the target, not a temporary name or the bare
    // file name.
    EXPECT_NE(clash.message().find(tree.path("HOLD/VQ000001.TIC")), std::string::npos)
        << clash.message();
    EXPECT_EQ(tree.read("HOLD/VQ000001.TIC"), "first");

    // With empty data the write loop never runs, so the file must come from the creating and
    // naming steps alone.
    ASSERT_TRUE(hold.create_file("EMPTY.MSG", bytes(""), GetParam()));
    EXPECT_EQ(tree.read("HOLD/EMPTY.MSG"), "");
    // No temporary name is left behind, after a success or a clash.
    EXPECT_EQ(tree.names("HOLD"), (std::vector<std::string>{"EMPTY.MSG", "VQ000001.TIC"}));
}

TEST_P(CreateFile, TakesTheUsualPermissions) {
    // The umask belongs to the whole process, so it is fixed for one call and then put back. Files
    // are created with 0666, and 0666 without 022 is the 0644 expected below.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(hold.create_file("1.MSG", bytes("x"), GetParam()));
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("HOLD/1.MSG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // One link shows that the final name is the only one: a linked temporary name that stayed
    // would make it 2.
    EXPECT_EQ(st.st_nlink, 1u);
}

TEST_P(CreateFile, AFailureLeavesNothingBehind) {
    // A name longer than the file system takes fails only when the file gets its name, after
    // its data was written.
    Status status = hold.create_file(std::string(300, 'N'), bytes("data"), GetParam());
    // By temporary name the base is cut to 200 characters, so the temporary has 1 + 200 + 4 + 6 =
    // 211 and can be created; the rename to 300 characters then fails and the temporary is
    // unlinked.
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error_code(), ENAMETOOLONG);
    EXPECT_EQ(tree.names("HOLD"), std::vector<std::string>{});
}

TEST_P(CreateFile, OfTwoThreadsCreatingOneNameExactlyOneWins) {
    constexpr int kThreads = 4, kNames = 200;
    std::atomic<int> won{0}, clashed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < kNames; ++n) {
                const std::string text = std::to_string(t);
                // All threads share one Directory, whose serial for temporary names is atomic.
                // Each thread writes its own digit, so mixed or doubled contents would show in the
                // file's size.
                Status s = hold.create_file(std::to_string(n) + ".MSG", bytes(text), GetParam());
                (s ? won : clashed).fetch_add(1);
                if (!s) {
                    EXPECT_EQ(s.error_code(), EEXIST);
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(won.load(), kNames);
    // Each of the 200 names has one winner and three losers, so 600 calls must fail, and the check
    // above allows them only EEXIST.
    EXPECT_EQ(clashed.load(), kNames * (kThreads - 1));
    EXPECT_EQ(tree.names("HOLD").size(), static_cast<std::size_t>(kNames));
    EXPECT_EQ(tree.read("HOLD/7.MSG").size(), 1u);
}

// On a file system without O_TMPFILE the Unnamed runs fall back to the temporary-name path, so
// they still pass there.
INSTANTIATE_TEST_SUITE_P(EveryMethod, CreateFile,
                         ::testing::Values(CreateMethod::Unnamed, CreateMethod::TemporaryName,
                                           CreateMethod::InPlace));

TEST(Directory, ListsRegularFilesByPatternWithoutRegardToCase) {
    testing::TestTree tree;
    tree.make_dir("MAIL/SUB.MSG");
    for (const char* name : {"1.MSG", "22.msg", "3.Msg", ".4.MSG", "NOTE.TXT", "5.MSG.BAK"})
        tree.write(std::string("MAIL/") + name, "x");
    // A link's entry type does not tell what it points to, so the listing follows it with fstatat:
    // this one reaches a regular file, the next one nothing.
    ASSERT_EQ(::symlink("1.MSG", tree.path("MAIL/6.MSG").c_str()), 0);
    ASSERT_EQ(::symlink("NONE", tree.path("MAIL/7.MSG").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.path("MAIL/8.MSG").c_str(), 0600), 0);

    // The trailing slash is dropped on opening; otherwise path_of would give a doubled one.
    Result<Directory> mail = Directory::open(tree.path("MAIL") + "/");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->path(), tree.path("MAIL"));
    EXPECT_EQ(mail->path_of("1.MSG"), tree.path("MAIL/1.MSG"));
    std::vector<std::string> names;
    ASSERT_TRUE(mail->for_each_file("*.MSG", [&](std::string_view n) { names.emplace_back(n); }));
    // Entries come in whatever order the file system returns them, so they are sorted before
    // comparing.
    std::sort(names.begin(), names.end());
    // Hidden names, directories, pipes and dangling links are not normal files; a link to one is.
    EXPECT_EQ(names, (std::vector<std::string>{"1.MSG", "22.msg", "3.Msg", "6.MSG"}));

    // Each listing starts from the beginning.
    int again = 0;
    ASSERT_TRUE(mail->for_each_file("*.msg", [&](std::string_view) { ++again; }));
    EXPECT_EQ(again, 4);
}

TEST(Directory, OpenNamesTheCauseAndDosFsFindsItWhateverItsCase) {
    testing::TestTree tree;
    Result<Directory> missing = Directory::open(tree.path("NONE"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.status().error_code(), ENOENT);
    EXPECT_NE(missing.status().message().find(tree.path("NONE")), std::string::npos);

    tree.make_dir("Hold");
    FixedClock clock(0);
    DosFs fs(tree.root(), DriveMap{}, clock);
    // The text differs from the stored name in case and ends in a backslash; the path reported
    // must have the host's spelling.
    Result<Directory> hold = fs.open_directory("HOLD\\");
    ASSERT_TRUE(hold) << hold.status().message();
    EXPECT_EQ(hold->path(), tree.path("Hold"));
}

}  // namespace
}  // namespace marl
