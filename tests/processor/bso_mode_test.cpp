// marlock with marlock.toml: a fault in it stops the run before any TIC is touched; in mode bso
// an accepted file goes out through the node's flow file, no netmail is written, and the TIC in
// HOLD lives as long as a flow line names it.
#include <gtest/gtest.h>

#include "tests/processor/node_tree.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPayload = "hello world\n";

std::vector<std::string> foo_tic() {
    return {"Area TESTAREA", "File FOO.ZIP", "Desc A test file", "From 2:250/101",
            "CRC " + crc_hex(kPayload), "To 2:250/999", "Seenby 2:250/101", "Pw SECRET"};
}

TEST(Settings, AFaultInMarlockTomlStopsTheRunBeforeAnyTic) {
    NodeTree node;
    node.write(node.in() / "A.TIC", tic(foo_tic()));
    node.write(node.in() / "FOO.ZIP", kPayload);
    node.write(node.cfg() / "marlock.toml", "[outbound]\nmode = \"bso\"\nzone = 2\nroot = \"x\"\n");
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 1);
    const std::string file = (node.cfg() / "marlock.toml").string();
    EXPECT_EQ(r.out, "Unable to read the node settings:\n" + file +
                         ":4: [outbound] root: unknown key\n" + file +
                         ":1: [outbound] bso: missing (mode \"bso\" needs the outbound root)\n");
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.TIC", "FOO.ZIP"}));
    EXPECT_EQ(node.names(node.cfg() / "HOLD"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(node.cfg() / "TIC_IN.USE"));
}

// binkd reads the outbound root: one that is not there (a typo in the setting) is never made,
// and the run stops before any TIC is touched, naming the root and the setting.
TEST(ModeBso, AMissingOutboundRootStopsTheRunAtStartUp) {
    for (const char* mode : {"bso", "both"}) {
        NodeTree node;
        node.write(node.cfg() / "marlock.toml", "[outbound]\nmode = \"" + std::string(mode) +
                                                    "\"\nbso = \"../OUTBX\"\nzone = 2\n");
        fs::create_directories(node.root() / "OUTB");  // binkd's, beside the misspelt one
        node.write(node.in() / "A.TIC", tic(foo_tic()));
        node.write(node.in() / "FOO.ZIP", kPayload);
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 1) << mode;
        EXPECT_EQ(r.out, "Unable to use the outbound root " + node.root().string() +
                             "/OUTBX: No such file or directory\n  set by [outbound] bso = "
                             "\"../OUTBX\" in " + (node.cfg() / "marlock.toml").string() +
                             "; it is not made, binkd reads the outbound there\n")
            << mode;
        EXPECT_FALSE(fs::exists(node.root() / "OUTBX")) << mode;
        EXPECT_EQ(node.names(node.root() / "OUTB"), std::vector<std::string>{}) << mode;
        EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.TIC", "FOO.ZIP"})) << mode;
        EXPECT_EQ(node.names(node.cfg() / "HOLD"), std::vector<std::string>{}) << mode;
        EXPECT_EQ(node.names(node.mail()), std::vector<std::string>{}) << mode;
        EXPECT_FALSE(fs::exists(node.cfg() / "WORK")) << mode;
        EXPECT_FALSE(fs::exists(node.cfg() / "TIC_IN.USE")) << mode;
    }
}

TEST(ModeBso, TheFileGoesOutByFlowFileAndItsTicStaysWhileListed) {
    NodeTree node;
    node.write(node.cfg() / "marlock.toml",
               "[outbound]\nmode = \"bso\"\nbso = \"../OUTB\"\nzone = 2\n");
    fs::create_directories(node.root() / "OUTB");
    node.write(node.in() / "A.TIC", tic(foo_tic()));
    node.write(node.in() / "FOO.ZIP", kPayload);
    RunResult r = node.run();
    ASSERT_EQ(r.status, 0) << r.out;

    // 2:250/102 is the one other node with send: its normal-flavour flow file.
    EXPECT_EQ(node.names(node.root() / "OUTB"), std::vector<std::string>{"00fa0066.flo"});
    const std::vector<std::string> hold = node.names(node.cfg() / "HOLD");
    ASSERT_EQ(hold.size(), 1u);
    const fs::path tic_path = node.cfg() / "HOLD" / hold[0];
    EXPECT_EQ(node.read(node.root() / "OUTB" / "00fa0066.flo"),
              (node.root() / "FILES" / "AREA1" / "FOO.ZIP").string() + "\n^" + tic_path.string() +
                  "\n");
    EXPECT_EQ(node.names(node.mail()), std::vector<std::string>{});
    // The uplink's To line is not passed on to the downlink: the TIC is addressed to it.
    const std::string sent = node.read(tic_path);
    EXPECT_EQ(sent.find("\r\nTo 2:250/999"), std::string::npos);
    EXPECT_NE(sent.find("\r\nTo 2:250/102\r\n"), std::string::npos);
    EXPECT_EQ(r.err.find("Deleting orphan tic"), std::string::npos);

    // A later run keeps the TIC while the line is unsent, and deletes it once the mailer has
    // marked the line sent (had it not deleted the TIC itself).
    r = node.run();
    EXPECT_TRUE(fs::exists(tic_path));
    node.write(node.root() / "OUTB" / "00fa0066.flo",
               "~" + (node.root() / "FILES" / "AREA1" / "FOO.ZIP").string() + "\n~^" +
                   tic_path.string() + "\n");
    r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(tic_path));
    EXPECT_NE(r.err.find("  Deleting orphan tic " + hold[0]), std::string::npos) << r.err;
}

}  // namespace
}  // namespace marl::e2e
