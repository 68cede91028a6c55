/*
 * Runs the pending list against a real directory tree with a clock that the tests control. The
 * tests write entries, drain them and compare the exact bytes of the list and the flow files,
 * along with the counts and the log. Files are also changed directly in the tree, past the DosFs,
 * and fs.forget() is called before the DosFs looks at such a place again.
 */
#include "shared/records/bso_pending.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "shared/dos/clock.h"
#include "shared/dos/test_tree.h"

namespace marl {
namespace {

class PendingTest : public ::testing::Test {
protected:
    // Root zone 2 puts `node` in outb itself and sends `point`, of zone 1, to outb.001.
    BsoPlace place() const { return {tree.path("outb"), 2, 60}; }
    std::string list() const { return tree.path("marlock.pending"); }

    // The order of these members matters: `fs` is built from `tree` and `clock`, and the two
    // entries below call tic(), which reads `tree`.
    testing::TestTree tree;
    // The clock stands at the real time, so a flag file made by a test is fresh against the 60
    // minutes of place().
    FixedClock clock{std::time(nullptr)};
    DosFs fs{tree.root(), DriveMap{}, clock};
    std::ostringstream log;
    std::string tic(const char* name) const { return tree.path("HOLD/") + name; }
    // A drain drops entries whose TIC is missing, so both TICs must exist before a test begins.
    void SetUp() override {
        tree.make_dir("HOLD");
        tree.write("HOLD/VQ000001.TIC", "Area X\r\n");
        tree.write("HOLD/VQ000002.TIC", "Area X\r\n");
    }
    const PendingEntry node{{2, 250, 101, 0}, 'h', {"/f/NEWS.ZIP", tic("VQ000001.TIC")}};
    // The blank in "A B.ZIP" shows that fields are split at tabs alone.
    const PendingEntry point{{1, 100, 7, 3}, 'c', {"/f/A B.ZIP", tic("VQ000002.TIC")}};
};

TEST_F(PendingTest, EntriesReadBackAsWritten) {
    EXPECT_EQ(format_pending_entry(node),
              "2\t250\t101\t0\th\t/f/NEWS.ZIP\t" + tic("VQ000001.TIC") + "\n");
    ASSERT_TRUE(add_pending(fs, list(), node));
    ASSERT_TRUE(add_pending(fs, list(), point));
    const Result<PendingList> read = read_pending(fs, list());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries, (std::vector<PendingEntry>{node, point}));
    EXPECT_TRUE(read->unreadable.empty());

    std::filesystem::remove(tree.path("marlock.pending"));
    fs.forget();
    EXPECT_TRUE(read_pending(fs, list())->entries.empty());  // no list: nothing pending
}

TEST_F(PendingTest, LinesThatAreNoEntriesAreNeitherTakenNorDropped) {
    // The lines fail in turn for a missing seventh field, the unknown flavour 'x', a relative file
    // path, a zone above 65535, a node that is not a number, and no tabs at all.
    for (const char* line : {"2\t250\t101\t0\th\t/f/NEWS.ZIP", "2\t250\t101\t0\tx\t/f/A\t/n/B",
                             "2\t250\t101\t0\th\tf/A\t/n/B", "70000\t1\t1\t0\tf\t/f/A\t/n/B",
                             "2\t250\t10a\t0\tf\t/f/A\t/n/B", "garbage"})
        EXPECT_FALSE(parse_pending_entry(line)) << line;

    tree.write("marlock.pending", "garbage\n" + format_pending_entry(node));
    const Result<DrainResult> drained = drain_pending(fs, list(), place(), "test", log);
    ASSERT_TRUE(drained);
    EXPECT_EQ(drained->appended, 1u);
    // The good entry has left the list, while the line that could not be read stays byte for byte.
    EXPECT_EQ(tree.read("marlock.pending"), "garbage\n");
    EXPECT_NE(log.str().find("Unreadable line kept in " + list() + ": garbage"), std::string::npos);
}

TEST_F(PendingTest, DrainAppendsWhatCanGoAndKeepsTheBusy) {
    ASSERT_TRUE(add_pending(fs, list(), node));
    ASSERT_TRUE(add_pending(fs, list(), point));
    // The flag must lie where flow_file puts it for 1:100/7.3: net 100 and node 7 give 00640007,
    // and the point gives 00000003.
    tree.make_dir("outb.001/00640007.pnt");
    tree.write("outb.001/00640007.pnt/00000003.bsy", "");  // the point is busy

    Result<DrainResult> drained = drain_pending(fs, list(), place(), "test", log);
    ASSERT_TRUE(drained);
    EXPECT_EQ(drained->appended, 1u);
    EXPECT_EQ(drained->waiting, 1u);
    EXPECT_EQ(clock.slept_ms(), 0);  // a drain never waits for a busy node
    EXPECT_EQ(tree.read("outb/00fa0065.hlo"), "/f/NEWS.ZIP\n^" + tic("VQ000001.TIC") + "\n");
    // The busy entry is formatted anew from its parsed form, so this also shows that the round
    // trip changes nothing.
    EXPECT_EQ(tree.read("marlock.pending"), format_pending_entry(point));
    EXPECT_NE(log.str().find("Pending files for 2:250/101 added to " + tree.path("outb") +
                             "/00fa0065.hlo: " + tic("VQ000001.TIC")),
              std::string::npos)
        << log.str();

    // Free again: the next drain empties the list (the file stays, empty: a process waiting for
    // its lock must not be left writing into a removed file).
    std::filesystem::remove(tree.path("outb.001/00640007.pnt/00000003.bsy"));
    fs.forget();
    drained = drain_pending(fs, list(), place(), "test", log);
    ASSERT_TRUE(drained);
    EXPECT_EQ(drained->appended, 1u);
    EXPECT_EQ(tree.read("outb.001/00640007.pnt/00000003.clo"),
              "/f/A B.ZIP\n^" + tic("VQ000002.TIC") + "\n");
    EXPECT_EQ(tree.read("marlock.pending"), "");

    // An entry whose lines are in the flow file already (the list was rewritten only in part
    // before a crash) is taken as done, not appended twice.
    tree.write("marlock.pending", format_pending_entry(node));
    fs.forget();
    drained = drain_pending(fs, list(), place(), "test", log);
    // Lines found in the flow file already count as appended, which is what lets the entry leave
    // the list.
    EXPECT_EQ(drained->appended, 1u);
    EXPECT_EQ(tree.read("outb/00fa0065.hlo"), "/f/NEWS.ZIP\n^" + tic("VQ000001.TIC") + "\n");
}

TEST_F(PendingTest, AnEntryWhoseTicIsGoneIsDropped) {
    ASSERT_TRUE(add_pending(fs, list(), node));
    ASSERT_TRUE(add_pending(fs, list(), point));
    // The TIC goes after the entry was added, so the list still names a file that the drain cannot
    // find.
    std::filesystem::remove(tree.path("HOLD/VQ000001.TIC"));
    const Result<DrainResult> drained = drain_pending(fs, list(), place(), "test", log);
    ASSERT_TRUE(drained);
    EXPECT_EQ(drained->dropped, 1u);
    EXPECT_EQ(drained->appended, 1u);
    // The drop comes before the append is tried, so no flow file appears for this node.
    EXPECT_FALSE(tree.exists("outb/00fa0065.hlo"));
    // One entry was dropped and the other appended, so nothing is left to keep.
    EXPECT_EQ(tree.read("marlock.pending"), "");
    EXPECT_NE(log.str().find("Pending files for 2:250/101 dropped: " + tic("VQ000001.TIC") +
                             " is gone"),
              std::string::npos)
        << log.str();
}

TEST_F(PendingTest, NoListIsNothingToDo) {
    const Result<DrainResult> drained = drain_pending(fs, list(), place(), "test", log);
    ASSERT_TRUE(drained);
    EXPECT_EQ(drained->appended + drained->waiting, 0u);
    // The drain opens the list without creating it; add_pending is the call that does.
    EXPECT_FALSE(tree.exists("marlock.pending"));
    EXPECT_FALSE(tree.exists("outb"));
}

TEST_F(PendingTest, AListLockedByAnotherProgramIsAnErrorNotALoss) {
    ASSERT_TRUE(add_pending(fs, list(), node));
    // A second DosFs on the same tree plays the other program and holds the list until the test
    // ends.
    DosFs other{tree.root(), DriveMap{}, clock};
    Result<File> held = other.open("marlock.pending", OpenMode::ReadWrite, Share::DenyWrite);
    ASSERT_TRUE(held);
    EXPECT_FALSE(add_pending(fs, list(), point));
    EXPECT_FALSE(drain_pending(fs, list(), place(), "test", log));
    // The drain fails at the lock, before it looks at an entry, so the outbound is not even
    // created.
    EXPECT_FALSE(tree.exists("outb"));
    // The refused add left no trace either: the list still holds the first entry alone.
    EXPECT_EQ(tree.read("marlock.pending"), format_pending_entry(node));
}

}  // namespace
}  // namespace marl
