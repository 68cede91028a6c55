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

// A TIC's stamp as the sender's clock gave it, `hours` ago.
void stamp(const fs::path& p, std::chrono::hours hours) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - hours);
}

// A run as if `later` had passed since the files arrived (their arrival cannot be set back).
RunResult run_later(const NodeTree& node, std::chrono::hours later,
                    const std::vector<std::string>& args = {}) {
    test::Program program = node.program(args);
    program.env.push_back("MARL_CLOCK_OFFSET=" + std::to_string(later.count() * 3600));
    return node.run_program(program);
}

const std::regex kWaiting(R"(  Deferred C:\\IN\\A\.TIC: its file FOO\.ZIP is not here yet; the TIC )"
                          R"(arrived (\d+ seconds|59 minutes|60 minutes) ago and is refused when it )"
                          R"(has waited 2 hours\n)");

// The grace period counts from the TIC's arrival, not from its stamp: one stamped a day ago by
// the sender's clock that has just come waits out the period. A run that leaves a TIC waiting
// ends with status 0: nothing failed.
TEST(GracePeriod, AYoungTicWaitsForItsFileAndAnOldOneIsRefused) {
    NodeTree node;
    node.write(node.cfg() / "marlock.toml", "[inbound]\nbde_grace_hours = 2\n");
    node.announce("A.TIC", "FOO.ZIP", "foo payload", "TESTAREA", false);
    stamp(node.in() / "A.TIC", std::chrono::hours(24));

    for (const auto later : {std::chrono::hours(0), std::chrono::hours(1)}) {
        const RunResult r = run_later(node, later);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(std::regex_search(r.out, kWaiting)) << r.out;
        EXPECT_NE(r.out.find(summary("0 accepted, 0 refused, 0 sent, 1 deferred")),
                  std::string::npos);
        EXPECT_EQ(node.names(node.in()), std::vector<std::string>{"A.TIC"});
    }

    const RunResult old = run_later(node, std::chrono::hours(3));
    EXPECT_EQ(old.status, 0);
    EXPECT_NE(old.out.find("  Bad Tic: file doesn't exist\n  rename to C:\\IN\\A.BDE\n"),
              std::string::npos)
        << old.out;
    EXPECT_EQ(node.names(node.in()), std::vector<std::string>{"A.BDE"});
}

// A run whose only deferred TIC waits ends with 0; one that a fault deferred as well, with 2.
TEST(GracePeriod, OnlyAFaultMakesTheRunFail) {
    NodeTree node;
    node.write(node.cfg() / "marlock.toml", "[inbound]\nbde_grace_hours = 2\n");
    node.announce("A.TIC", "FOO.ZIP", "foo payload", "TESTAREA", false);
    node.announce("B.TIC", "BAR.ZIP", "bar payload");
    // B's listing cannot be written: a directory stands where FILES.BBS should be.
    fs::create_directories(node.root() / "FILES" / "AREA1" / "FILES.BBS");

    const RunResult r = node.run();
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, kWaiting)) << r.out;
    EXPECT_NE(r.out.find("  Deferred C:\\IN\\B.TIC: "), std::string::npos) << r.out;
}

// A BDE refusal whose file comes within one more grace period is taken back by the next run,
// without --retoss; one refused longer ago stays, as does every refusal without the setting.
TEST(GracePeriod, ARefusalIsTakenBackWhenItsFileArrives) {
    NodeTree node;
    node.areas[0].move.set("C:\\F\\");
    node.write_config();
    fs::create_directories(node.root() / "F");
    node.write(node.cfg() / "marlock.toml", "[inbound]\nbde_grace_hours = 2\n");
    node.announce("A.TIC", "FOO.ZIP", "foo payload", "TESTAREA", false);
    node.announce("B.TIC", "BAR.ZIP", "bar payload", "TESTAREA", false);
    ASSERT_EQ(run_later(node, std::chrono::hours(3)).status, 0);
    ASSERT_EQ(node.names(node.in()), (std::vector<std::string>{"A.BDE", "B.BDE"}));

    // FOO.ZIP comes after the refusal, and the run is within two hours of it: A is taken back
    // and accepted.
    node.write(node.in() / "FOO.ZIP", "foo payload");
    const RunResult dry = run_later(node, std::chrono::hours(1), {"--dry-run"});
    EXPECT_NE(dry.out.find("  Dry run: C:\\IN\\A.BDE would get its .TIC name back: its file "
                           "FOO.ZIP has arrived\n"),
              std::string::npos)
        << dry.out;
    const RunResult r = run_later(node, std::chrono::hours(1));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  Retoss C:\\IN\\A.BDE back as C:\\IN\\A.TIC: its file FOO.ZIP has "
                         "arrived\n"),
              std::string::npos)
        << r.out;
    EXPECT_LT(r.out.find("  Retoss"), r.out.find("TIC FILE:"));
    EXPECT_NE(r.out.find("  Stored C:\\F\\FOO.ZIP\n"), std::string::npos) << r.out;
    EXPECT_EQ(node.names(node.in()), std::vector<std::string>{"B.BDE"});

    // BAR.ZIP comes too, but the run is more than two hours after B's refusal.
    node.write(node.in() / "BAR.ZIP", "bar payload");
    const RunResult late = run_later(node, std::chrono::hours(3));
    EXPECT_EQ(late.status, 0) << late.out;
    EXPECT_EQ(late.out.find("Retoss"), std::string::npos) << late.out;
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"B.BDE", "BAR.ZIP"}));

    // Without the setting a refusal stays until --retoss, however young.
    NodeTree plain;
    plain.announce("C.BDE", "BAZ.ZIP", "baz payload");
    const RunResult without = plain.run();
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(without.out.find("Retoss"), std::string::npos) << without.out;
    EXPECT_EQ(plain.names(plain.in()), (std::vector<std::string>{"BAZ.ZIP", "C.BDE"}));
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
