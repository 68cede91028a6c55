// The node's state files read back by a later run: a work journal or a pending list that names a
// file outside the node's directories (changed by hand, or by whoever could write them) makes
// the run neither move, send nor delete it: the entry is refused with a log line.
#include <gtest/gtest.h>

#include <filesystem>

#include "processor/journal_file.h"
#include "shared/dos/clock.h"
#include "tests/processor/placement/placement_node.h"

namespace marl::placement_e2e {
namespace {

namespace stdfs = std::filesystem;

// A claim left by a failed move, rewritten so that its file is a private one outside the node:
// the next run moves nothing and forwards nothing, and says which path it refused.
TEST(StateFiles, AJournalClaimOutsideTheNodesDirectoriesIsRefused) {
    PlacementNode node;
    const stdfs::path work = leave_a_claim(node);

    stdfs::create_directories(node.dir("P"));
    write_file(node.dir("P") / "KEY", "the node user's private key");
    FixedClock clock(0);
    DosFs fs(work.string(), DriveMap{}, clock);
    Result<JournalContents> left = read_journal(fs, "00000001.JOB");
    ASSERT_TRUE(left.is_ok());
    ASSERT_EQ(left->entries.size(), 1u);
    JobClaim claim = left->entries[0].claim;
    claim.from = (node.dir("P") / "KEY").string();
    write_file(work / "00000001.JOB", encode_journal_claim(0, claim));
    // Only the journal is left to work from.
    for (const std::string& name : names_in(node.dir("I"))) stdfs::remove(node.dir("I") / name);

    const RunResult r = node.run();
    EXPECT_NE(r.out.find("refused and dropped: " + claim.from +
                         " is outside the node's directories"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(node.dir("P") / "KEY"), "the node user's private key");
    EXPECT_FALSE(stdfs::exists(node.dir("A") / "FOO.ZIP"));
    EXPECT_EQ(names_in(node.dir("M")), std::vector<std::string>{});
}

// A pending line for a busy node that names a private file: the drain at the start of the next
// run drops it with a log line instead of handing the file to the mailer.
TEST(StateFiles, APendingLineOutsideTheNodesDirectoriesIsDropped) {
    PlacementNode node;
    node.write_config();
    write_file(node.dir("C") / "marlock.toml",
               "[outbound]\nmode = \"bso\"\nbso = \"../O\"\nzone = 2\n");
    stdfs::create_directories(node.dir("O"));  // binkd's outbound
    stdfs::create_directories(node.dir("P"));
    write_file(node.dir("P") / "KEY", "the node user's private key");
    write_file(node.dir("C") / "HOLD" / "VQ000001.TIC", "Area NASA\r\n");
    const std::string key = (node.dir("P") / "KEY").string();
    write_file(node.dir("C") / "marlock.pending",
               "2\t250\t101\t0\tf\t" + key + "\t" + (node.dir("C") / "HOLD" / "VQ000001.TIC").string() +
                   "\n");

    const RunResult r = node.run();
    EXPECT_NE(r.out.find("refused and dropped: " + key + " is outside the node's directories"),
              std::string::npos)
        << r.out;
    for (const std::string& name : names_in(node.dir("O"))) {
        EXPECT_EQ(read_file(node.dir("O") / name).find(key), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace marl::placement_e2e
