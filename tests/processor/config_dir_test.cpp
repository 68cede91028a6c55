// The configuration directory given with --config, and a node without the BBS.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "shared/records/host_records.h"
#include "tests/processor/node_tree.h"
#include "tests/support/test_files.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

// A node whose configuration names every directory relative to the configuration directory
// (..\IN\, ..\MAIL\, ..\F\, the host file base ..\FILES\), with the host configuration in the
// configuration directory itself and IVR unset, and two TICs in the inbound directory.
void make_relative(NodeTree& node) {
    node.dir.mail.set("..\\MAIL\\");
    node.dir.file.set("..\\IN\\");
    node.areas[0].move.set("..\\F\\");
    // A copy taken after the move path is set, so the second area keeps the first one's links and
    // other settings. Only the name, directory and host fields below differ.
    TICAREA host = node.areas[0];
    host.name.set("HOSTAREA");
    host.move.set("..\\G\\");
    host.num = 1;
    host.ivr.set("Uploads");
    node.areas.push_back(host);
    node.write_config();
    // Both target directories must exist before the run, since a TIC for an area whose directory
    // is missing is refused and the test needs two accepted ones.
    for (const char* d : {"F", "G"}) fs::create_directories(node.root() / d);
    ConfigRecord config;
    config.FilePath = "..\\FILES\\";
    config.FastIndexPath = "..\\FILES\\";
    const auto bytes = config.encode();
    node.write(node.cfg() / "CONFIG.IVR", std::string(bytes.begin(), bytes.end()));
    node.announce("A.TIC", "FOO.ZIP", "foo payload");
    node.announce("B.TIC", "BAR.ZIP", "bar payload", "HOSTAREA");
}

// Takes the program by value and returns the changed copy. The "=" in the prefix matters: IVR=x is
// dropped, but a variable such as IVRX=x stays.
test::Program without_ivr(test::Program p) {
    std::erase_if(p.env, [](const std::string& e) { return e.rfind("IVR=", 0) == 0; });
    return p;
}

// The tree's files that a run decides: every name, and the bytes of all but the outbound TICs
// and messages (which carry random names and the time).
std::map<std::string, std::string> outcome(const NodeTree& node) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(node.root())) {
        const std::string rel = fs::relative(entry.path(), node.root()).string();
        if (!entry.is_regular_file()) {
            // Directories are recorded too, so one that is created or missing makes two outcomes
            // differ. CFG/HOLD itself lands here, because the prefix tested below ends in a slash.
            out[rel] = "dir";
        } else if (rel.rfind("CFG/HOLD/", 0) == 0 || rel.rfind("MAIL/", 0) == 0) {
            out[rel.rfind("CFG/HOLD/", 0) == 0 ? "CFG/HOLD/" + std::to_string(out.size()) : rel] =
                "outbound";
        } else {
            out[rel] = test::read_file(entry.path());
        }
    }
    return out;
}

// Two trees have different roots, and outbound TIC names differ from run to run. Replacing both,
// as in VQ000123 to VQnnnnnn, leaves text that can be compared exactly.
std::string masked(std::string log, const NodeTree& node) {
    log = std::regex_replace(log, std::regex(node.root().string()), "<root>");
    return std::regex_replace(log, std::regex("VQ[0-9]{6}"), "VQnnnnnn");
}

TEST(ConfigDirectory, FromAnotherDirectoryGivesTheSameFilesAsInside) {
    NodeTree inside;
    make_relative(inside);
    const RunResult in_run = inside.run_program(without_ivr(inside.program()));
    ASSERT_EQ(in_run.status, 0) << in_run.out;
    // The reference run must really have accepted and sent both files. Otherwise two runs that
    // failed in the same way would compare equal below.
    ASSERT_NE(in_run.out.find("2 accepted, 0 refused, 2 sent"), std::string::npos) << in_run.out;
    const auto expected = outcome(inside);
    EXPECT_EQ(inside.read(inside.root() / "F" / "FOO.ZIP"), "foo payload");
    EXPECT_TRUE(fs::exists(inside.root() / "FILES" / "AREA1" / "FLH00001.BBS"));

    struct Case {
        const char* name;
        bool relative;  // --config CFG from the tree's root, else the absolute path from /
    };
    for (const Case c : {Case{"relative from the root", true}, Case{"absolute from /", false}}) {
        NodeTree elsewhere;
        make_relative(elsewhere);
        test::Program p = without_ivr(elsewhere.program(
            {"--config", c.relative ? std::string("CFG") : elsewhere.cfg().string()}));
        // The working directory has to match the form of the argument: "CFG" can be found only
        // from the tree's root, while the absolute path must work from a directory unrelated to
        // the tree.
        p.cwd = c.relative ? elsewhere.root() : fs::path("/");
        const RunResult r = elsewhere.run_program(p);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(outcome(elsewhere), expected) << c.name;
        EXPECT_EQ(masked(r.out, elsewhere), masked(in_run.out, inside)) << c.name;
        // In the relative case the root is the working directory, so a TIC_IN.USE here would mean
        // that the name was resolved against it and not against the configuration directory.
        EXPECT_FALSE(fs::exists(elsewhere.root() / "TIC_IN.USE")) << c.name;
    }
}

TEST(ConfigDirectory, ThatIsMissingStopsTheRun) {
    NodeTree node;
    node.announce("A.TIC", "FOO.ZIP", "foo payload");
    const RunResult r = node.run({"-c", (node.root() / "NOPE").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to use the configuration directory " + (node.root() / "NOPE").string() +
                         ": No such file or directory\n");
    // Both files keep their names, which shows that the run stopped before it handled the TIC.
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.TIC", "FOO.ZIP"}));
}

TEST(WithoutTheBbs, EveryAreaIsAFilesBbsAreaAndNoHostFileIsRead) {
    NodeTree node;
    // With the host's directory gone, a run that still needed a file from it would have nothing to
    // read.
    fs::remove_all(node.root() / "IVR");
    node.write(node.cfg() / "marlock.toml", "[host]\nbbs = \"none\"\n");
    node.announce("A.TIC", "FOO.ZIP", "foo payload");
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  Stored C:\\FILES\\AREA1\\FOO.ZIP\n  Listed C:\\FILES\\AREA1\\FILES.BBS\n"),
              std::string::npos)
        << r.out;
    // The name is padded to 13 columns, here 7 characters and 6 blanks, then comes the
    // description, and the line ends in CR LF.
    EXPECT_EQ(node.read(node.root() / "FILES" / "AREA1" / "FILES.BBS"),
              "FOO.ZIP      About FOO.ZIP\r\n");
}

TEST(WithoutTheBbs, AnAreaTiedToAHostAreaIsAFatalErrorNamingIt) {
    NodeTree node;
    node.write(node.cfg() / "marlock.toml", "[host]\nbbs = \"none\"\n");
    // A host area number and name tie the second area, NODIR, to the BBS. The TIC below is for the
    // first area, so the error must come from checking the configuration and not from handling
    // that TIC.
    node.areas[1].num = 7;
    node.areas[1].ivr.set("Games");
    node.write_config();
    node.announce("A.TIC", "FOO.ZIP", "foo payload");
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "This node runs without the BBS (bbs = \"none\" in " +
                         (node.cfg() / "marlock.toml").string() +
                         "), but areas are tied to the BBS's file areas:\n"
                         "  area NODIR is tied to host file area 7\n"
                         "  Untie them in marlset (the area's host area: NONE), or set the BBS up.\n");
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.TIC", "FOO.ZIP"}));
    // The fatal error must leave no TIC_IN.USE behind.
    EXPECT_FALSE(fs::exists(node.cfg() / "TIC_IN.USE"));
}

}  // namespace
}  // namespace marl::e2e
