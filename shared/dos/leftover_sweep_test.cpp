#include "shared/dos/leftover_sweep.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "shared/dos/test_tree.h"

namespace marl {
namespace {

TEST(LeftoverSweep, TellsOurTemporaryNamesFromOthers) {
    const struct { const char* name; bool ours; } cases[] = {
        {".VQ123456.TIC.tmpa1b2c3", true},
        {".57.MSG.tmp000000", true},
        {".FOO.ZIP.part-4711", true},
        {".FOO.ZIP.part-", false},
        {".FOO.ZIP.part-47x", false},
        {".VQ123456.TIC.tmpa1b2c", false},   // five characters, not six
        {"VQ123456.TIC.tmpa1b2c3", false},   // not hidden
        {".tmpa1b2c3", false},
        {".VQ123456.TIC.tmpA1B2C3", false},  // the writer draws lower-case letters and digits
        {".VQ123456.TIC.tmpa1b2c\n", false},
        {"..FOO.ZIP.part-1", false},          // NAME itself hidden: no file of ours is
        {".FO\nO.ZIP.part-1", false},         // a control character in NAME
        {".\x1b[2J.part-1", false},
        {".bashrc", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_leftover_temporary(c.name), c.ours) << c.name;
}

TEST(LeftoverSweep, RemovesOnlyOldTemporariesOfOurs) {
    const testing::TestTree dir;
    const std::time_t now = 1'700'000'000;
    auto make = [&](const char* name, std::time_t mtime) {
        dir.write(name, "x");
        const struct timespec t[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.path(name).c_str(), t, 0), 0);
    };
    make(".VQ000001.TIC.tmpabcdef", now - 7200);  // a killed run's: goes
    make(".FOO.ZIP.part-123", now - 3601);        // goes
    make(".VQ000002.TIC.tmpghijkl", now - 60);    // a run at work: stays
    make("VQ000003.TIC", now - 7200);             // a real file: stays
    make(".hidden", now - 7200);                  // not ours: stays
    Status first;
    Result<std::vector<std::string>> removed = sweep_leftovers(dir.root(), now - 3600, first);
    ASSERT_TRUE(removed);
    EXPECT_TRUE(first);
    EXPECT_EQ(removed->size(), 2u);
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{".VQ000002.TIC.tmpghijkl", ".hidden", "VQ000003.TIC"}));
    // A directory that is not there holds nothing to sweep.
    EXPECT_TRUE(sweep_leftovers(dir.path("missing"), now, first));
}

}  // namespace
}  // namespace marl
