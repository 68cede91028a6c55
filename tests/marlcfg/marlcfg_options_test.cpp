// marlcfg's command line: -c/--config names the node directory before the verb, as the manual's
// synopsis and examples write it, or after it, for every verb.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/marlcfg/marlcfg_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using marl::test::MarlcfgTest;
using marl::test::ToolRun;

// Gives the node directory in each position the command line allows and checks where the work
// lands, then gives two different directories and expects a refusal. This smallest document, with
// no nodes or areas, is enough because only the choice of directory matters. The exports read node
// i1, which the first import case makes, so the imports have to run before them.
const char* const kDocument = "[dirs]\nmail = 'm/'\ninbound = 'i/'\n";

TEST_F(MarlcfgTest, TheNodeDirectoryOptionGoesBeforeOrAfterEveryVerb) {
    marl::test::write_file(root_ / "doc.toml", kDocument);
    struct Case {
        std::vector<std::string> args;
        std::string dir;  // where the verb's work must land
    };
    // Every case has a directory of its own, so a DIR.TIC found there can only come from that run.
    // The document stays in the root: -c does not change where FILE is looked up.
    const Case cases[] = {
        {{"-c", "i1", "import", "doc.toml"}, "i1"},
        {{"--config", "i2", "import", "doc.toml"}, "i2"},
        {{"import", "doc.toml", "-c", "i3"}, "i3"},
        {{"import", "--config=i4", "doc.toml"}, "i4"},
        {{"-c", "i5", "import", "doc.toml", "i5"}, "i5"},  // the same directory twice
        {{"-c", "n1", "init"}, "n1"},
        {{"init", "--config", "n2"}, "n2"},
    };
    for (const Case& c : cases) {
        const ToolRun run = marlcfg(c.args);
        EXPECT_EQ(run.status, 0) << c.args[0] << ' ' << c.dir << ": " << run.err;
        EXPECT_TRUE(fs::exists(root_ / c.dir / "DIR.TIC")) << c.dir;
    }

    const std::string expected = marlcfg({"export", "i1"}).out;
    // Makes sure the reference is a real export; otherwise two empty outputs would count as equal
    // below.
    ASSERT_THAT(expected, HasSubstr("mail = 'm/'"));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-c", "i1", "export"}, {"--config=i1", "export"}, {"export", "-c", "i1"},
             {"export", "--config", "i1"}}) {
        const ToolRun run = marlcfg(args);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
        EXPECT_EQ(run.out, expected) << args[0];
    }
}

// Status 2 marks a usage error, as against 1 for a refused import. Neither directory exists, so
// the export case also shows that the conflict is found before anything is read.
TEST_F(MarlcfgTest, TwoDifferentNodeDirectoriesAreAUsageError) {
    marl::test::write_file(root_ / "doc.toml", kDocument);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-c", "a", "import", "doc.toml", "b"}, {"export", "b", "-c", "a"},
             {"init", "-c", "a", "b"}}) {
        const ToolRun run = marlcfg(args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_THAT(run.err, HasSubstr("DIR (b) and -c (a) name two directories")) << args[0];
    }
    EXPECT_FALSE(fs::exists(root_ / "a"));
    EXPECT_FALSE(fs::exists(root_ / "b"));
}

}  // namespace
