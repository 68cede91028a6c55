// What another local user of the node's machine can do to a run: hold a lock on something the
// run locks, or read what holds the node's passwords. The node's directories are as a node's
// usually are (0755 under umask 022, owned by the node's user); the other user is made for the
// test (as root; skipped otherwise).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/processor/node_tree.h"
#include "tests/support/second_user.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The tree opened to others as a node's directories are: every directory 0755.
void open_to_others(const NodeTree& node) {
    fs::permissions(node.root(), fs::perms(0755));
    for (const auto& entry : fs::recursive_directory_iterator(node.root())) {
        if (entry.is_directory()) fs::permissions(entry.path(), fs::perms(0755));
    }
}

// A lock taken by a user who can only read: on the configuration directory, on HOLD (both with
// flock, which needs only a descriptor open for reading) and on an area's duplicate database (a
// read lock on the world-readable file, as an older version left it). None may stall the run,
// defer the area or keep the clean-up from HOLD.
TEST(LocalUser, ALockTakenByAReadOnlyUserStallsNothing) {
    test::SecondUser other;
    if (!other.made()) GTEST_SKIP() << other.why();
    struct Case {
        std::string name;
        std::string path;  // under CFG
        test::SecondUser::Lock lock;
    } cases[] = {
        {"the configuration directory", "", test::SecondUser::Lock::FlockExclusive},
        {"HOLD", "HOLD", test::SecondUser::Lock::FlockExclusive},
        {"the area's duplicate database", "DUPES/TESTAREA.DUP", test::SecondUser::Lock::RecordRead},
    };
    for (const Case& c : cases) {
        NodeTree node;
        node.write(node.cfg() / "DUPES" / "TESTAREA.DUP", std::string("    OTHER.ZIP 1234ABCD", 21) + '\0');
        fs::permissions(node.cfg() / "DUPES" / "TESTAREA.DUP", fs::perms(0644));
        open_to_others(node);
        node.announce("A.TIC", "FOO.ZIP", "foo payload");
        ASSERT_TRUE(other.hold_lock((node.cfg() / c.path).string(), c.lock)) << c.name;
        const RunResult r = node.run();
        other.release_lock();
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
        EXPECT_EQ(r.out.find("in use"), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(r.out.find("No old tic deleted"), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(node.read(node.root() / "FILES" / "AREA1" / "FOO.ZIP"), "foo payload") << c.name;
        // The run's own locks cannot even be opened by the other user.
        EXPECT_EQ(mode_of(node.cfg() / "LOCKS"), 0700u) << c.name;
        EXPECT_FALSE(other.hold_lock((node.cfg() / "LOCKS" / "HOLD.LCK").string(),
                                     test::SecondUser::Lock::FlockShared))
            << c.name;
    }
}

// Under umask 022 what holds the nodes' passwords is the node's user's only: the TICs in HOLD
// (the downlink's Pw), and HOLD, DUPES, WORK and LOCKS themselves; another user can read none.
TEST(LocalUser, TheNodesSecretsAreNotReadableByAnotherUser) {
    test::SecondUser other;
    if (!other.made()) GTEST_SKIP() << other.why();
    const mode_t old_mask = ::umask(022);
    NodeTree node;
    node.areas[0].move.set("C:\\F\\");  // short: the message's subject names the file
    node.write_config();
    fs::create_directories(node.root() / "F");
    open_to_others(node);
    node.announce("A.TIC", "FOO.ZIP", "foo payload");
    const RunResult r = node.run();
    ::umask(old_mask);
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* dir : {"HOLD", "DUPES", "WORK", "LOCKS"}) {
        EXPECT_EQ(mode_of(node.cfg() / dir), 0700u) << dir;
    }
    std::vector<std::string> tics;
    for (const auto& entry : fs::directory_iterator(node.cfg() / "HOLD")) {
        tics.push_back(entry.path().string());
        EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
    }
    ASSERT_FALSE(tics.empty()) << r.out;
    EXPECT_NE(other.run("cat " + tics.front() + " >/dev/null 2>&1"), 0);
}

}  // namespace
}  // namespace marl::e2e
