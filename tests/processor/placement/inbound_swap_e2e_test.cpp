// A local user who can write the inbound (binkd's is often shared) against the file checks: a
// link renamed over an announced file between its check and its move, a TIC of the same name
// written over a claimed one before its deletion, a hard link to another user's file and a file
// of another user. The races are made to happen on cue by a rename hook preloaded into marlock
// (tests/support/rename_hook.cpp), which does the other user's rename just before marlock's.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "tests/processor/placement/placement_node.h"

namespace marl::placement_e2e {
namespace {

namespace stdfs = std::filesystem;

constexpr std::time_t kFileDate = 762868800;  // 1994-03-05 12:00:00 UTC

// The wrapper that runs marlock with the hook: `swap_from` is renamed to `swap_to` just before
// marlock's first rename of a file named `name`.
std::vector<std::string> swap_before_rename(const std::string& name, const stdfs::path& swap_from,
                                            const stdfs::path& swap_to) {
    return {"/usr/bin/env", std::string("LD_PRELOAD=") + RENAME_HOOK, "MARL_HOOK_RENAME_OF=" + name,
            "MARL_HOOK_SWAP_FROM=" + swap_from.string(), "MARL_HOOK_SWAP_TO=" + swap_to.string(),
            // The hook comes before a sanitizer's runtime, which would otherwise refuse to start.
            "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The link takes the checked file's name just before its rename into the area: the file that was
// checked is not moved, the link is put back, and the private file it leads to is nowhere
// stored, listed or sent. With the area on another file system (the copy path) the checked file
// is copied from its descriptor and the link is left where it was found.
TEST(InboundSwap, ALinkRenamedOverTheCheckedFileIsNeverStoredListedOrSent) {
    const std::string secret = "the node user's private key\n";
    for (const bool other_fs : {false, true}) {
        SCOPED_TRACE(other_fs ? "area on another file system" : "area on the inbound's");
        PlacementNode node;
        if (other_fs && !node.second_is_other_fs) continue;
        if (other_fs) node.areas[0].move.set("D:\\A\\");
        stdfs::create_directories(node.second / "A");
        node.write_config();
        write_file(node.root / "private", secret);
        node.receive("NASA", "FOO.ZIP", "the announced file", "Moon", kFileDate);
        stdfs::create_symlink(node.root / "private", node.dir("I") / ".swap");

        const RunResult r = node.run_wrapped(
            swap_before_rename("FOO.ZIP", node.dir("I") / ".swap", node.dir("I") / "FOO.ZIP"));
        ASSERT_EQ(r.status, 0) << r.out;
        for (const auto& [path, contents] : node.snapshot()) {
            if (path.ends_with("/private")) continue;
            EXPECT_FALSE(contains(contents, secret)) << path;
        }
        EXPECT_TRUE(stdfs::is_symlink(node.dir("I") / "FOO.ZIP"));
        EXPECT_FALSE(stdfs::is_symlink(node.dir("A") / "FOO.ZIP"));
        EXPECT_FALSE(stdfs::is_symlink(node.second / "A" / "FOO.ZIP"));
        if (other_fs) {
            EXPECT_EQ(read_file(node.second / "A" / "FOO.ZIP"), "the announced file");
            EXPECT_EQ(names_in(node.dir("I")), std::vector<std::string>{"FOO.ZIP"});
            continue;
        }
        EXPECT_TRUE(contains(r.out, "  C:\\I\\FOO.ZIP is not the file that was checked: another "
                                    "took its name\n  It was moved to C:\\A\\FOO.ZIP and is put "
                                    "back\n  file was replaced in the inbound directory after its "
                                    "check\n  Bad Tic: file doesn't exist\n  rename to "
                                    "C:\\I\\IN000001.BDE\n"))
            << r.out;
        EXPECT_EQ(names_in(node.dir("I")), (std::vector<std::string>{"FOO.ZIP", "IN000001.BDE"}));
        EXPECT_EQ(names_in(node.dir("A")), std::vector<std::string>{});
        EXPECT_EQ(names_in(node.dir("M")), std::vector<std::string>{});
        EXPECT_EQ(names_in(node.dir("C") / "HOLD"), std::vector<std::string>{});
        EXPECT_EQ(names_in(node.dir("C") / "WORK"), std::vector<std::string>{});
        // The refusal is done with: the next run finds nothing to do.
        const RunResult again = node.run();
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_EQ(names_in(node.dir("A")), std::vector<std::string>{});
    }
}

// A new TIC renamed over the claimed one while its work is done: the deletion at the
// acknowledgement leaves it, and the next run processes it.
TEST(InboundSwap, ATicWrittenOverAClaimedOneIsLeftForTheNextRun) {
    PlacementNode node;
    node.write_config();
    node.receive("NASA", "FOO.ZIP", "the first file", "Moon", kFileDate);
    node.receive("NASA", "BAR.ZIP", "the second file", "Mars", kFileDate, ".new");

    const RunResult r = node.run_wrapped(
        swap_before_rename("FOO.ZIP", node.dir("I") / ".new", node.dir("I") / "IN000001.TIC"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(node.dir("A") / "FOO.ZIP"), "the first file");
    EXPECT_EQ(names_in(node.dir("I")), (std::vector<std::string>{"BAR.ZIP", "IN000001.TIC"}));
    EXPECT_TRUE(contains(read_file(node.dir("I") / "IN000001.TIC"), "File BAR.ZIP\r\n"));

    const RunResult next = node.run();
    ASSERT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(read_file(node.dir("A") / "BAR.ZIP"), "the second file");
    EXPECT_EQ(names_in(node.dir("I")), std::vector<std::string>{});
}

// A second local user, made for the test.
uid_t other_user(const char* name) {
    const std::string add =
        std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + name +
        " 2>/dev/null";
    (void)std::system(add.c_str());  // it may exist from an earlier run
    const struct passwd* pw = ::getpwnam(name);
    if (pw == nullptr) throw std::runtime_error(std::string("cannot make the user ") + name);
    return pw->pw_uid;
}

// A hard link to another user's world-writable file, and a file of another user: that user could
// change what is stored and sent after its check, so both are refused, unless marlock.toml
// accepts that user's files.
TEST(InboundOwners, AHardLinkOrAFileOfAnotherUserIsRefusedUnlessTheirOwnerIsAccepted) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a second user needs root";
    const char* user = "marl-e2e-other";
    const uid_t uid = other_user(user);
    struct Case {
        const char* what;
        bool hard_link;
        std::string settings;
        std::string refusal;  // the cause line after the host path, or "" when accepted
    };
    const Case cases[] = {
        {"hard link to another user's file", true, "",
         " has 2 links: another name could change it"},
        {"file of another user", false, "",
         " belongs to uid " + std::to_string(uid) + " (" + user +
             "), not to a user the inbound takes files from ([inbound] owners in marlock.toml)"},
        {"file of a user named in owners", false,
         std::string("[inbound]\nowners = [\"") + user + "\"]\n", ""},
        {"file of a uid named in owners", false,
         "[inbound]\nowners = [" + std::to_string(uid) + "]\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacementNode node;
        node.write_config();
        if (!c.settings.empty()) write_file(node.dir("C") / "marlock.toml", c.settings);
        node.receive("NASA", "FOO.ZIP", "theirs", "Moon", kFileDate);
        const stdfs::path file = node.dir("I") / "FOO.ZIP";
        if (c.hard_link) {
            stdfs::rename(file, node.root / "theirs");
            stdfs::permissions(node.root / "theirs", stdfs::perms(0666));
            ASSERT_EQ(::chown((node.root / "theirs").c_str(), uid, uid), 0);
            stdfs::create_hard_link(node.root / "theirs", file);
        } else {
            ASSERT_EQ(::chown(file.c_str(), uid, uid), 0);
        }
        const RunResult r = node.run();
        ASSERT_EQ(r.status, 0) << r.out;
        if (c.refusal.empty()) {
            EXPECT_EQ(read_file(node.dir("A") / "FOO.ZIP"), "theirs");
            EXPECT_EQ(names_in(node.dir("I")), std::vector<std::string>{});
            continue;
        }
        EXPECT_TRUE(contains(r.out, "  " + file.string() + c.refusal +
                                        "\n  Bad Tic: file doesn't exist\n  rename to "
                                        "C:\\I\\IN000001.BDE\n"))
            << r.out;
        EXPECT_EQ(names_in(node.dir("A")), std::vector<std::string>{});
        EXPECT_EQ(names_in(node.dir("M")), std::vector<std::string>{});
        EXPECT_EQ(names_in(node.dir("I")), (std::vector<std::string>{"FOO.ZIP", "IN000001.BDE"}));
    }
}

}  // namespace
}  // namespace marl::placement_e2e
