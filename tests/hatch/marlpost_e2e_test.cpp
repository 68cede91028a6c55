// marlpost's start-up failures, run as a real program: the message on standard output before
// the terminal is taken over, a non-zero exit status, and nothing created in the tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace fsys = std::filesystem;

TEST(MarlpostStartUp, MissingConfigurationFileStopsWithItsMessage) {
    const struct { std::vector<const char*> present; const char* message; } cases[] = {
        {{}, "Unable to open DIR.TIC\n"},
        {{"DIR.TIC"}, "Unable to open NODES.TIC\n"},
        {{"DIR.TIC", "NODES.TIC"}, "Unable to open AREAS.TIC\n"},
    };
    for (const auto& c : cases) {
        const test::TempDir dir("mpe");
        for (const char* name : c.present) test::write_file(dir / name, std::string(10, '\0'));
        test::write_file(dir / "input", "");
        const test::ProgramRun run = test::run_program(
            {MARLPOST_BINARY, {}, dir.path(), {"PATH=/usr/bin:/bin", "TERM=dumb"}, dir / "input"});
        // The system's line first; the lines after it name the file that is missing.
        EXPECT_EQ(run.out.rfind(c.message, 0), 0u) << run.out;
        const std::string line(c.message);
        const std::string file = line.substr(15, line.size() - 16);  // "DIR.TIC" ...
        EXPECT_NE(run.out.find("  cannot open " + (dir.path() / file).string() +
                               ": No such file or directory\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.status, 0) << c.message;
        EXPECT_EQ(test::names_in(dir.path(), test::Listing::AllEntries).size(),
                  c.present.size() + 1)
            << c.message;
    }
}

// In the BSO modes the outbound root must exist: the form and the command line both stop at
// start-up, naming the root and the setting, with nothing written.
TEST(MarlpostStartUp, AMissingOutboundRootIsRefused) {
    const test::TempDir dir("mpe");
    test::write_file(dir / "marlock.toml", "[outbound]\nmode = \"bso\"\nbso = \"OUTBX\"\nzone = 2\n");
    const std::string expected = "Unable to use the outbound root " + (dir / "OUTBX").string() +
                                 ": No such file or directory\n  set by [outbound] bso = \"OUTBX\" in " +
                                 (dir / "marlock.toml").string() +
                                 "; it is not made, binkd reads the outbound there\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"hatch", "--area", "NEWS", "--file", "news.zip", "--desc", "News"}}) {
        const test::ProgramRun run = test::run_program(
            {MARLPOST_BINARY, args, dir.path(), {"PATH=/usr/bin:/bin", "TERM=dumb"}, "/dev/null"});
        // The form says it before it takes the terminal; the command line on standard error.
        const std::string& said = args.empty() ? run.out : run.err;
        EXPECT_EQ(said.rfind(expected, 0), 0u) << said;
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_EQ(test::names_in(dir.path(), test::Listing::AllEntries),
                  std::vector<std::string>{"marlock.toml"});
    }
}

// -c names the configuration directory for the form as for the command line: the start-up reads
// its files there, whatever the working directory.
TEST(MarlpostStartUp, ConfigOptionNamesTheDirectory) {
    const test::TempDir dir("mpe");
    test::write_file(dir / "DIR.TIC", std::string(10, '\0'));
    const test::ProgramRun run = test::run_program(
        {MARLPOST_BINARY, {"-c", dir.path().string()}, "/", {"PATH=/usr/bin:/bin", "TERM=dumb"},
         "/dev/null"});
    EXPECT_EQ(run.out.rfind("Unable to open NODES.TIC\n  cannot open " + (dir / "NODES.TIC").string() + ":", 0),
              0u)
        << run.out;
    EXPECT_EQ(run.status, 1);

    const test::ProgramRun missing = test::run_program(
        {MARLPOST_BINARY, {"--config", (dir / "NOWHERE").string()}, "/", {"PATH=/usr/bin:/bin"}, "/dev/null"});
    EXPECT_EQ(missing.out, "Unable to use the configuration directory " + (dir / "NOWHERE").string() +
                               ": No such file or directory\n");
    EXPECT_EQ(missing.status, 1);
}

TEST(MarlpostStartUp, ArgumentsAreRefused) {
    const test::TempDir dir("mpe");
    const test::ProgramRun run =
        test::run_program({MARLPOST_BINARY, {"NEWS"}, dir.path(), {"PATH=/usr/bin:/bin"}, {}});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: marlpost"), std::string::npos);
}

}  // namespace
}  // namespace marl
