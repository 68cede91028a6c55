// TICs that come before their files (bde_grace_hours) and refused TICs processed again
// (--retoss).
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "tests/processor/node_tree.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

// TESTAREA in C:\F\: short enough for the messages' subjects, which name host paths.
void short_area(NodeTree& node) {
    node.areas[0].move.set("C:\\F\\");
    node.write_config();
    fs::create_directories(node.root() / "F");
}

void age(const fs::path& p, std::chrono::hours hours) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - hours);
}

TEST(GracePeriod, AYoungTicWaitsForItsFileAndAnOldOneIsRefused) {
    NodeTree node;
    node.write(node.cfg() / "marlock.toml", "[inbound]\nbde_grace_hours = 2\n");
    node.announce("YOUNG.TIC", "FOO.ZIP", "foo payload", "TESTAREA", false);
    node.announce("OLD.TIC", "BAR.ZIP", "bar payload", "TESTAREA", false);
    age(node.in() / "YOUNG.TIC", std::chrono::hours(1));
    age(node.in() / "OLD.TIC", std::chrono::hours(3));

    const RunResult first = node.run();
    EXPECT_EQ(first.status, 2);  // work deferred to the next run
    EXPECT_TRUE(std::regex_search(
        first.out, std::regex(R"(  Deferred C:\\IN\\YOUNG\.TIC: its file FOO\.ZIP is not here yet; )"
                              R"(the TIC is (59|60) minutes old and is refused when it is 2 hours old\n)")))
        << first.out;
    EXPECT_NE(first.out.find("  Bad Tic: file doesn't exist\n  rename to C:\\IN\\OLD.BDE\n"),
              std::string::npos);
    EXPECT_NE(first.out.find(summary("0 accepted, 1 refused (BDE 1), 0 sent, 1 deferred")),
              std::string::npos);
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"OLD.BDE", "YOUNG.TIC"}));

    // The file arrives; the next run takes the TIC that waited.
    node.write(node.in() / "FOO.ZIP", "foo payload");
    const RunResult second = node.run();
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.out.find("  Stored C:\\FILES\\AREA1\\FOO.ZIP\n"), std::string::npos);
    EXPECT_EQ(node.names(node.in()), std::vector<std::string>{"OLD.BDE"});
    EXPECT_EQ(node.read(node.root() / "FILES" / "AREA1" / "FOO.ZIP"), "foo payload");
}

// Without the setting, and with 0, a missing file is refused at once, as it always was.
TEST(GracePeriod, NoGraceRefusesAtOnce) {
    for (const char* settings : {"", "[inbound]\nbde_grace_hours = 0\n"}) {
        NodeTree node;
        if (*settings) node.write(node.cfg() / "marlock.toml", settings);
        node.announce("A.TIC", "FOO.ZIP", "foo payload", "TESTAREA", false);
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0) << settings;
        EXPECT_EQ(r.out.find("Deferred"), std::string::npos) << settings;
        EXPECT_EQ(node.names(node.in()), std::vector<std::string>{"A.BDE"}) << settings;
    }
}

TEST(Retoss, RefusedTicsComeBackUnlessTheirNameIsTaken) {
    NodeTree node;
    short_area(node);
    // A.BDE: its file has arrived since. B.BAR: refused before its area was added (the area is
    // there now). C.BDE: a new C.TIC has arrived meanwhile, so it stays as it is. D.BPW: not
    // asked for.
    node.announce("A.BDE", "FOO.ZIP", "foo payload");
    node.announce("B.BAR", "BAR.ZIP", "bar payload");
    node.announce("C.BDE", "BAZ.ZIP", "baz payload");
    node.announce("C.TIC", "BAZ.ZIP", "baz payload");
    node.announce("D.BPW", "QUX.ZIP", "qux payload");

    const RunResult r = node.run({"--retoss", "BDE", "bar"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  Retoss C:\\IN\\A.BDE back as C:\\IN\\A.TIC\n"), std::string::npos);
    EXPECT_NE(r.out.find("  Retoss C:\\IN\\B.BAR back as C:\\IN\\B.TIC\n"), std::string::npos);
    EXPECT_NE(r.out.find("  Retoss C:\\IN\\C.BDE left as it is: C:\\IN\\C.TIC exists\n"),
              std::string::npos);
    EXPECT_EQ(r.out.find("D.BPW"), std::string::npos);
    // The retoss lines come before the first TIC's.
    EXPECT_LT(r.out.find("  Retoss"), r.out.find("TIC FILE:"));
    EXPECT_NE(r.out.find(summary("3 accepted, 0 refused, 3 sent, 0 deferred")), std::string::npos)
        << r.out;
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"C.BDE", "D.BPW", "QUX.ZIP"}));
    EXPECT_EQ(node.names(node.root() / "F"),
              (std::vector<std::string>{"BAR.ZIP", "BAZ.ZIP", "FILES.BBS", "FOO.ZIP"}));
    EXPECT_EQ(node.names(node.mail()), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}));
}

TEST(Retoss, WithoutCodesTakesBdeOnly) {
    NodeTree node;
    node.announce("A.BDE", "FOO.ZIP", "foo payload");
    node.announce("B.BAR", "BAR.ZIP", "bar payload");
    const RunResult r = node.run({"--retoss"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  Retoss C:\\IN\\A.BDE back as C:\\IN\\A.TIC\n"), std::string::npos);
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"B.BAR", "BAR.ZIP"}));
}

TEST(Retoss, AnUnknownCodeIsAWrongCommandLine) {
    NodeTree node;
    node.announce("A.BDE", "FOO.ZIP", "foo payload");
    const RunResult r = node.run({"--retoss=BDE,XYZ"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "marlock: --retoss: unknown code 'XYZ'\nTry 'marlock --help'.\n");
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.BDE", "FOO.ZIP"}));
}

}  // namespace
}  // namespace marl::e2e
