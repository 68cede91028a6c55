// The four real programs' --version and --help, and the usage errors of marlset and marlcfg: the
// same version line everywhere, output on the right stream, the documented exit status, and
// nothing created in the directory they run in.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shared/version.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The name does double duty: it labels failures and is the text the program must print about
// itself. The path comes from a macro that is not defined in these sources, so the build has to
// supply it.
struct Binary {
    std::string name;
    std::string path;
};

const std::vector<Binary> kPrograms = {{"marlock", MARLOCK_BINARY},
                                       {"marlset", MARLSET_BINARY},
                                       {"marlpost", MARLPOST_BINARY},
                                       {"marlcfg", MARLCFG_BINARY}};

// Runs one program to its end with `dir` as its working directory, so a file it creates under a
// relative name lands where is_empty_dir() can see it. The child gets the test process's own
// environment.
marl::test::ProgramRun run_in(const fs::path& dir, const std::string& binary,
                              std::vector<std::string> args) {
    marl::test::Program program;
    program.binary = binary;
    program.args = std::move(args);
    program.cwd = dir;
    program.env = marl::test::current_environment();
    return marl::test::run_program(program);
}

// A default-constructed directory_iterator is the end iterator, so equality means that there was
// no first entry. Hidden files count as entries too. A missing directory throws instead of
// returning true.
bool is_empty_dir(const fs::path& dir) { return fs::directory_iterator(dir) == fs::directory_iterator(); }

TEST(ProgramCommandLine, VersionIsOneLineOfNameAndProjectVersion) {
    for (const Binary& program : kPrograms) {
        SCOPED_TRACE(program.name);
        // A new directory for each program, so that a file left by one can't fail the check of the
        // next.
        marl::test::TempDir dir("cl");
        const auto run = run_in(dir.path(), program.path, {"--version"});
        EXPECT_EQ(run.status, 0);
        // Compares the whole output: for marlset it must be "marlset ", the version and one
        // newline. An extra line or a missing newline fails.
        EXPECT_EQ(run.out, program.name + " " + std::string(marl::kVersion) + "\n");
        EXPECT_THAT(run.err, IsEmpty());
        EXPECT_TRUE(is_empty_dir(dir.path())) << "--version created files";
    }
}

TEST(ProgramCommandLine, HelpGoesToStandardOutputAndTouchesNothing) {
    for (const Binary& program : kPrograms) {
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(program.name + " " + flag);
            marl::test::TempDir dir("cl");
            const auto run = run_in(dir.path(), program.path, {flag});
            EXPECT_EQ(run.status, 0);
            EXPECT_THAT(run.out, HasSubstr(program.name));
            EXPECT_THAT(run.err, IsEmpty());
            EXPECT_TRUE(is_empty_dir(dir.path())) << flag << " created files";
        }
    }
}

// Usage errors: status 2, a message on standard error that starts with the program's name (or,
// for a bare marlcfg, its usage), nothing on standard output, nothing written.
TEST(ProgramCommandLine, UsageErrorsExitWithTwo) {
    struct Case {
        std::string program;
        std::string binary;
        std::vector<std::string> args;
        // Only the start of standard error is compared. Cases that give just "marlcfg: " leave the
        // rest of the wording free, while longer ones pin the message as well.
        std::string err_start;
    };
    const std::vector<Case> cases = {
        {"marlset", MARLSET_BINARY, {"--bogus"}, "marlset: unknown argument '--bogus'"},
        {"marlset", MARLSET_BINARY, {"extra"}, "marlset: unknown argument 'extra'"},
        {"marlcfg", MARLCFG_BINARY, {}, "marlcfg: import and export"},
        {"marlcfg", MARLCFG_BINARY, {"--bogus"}, "marlcfg: "},
        {"marlcfg", MARLCFG_BINARY, {"frobnicate"}, "marlcfg: "},
        {"marlcfg", MARLCFG_BINARY, {"import"}, "marlcfg: FILE is required"},
        {"marlcfg", MARLCFG_BINARY, {"export", "a", "b"}, "marlcfg: "},
    };
    for (const Case& c : cases) {
        // PrintToString shows the argument list, which tells apart the cases that share a program,
        // including the one with no arguments.
        SCOPED_TRACE(c.program + " " + ::testing::PrintToString(c.args));
        marl::test::TempDir dir("cl");
        const auto run = run_in(dir.path(), c.binary, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, StartsWith(c.err_start));
        EXPECT_THAT(run.out, IsEmpty());
        EXPECT_TRUE(is_empty_dir(dir.path()));
    }
}

// Looks past the first words of the bare usage text, which the table above already checks along
// with the exit status.
TEST(ProgramCommandLine, BareMarlcfgShowsBothCommands) {
    marl::test::TempDir dir("cl");
    const auto run = run_in(dir.path(), MARLCFG_BINARY, {});
    EXPECT_THAT(run.err, HasSubstr("Usage: marlcfg"));
    EXPECT_THAT(run.err, HasSubstr("export"));
    EXPECT_THAT(run.err, HasSubstr("import"));
}

}  // namespace
