// An accepted TIC is deleted once what its work wrote is on disk; directories the run never wrote
// into (a host file base that a FILES.BBS node does not have, the netmail directory of a node in
// mode bso) do not hold the acknowledgement up.
#include <gtest/gtest.h>

#include "shared/records/host_records.h"
#include "tests/processor/node_tree.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

struct MissingDirectories {
    const char* what;
    const char* settings;  // marlock.toml; empty: none
    bool netmail;          // the netmail directory exists
};

TEST(Acknowledgement, DirectoriesNeverWrittenDoNotStopIt) {
    const MissingDirectories cases[] = {
        {"host paths that do not exist", "", true},
        {"and no netmail directory in mode bso",
         "[outbound]\nmode = \"bso\"\nbso = \"../OUTB\"\nzone = 2\n", false},
    };
    for (const MissingDirectories& c : cases) {
        NodeTree node;
        // TESTAREA in C:\F\: short enough for the messages' subjects, which name host paths.
        node.areas[0].move.set("C:\\F\\");
        node.write_config();
        fs::create_directories(node.root() / "F");
        // The host configuration names a file base under C:\HX\, which is not there: TESTAREA
        // is a FILES.BBS area (number 0), so nothing is written into it.
        ConfigRecord config;
        config.FilePath = "C:\\HX\\";
        config.FastIndexPath = "C:\\HX\\IDX\\";
        const auto bytes = config.encode();
        node.write(node.root() / "IVR" / "CONFIG.IVR", std::string(bytes.begin(), bytes.end()));
        if (*c.settings) {
            node.write(node.cfg() / "marlock.toml", c.settings);
            fs::create_directories(node.root() / "OUTB");
        }
        if (!c.netmail) fs::remove_all(node.mail());
        node.announce("A.TIC", "FOO.ZIP", "foo payload");
        node.announce("B.TIC", "BAR.ZIP", "bar payload");

        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
        EXPECT_EQ(r.out.find("flushed"), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(summary("2 accepted, 0 refused, 2 sent, 0 deferred")),
                  std::string::npos)
            << c.what << "\n" << r.out;
        EXPECT_EQ(node.names(node.in()), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(node.names(node.root() / "F"),
                  (std::vector<std::string>{"BAR.ZIP", "FILES.BBS", "FOO.ZIP"}))
            << c.what;
        EXPECT_EQ(node.names(node.cfg() / "WORK"), std::vector<std::string>{}) << c.what;
        EXPECT_FALSE(fs::exists(node.root() / "HX")) << c.what;
        EXPECT_EQ(fs::exists(node.mail()), c.netmail) << c.what;
    }
}

}  // namespace
}  // namespace marl::e2e
