/*
 * Checks how message file names become numbers and how a run picks its next one. The first test
 * calls message_number() on bare names; the second fills a real directory, runs compute_newmsg()
 * on it and compares newmsg. Both use names around 65536, where a name's number wraps but newmsg
 * does not.
 */
#include "shared/records/netmail_number.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "processor/tic_processor.h"
#include "tests/support/temp_dir.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

TEST(NetmailNumber, LeadingDigitsModulo65536) {
    struct Case {
        const char* name;
        std::uint16_t number;
    };
    // Digits count up to the first other character, so "12abc.MSG" gives 12, and a name with no
    // leading digit gives 0.
    const Case cases[] = {{"7.MSG", 7},           {"0012.msg", 12},  {"65535.MSG", 65535},
                          {"65536.MSG", 0},       {"65537.MSG", 1},  {"12abc.MSG", 12},
                          {"abc.MSG", 0},         {"99999999999999999999.MSG", 65535},
                          {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(message_number(c.name), c.number) << c.name;
    // 99999999999999999999 mod 65536 is 65535: the digits are folded one by one, never overflowing.
}

// On a real netmail directory, through the run's own step: the highest number plus 1, whatever
// order the directory lists the files in.
TEST(NetmailNumber, TheRunNumbersOnFromTheHighestMessage) {
    struct Case {
        std::vector<const char*> files;
        std::uint32_t newmsg;
    };
    // "65537.MSG" counts as 1 and so gives 2, while 65535 plus 1 stays 65536 because newmsg is 32
    // bits wide. "NOTE.MSG" counts as 0, which gives 1 as an empty directory does.
    const std::vector<Case> cases = {
        {{}, 1},
        {{"1.MSG", "7.MSG", "3.MSG"}, 8},
        {{"7.MSG", "1.MSG", "3.msg"}, 8},
        {{"65537.MSG"}, 2},
        {{"65535.MSG"}, 65536},
        {{"README.TXT", "NOTE.MSG"}, 1},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so files of an earlier one cannot raise the highest
        // number.
        const test::TempDir temp("netmail_number", fs::temp_directory_path());
        const fs::path root = temp.path();
        fs::create_directories(root / "MAIL");
        for (const char* f : c.files) std::ofstream(root / "MAIL" / f) << "x";
        FixedClock clock(1700000000);
        DosFs dosfs(root.string(), DriveMap{}, clock);
        DosRandom random(1);
        MapEnvironment env;
        std::ostringstream console, log;
        TicProcessor p(RunEnvironment{dosfs, clock, random, env, console, log, {}, false, false, {}});
        p.TicDir.mail.set("MAIL\\");
        ASSERT_TRUE(p.compute_newmsg());
        EXPECT_EQ(p.newmsg, c.newmsg) << c.files.size();
    }
}

}  // namespace
}  // namespace marl
