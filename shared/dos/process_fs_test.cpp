/*
 * Runs make_process_fs with a fixed clock and an environment filled by the test, while the current
 * directory and the paths tried come from the real system. The cases cover what reaches the DosFs
 * on success (drive roots, working directory, clock) and the exact message on refusal.
 */
#include "shared/dos/process_fs.h"

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace marl {
namespace {

// Gives the directory the tests compare with, or an empty string when getcwd fails.
std::string getcwd_text() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

TEST(MakeProcessFs, DrivesAndWorkingDirectoryFromTheEnvironment) {
    FixedClock clock(0);
    MapEnvironment env;
    // The second drive is given in lower case and looked up as 'D' below.
    env.set("MARL_DRIVES", "C=/srv/bbs;d=/mnt/d");
    Result<std::unique_ptr<DosFs>> fs = make_process_fs(env, clock);
    ASSERT_TRUE(fs) << fs.status().message();
    EXPECT_EQ((*fs)->drives().root('C'), "/srv/bbs");
    EXPECT_EQ((*fs)->drives().root('D'), "/mnt/d");
    EXPECT_FALSE((*fs)->drives().root('E'));
    EXPECT_EQ((*fs)->cwd(), getcwd_text());  // no $PWD: the physical directory
    // Comparing addresses shows that the DosFs uses the caller's clock itself, not a copy.
    EXPECT_EQ(&(*fs)->clock(), &clock);
}

TEST(MakeProcessFs, NoDrivesIsNotAnError) {
    FixedClock clock(0);
    Result<std::unique_ptr<DosFs>> fs = make_process_fs(MapEnvironment{}, clock);
    ASSERT_TRUE(fs) << fs.status().message();
    EXPECT_FALSE((*fs)->drives().root('C'));
}

TEST(MakeProcessFs, AMalformedDriveMapIsRefusedWithItsOwnMessage) {
    FixedClock clock(0);
    MapEnvironment env;
    env.set("MARL_DRIVES", "C=/a;XY=/b");
    Result<std::unique_ptr<DosFs>> fs = make_process_fs(env, clock);
    ASSERT_FALSE(fs);
    // The parser's message must arrive unchanged, with no text put before it.
    EXPECT_EQ(fs.status().message(), DriveMap::parse("C=/a;XY=/b").status().message());
}

// --config: a relative directory is taken from the current one and kept as written (no symlink
// resolved); one that is missing or no directory is refused with its path.
TEST(MakeProcessFs, TheConfigurationDirectoryBecomesTheWorkingDirectory) {
    FixedClock clock(0);
    const std::string cwd = getcwd_text();
    struct Case {
        std::string given;
        std::string cwd;  // empty: refused
        std::string message = "";
    };
    // "/tmp/" loses its final slash while "/" keeps its only one. /proc/self/status exists but is
    // a regular file, so it passes stat and fails the directory check.
    const std::vector<Case> cases = {
        {"/", "/"},
        {"/tmp/", "/tmp"},
        {".", cwd},
        {"/nonexistent-config-dir", "",
         "Unable to use the configuration directory /nonexistent-config-dir: No such file or "
         "directory"},
        {"/proc/self/status", "",
         "Unable to use the configuration directory /proc/self/status: not a directory"},
    };
    for (const Case& c : cases) {
        Result<std::unique_ptr<DosFs>> fs = make_process_fs(MapEnvironment{}, clock, c.given);
        if (c.cwd.empty()) {
            ASSERT_FALSE(fs) << c.given;
            EXPECT_EQ(fs.status().message(), c.message);
            continue;
        }
        ASSERT_TRUE(fs) << c.given << ": " << fs.status().message();
        EXPECT_EQ((*fs)->cwd(), c.cwd) << c.given;
    }
}

}  // namespace
}  // namespace marl
