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

TEST(MarlpostStartUp, ArgumentsAreRefused) {
    const test::TempDir dir("mpe");
    const test::ProgramRun run =
        test::run_program({MARLPOST_BINARY, {"NEWS"}, dir.path(), {"PATH=/usr/bin:/bin"}, {}});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: marlpost"), std::string::npos);
}

}  // namespace
}  // namespace marl
