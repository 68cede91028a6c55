// `marlcfg init`: the starter configuration of a node without the BBS that passes its files to
// binkd. marlock runs on it as written and takes a TIC from its uplink; init never writes over a
// configuration.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/marlcfg/marlcfg_fixture.h"
#include "tests/support/crc_hex.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using marl::test::MarlcfgTest;
using marl::test::read_file;
using marl::test::snapshot;
using marl::test::ToolRun;
using marl::test::write_file;

class MarlcfgInitTest : public MarlcfgTest {
protected:
    ToolRun marlock() { return run_in_root(MARLOCK_BINARY, {"-c", "node"}); }
};

TEST_F(MarlcfgInitTest, MarlockRunsOnTheStarterAsWrittenAndPassesATicToBinkd) {
    const ToolRun init = marlcfg({"init", "node"});
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_THAT(init.out, HasSubstr("import " + (root_ / "node/node.toml").string()));
    for (const char* made : {"node/DIR.TIC", "node/NODES.TIC", "node/AREAS.TIC",
                             "node/marlock.toml", "node/node.toml", "node/DUPES", "node/HOLD",
                             "node/inbound", "node/netmail", "node/outbound", "node/files/starter"}) {
        EXPECT_TRUE(fs::exists(root_ / made)) << made;
    }
    const std::string settings = read_file(root_ / "node/marlock.toml");
    EXPECT_THAT(settings, HasSubstr("mode = \"bso\""));
    EXPECT_THAT(settings, HasSubstr("bbs = \"none\""));

    // An empty inbound.
    ToolRun run = marlock();
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    // A TIC from the uplink, with the password the starter gives it.
    const std::string payload = "a file for the starter area\n";
    std::string tic;
    for (const std::string& line :
         {std::string("Area STARTER"), std::string("File FOO.ZIP"), std::string("Desc A test file"),
          std::string("From 2:9999/1"), std::string("To 2:9999/999"),
          "CRC " + marl::test::crc_hex(payload), std::string("Seenby 2:9999/1"),
          std::string("Pw CHANGE1")}) {
        tic += line + "\r\n";
    }
    write_file(root_ / "node/inbound/A.TIC", tic);
    write_file(root_ / "node/inbound/FOO.ZIP", payload);
    run = marlock();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(read_file(root_ / "node/files/starter/FOO.ZIP"), payload);
    EXPECT_THAT(read_file(root_ / "node/files/starter/FILES.BBS"), HasSubstr("FOO.ZIP"));
    // The downlink 2:9999/2 gets it through its flow file in binkd's outbound, no netmail.
    const std::string flow = read_file(root_ / "node/outbound/270f0002.flo");
    EXPECT_THAT(flow, HasSubstr((root_ / "node/files/starter/FOO.ZIP").string() + "\n^"));
    EXPECT_EQ(marl::test::names_in(root_ / "node/inbound"), std::vector<std::string>{});
    EXPECT_EQ(marl::test::names_in(root_ / "node/netmail"), std::vector<std::string>{});
}

TEST_F(MarlcfgInitTest, TheUneditedDocumentImportsBackToTheSameFiles) {
    ASSERT_EQ(marlcfg({"init", "node"}).status, 0);
    const auto before = snapshot(root_);
    const ToolRun run = marlcfg({"-c", "node", "import", "node/node.toml", "--mkdirs"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(snapshot(root_), before);  // marlock.toml too, with its comments
}

TEST_F(MarlcfgInitTest, AnExistingConfigurationIsNeverWrittenOver) {
    for (const char* name : {"DIR.TIC", "NODES.TIC", "areas.tic", "marlock.toml", "node.toml"}) {
        const fs::path dir = root_ / (std::string("node-") + name);  // one per case
        fs::create_directory(dir);
        write_file(dir / name, "kept");
        const ToolRun run = marlcfg({"init", dir.filename().string()});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_THAT(run.err, HasSubstr((dir / name).string() + " exists already")) << run.err;
        EXPECT_EQ(marl::test::names_in(dir, marl::test::Listing::AllEntries),
                  std::vector<std::string>{name});
        EXPECT_EQ(read_file(dir / name), "kept");
    }
}

}  // namespace
