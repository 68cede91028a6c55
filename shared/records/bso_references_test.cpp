#include "shared/records/bso_references.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "shared/dos/clock.h"
#include "shared/dos/test_tree.h"
#include "shared/records/bso_flow.h"

namespace marl {
namespace {

TEST(TicNamedByFlowLine, UnsentLinesNameTheirTic) {
    // Names come back in upper case and without the carriage return of a CR LF line. VQ0001.TIC
    // has 10 characters instead of 12 and so names nothing.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"^/n/HOLD/VQ000001.TIC", "VQ000001.TIC"},
        {"^/n/HOLD/vq000001.tic\r", "VQ000001.TIC"},
        {"#/n/HOLD/VQ000001.TIC", "VQ000001.TIC"},
        {"/n/HOLD/VQ000001.TIC", "VQ000001.TIC"},
        {"^C:\\NODE\\HOLD\\VQ000001.TIC", "VQ000001.TIC"},
        {"~^/n/HOLD/VQ000001.TIC", ""},  // sent
        {"^/n/HOLD/VQ0001.TIC", ""},     // not a name of ours
        {"^/f/NEWS.ZIP", ""},
        {"", ""},
    };
    for (const auto& [line, name] : cases) EXPECT_EQ(tic_named_by_flow_line(line), name) << line;
}

// The root named as a host path or as a DOS text through a drive: the same flow files count.
TEST(TicsNamedByFlowFiles, EveryZoneAndPointUnderTheRootWhateverItsSpelling) {
    testing::TestTree tree;
    tree.make_dir("OUTB/00fa0065.pnt");
    tree.make_dir("outb.001");
    tree.make_dir("outb.old");
    tree.write("OUTB/00fa0065.flo", "/f/A\n^/n/HOLD/VQ000001.TIC\n");
    tree.write("OUTB/00fa0065.pnt/00000003.hlo", "^/n/HOLD/VQ000002.TIC\n~^/n/HOLD/VQ000003.TIC\n");
    tree.write("outb.001/00640007.CLO", "^/n/HOLD/VQ000004.TIC\n");
    tree.write("outb.old/00640007.flo", "^/n/HOLD/VQ000005.TIC\n");
    tree.write("OUTB/00fa0065.pnt/00000003.bsy", "^/n/HOLD/VQ000006.TIC\n");
    FixedClock clock{0};
    Result<DriveMap> drives = DriveMap::parse("C=" + tree.root());
    ASSERT_TRUE(drives);
    DosFs fs(tree.root(), *drives, clock);
    std::ostringstream log;
    const std::unordered_set<std::string> expected{"VQ000001.TIC", "VQ000002.TIC", "VQ000004.TIC"};
    for (const std::string& root :
         {tree.path("outb"), std::string("C:\\OUTB"), std::string("C:/outb")}) {
        const auto names = tics_named_by_flow_files(fs, {root, 2, 60}, log);
        ASSERT_TRUE(names) << root << ": " << names.status().message();
        EXPECT_EQ(*names, expected) << root;
    }
    // No outbound yet: nothing named, no error.
    const auto none = tics_named_by_flow_files(fs, {tree.path("nowhere/outb"), 2, 60}, log);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(log.str(), "");
}

// A local user's flow file: a line too long to be a path is skipped (and said), the lines around
// it still count; a flow file that is a link is not read but refused, naming it.
TEST(TicsNamedByFlowFiles, LongLinesAreSkippedAndLinksRefused) {
    testing::TestTree tree;
    tree.make_dir("outb");
    tree.write("outb/00fa0065.flo", "^/n/HOLD/VQ000001.TIC\n" + std::string(kMaxFlowLine + 1, 'x') +
                                        "\n^/n/HOLD/VQ000002.TIC\n");
    FixedClock clock{0};
    DosFs fs(tree.root(), DriveMap{}, clock);
    std::ostringstream log;
    const auto names = tics_named_by_flow_files(fs, {tree.path("outb"), 2, 60}, log);
    ASSERT_TRUE(names) << names.status().message();
    EXPECT_EQ(*names, (std::unordered_set<std::string>{"VQ000001.TIC", "VQ000002.TIC"}));
    EXPECT_EQ(log.str(), "  A line of 8193 bytes at offset 22 of " + tree.path("outb/00fa0065.flo") +
                             " skipped (longer than 8192)\n");

    tree.write("private", "^/n/HOLD/VQ000003.TIC\n");
    std::filesystem::create_symlink(tree.path("private"), tree.path("outb/00fa0066.flo"));
    fs.forget();
    const auto linked = tics_named_by_flow_files(fs, {tree.path("outb"), 2, 60}, log);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.status().message(),
              tree.path("outb/00fa0066.flo") + " is a symbolic link, not a regular file");
}

}  // namespace
}  // namespace marl
