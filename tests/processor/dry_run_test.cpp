// --dry-run: every TIC's verdict on the log, and not one byte, name or time stamp of the tree
// changed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "tests/processor/node_tree.h"
#include "tests/support/test_files.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

// Every entry under `root`: its type, size, mode, modification and change times (nanoseconds)
// and, for files, its bytes. A rename, a write, a created or removed entry all show.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::string item = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec) + " " +
                           std::to_string(st.st_ctim.tv_sec) + "." +
                           std::to_string(st.st_ctim.tv_nsec);
        if (S_ISREG(st.st_mode)) item += " " + test::read_file(entry.path());
        out[fs::relative(entry.path(), root).string()] = item;
    }
    struct stat st {};
    ::lstat(root.c_str(), &st);
    out["."] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    return out;
}

void short_area(NodeTree& node) {
    node.areas[0].move.set("C:\\F\\");
    node.write_config();
    fs::create_directories(node.root() / "F");
}

TEST(DryRun, GivesEveryVerdictAndLeavesTheTreeAsItWas) {
    NodeTree node;
    short_area(node);
    node.write(node.cfg() / "marlock.toml", "[inbound]\nbde_grace_hours = 2\n");
    node.write(node.root() / "F" / "FOO.ZIP", "an older FOO.ZIP");
    node.announce("A.TIC", "FOO.ZIP", "foo payload");                    // accepted
    node.announce("B.TIC", "BAR.ZIP", "bar payload", "NOPE");            // BAR
    node.announce("C.TIC", "BAZ.ZIP", "baz payload", "TESTAREA", false);  // waits for its file
    node.announce("D.TIC", "QUX.ZIP", "qux payload", "TESTAREA", false);  // BDE: no file
    fs::create_directories(node.in() / "QUX.ZIP");  // a directory where the file should be
    node.announce("E.TIC", "FOO.ZIP", "foo payload");  // the same file again: a duplicate
    // An old outbound TIC that a real run would clean up, and a claim that an earlier run left
    // (a real run would finish it), in the one-TIC form of earlier versions.
    node.write(node.cfg() / "HOLD" / "VQ000001.TIC", "orphan");
    node.announce("F.TIC", "F.ZIP", "f payload");
    node.write(node.cfg() / "WORK" / "F.JOB",
               "MARLOCK JOB 1\ntic C:\\IN\\F.TIC\nfrom C:\\IN\\F.ZIP\nmove C:\\F\\F.ZIP\n"
               "time 0\narea " + std::string(2 * 201, '0') + "\nbytes 3\nTIC\nclaimed\n");
    const auto before = snapshot(node.root());

    const RunResult r = node.run({"--dry-run"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(snapshot(node.root()), before);

    EXPECT_NE(r.out.find("  Dry run: accepted: the file would be stored as C:\\F\\FOO.ZIP, "
                         "replacing the older file of that name\n"
                         "  Dry run: it would be listed in C:\\F\\FILES.BBS\n"
                         "  Dry run: it would be sent to 2:250/102\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Bad Tic: Unknown Area\nrename to C:\\IN\\B.BAR\n"
                         "  Dry run: refused BAR: not renamed, C:\\IN\\B.TIC stays as it is\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("  Deferred C:\\IN\\C.TIC: its file BAZ.ZIP is not here yet"),
              std::string::npos);
    EXPECT_NE(r.out.find("  rename to C:\\IN\\D.BDE\n"
                         "  Dry run: refused BDE: not renamed, C:\\IN\\D.TIC stays as it is\n"),
              std::string::npos);
    // Whichever of A and E the directory lists first is accepted, the other is its duplicate.
    EXPECT_NE(r.out.find("  Bad Tic: Duplicate File.\n  rename to C:\\IN\\"), std::string::npos);
    EXPECT_NE(r.out.find(".BDP\n  Dry run: refused BDP: not renamed"), std::string::npos);
    EXPECT_NE(r.out.find(summary("dry run, nothing changed: 1 accepted, 3 refused (BAR 1, BDE 1, "
                                 "BDP 1), 1 sent, 1 deferred")),
              std::string::npos);
    EXPECT_NE(r.out.find("  Dry run: C:\\IN\\F.TIC is claimed by an earlier run (WORK\\F.JOB): a "
                         "run would finish its work first\n"),
              std::string::npos);
    EXPECT_EQ(r.out.find("TIC FILE: C:\\IN\\F.TIC"), std::string::npos);
    // The end-of-run clean-ups are not run either.
    EXPECT_EQ(r.err.find("Checking for old tic files"), std::string::npos);
}

TEST(DryRun, ExitsZeroWhenEveryTicWouldBeAccepted) {
    NodeTree node;
    short_area(node);
    node.announce("A.TIC", "FOO.ZIP", "foo payload");
    const auto before = snapshot(node.root());
    const RunResult r = node.run({"--dry-run"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(snapshot(node.root()), before);
    // A real run afterwards does what the dry run said.
    const RunResult real = node.run();
    EXPECT_EQ(real.status, 0);
    EXPECT_NE(real.out.find("  Stored C:\\F\\FOO.ZIP\n  Listed C:\\F\\FILES.BBS\n  Sent 2:250/102: "),
              std::string::npos);
}

}  // namespace
}  // namespace marl::e2e
