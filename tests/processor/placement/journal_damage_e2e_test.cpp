// Work journals that cannot be read as a run wrote them: a file that is no journal, or whose
// lines stop being a journal's before its end, is kept in WORK/CORRUPT/, named on the log and on
// standard error, and not replayed; a tail a crash cut short is cut off and its length logged.
// The dry run says the same and changes nothing.
#include <gtest/gtest.h>

#include "tests/processor/placement/placement_node.h"

namespace marl::placement_e2e {
namespace {

namespace stdfs = std::filesystem;

struct Damage {
    const char* what;
    std::string (*make)(const std::string& journal);
    const char* said;  // what the run says is wrong with it
};

TEST(DamagedJournal, IsKeptInCorruptNamedOnTheLogAndNotReplayed) {
    const Damage damages[] = {
        {"not a journal heading",
         [](const std::string& j) { return "MARLOCK JUNK 9" + j.substr(j.find('\n')); },
         "its first line is not a journal heading"},
        {"a line of no claim after the claim",
         [](const std::string& j) {
             const std::size_t claimed = j.find("\n1 claimed\n") + 11;
             return j.substr(0, claimed) + "garbage\n" + j.substr(claimed);
         },
         "line "},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        PlacementNode node;
        leave_a_claim(node);
        const stdfs::path work = node.dir("C") / "WORK";
        const std::string damaged = d.make(read_file(work / "00000001.JOB"));
        write_file(work / "00000001.JOB", damaged);
        // A journal kept from before under the same name is never replaced.
        stdfs::create_directories(work / "CORRUPT");
        write_file(work / "CORRUPT" / "00000001.JOB", "kept before");
        const std::string journal = (work / "00000001.JOB").string();
        const std::string kept = (work / "CORRUPT" / "00000001.JOB.1").string();

        const auto before = node.snapshot();
        const RunResult dry = node.run({"--dry-run"});
        EXPECT_EQ(node.snapshot(), before);
        EXPECT_NE(dry.out.find("  Dry run: the work journal " + journal + " cannot be read (" +
                               d.said),
                  std::string::npos)
            << dry.out;
        EXPECT_NE(dry.out.find("): a run would keep it as " + kept +
                               ", not replay it, and look at its TICs as new\n"),
                  std::string::npos)
            << dry.out;
        EXPECT_EQ(dry.out.find("is claimed by an earlier run"), std::string::npos) << dry.out;

        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        for (const std::string* said : {&r.out, &r.err}) {
            EXPECT_NE(said->find("The work journal " + journal + " cannot be read (" + d.said),
                      std::string::npos)
                << *said;
            EXPECT_NE(said->find("): kept as " + kept +
                                 ", not replayed; its TICs are looked at as new\n"),
                      std::string::npos)
                << *said;
        }
        EXPECT_EQ(r.out.find("Finishing the work an earlier run claimed"), std::string::npos);
        EXPECT_EQ(read_file(kept), damaged);
        EXPECT_EQ(read_file(work / "CORRUPT" / "00000001.JOB"), "kept before");
        // Nothing was done for the TIC yet, so taking it as new does all of its work once.
        EXPECT_EQ(read_file(node.dir("A") / "FOO.ZIP"), "data");
        EXPECT_EQ(names_in(node.dir("I")), std::vector<std::string>{});
        EXPECT_EQ(names_in(node.dir("M")).size(), 3u);
        EXPECT_EQ(names_in(work), std::vector<std::string>{});  // files: no journal left
    }
}

struct Tail {
    const char* what;
    std::string (*make)(const std::string& journal);
    std::size_t length;
    const char* run_does;  // after "cut short by a crash: "
    const char* dry_run_does;
    bool finished;  // the claim is whole and finished; else the TIC is looked at afresh
};

TEST(TornJournal, ItsTailIsCutOffAndLoggedWithItsLength) {
    const Tail tails[] = {
        {"a step line without its LF", [](const std::string& j) { return j + "1 mov"; }, 5,
         "cut off", "cut them off", true},
        {"a claim cut short",
         [](const std::string& j) {
             return j.substr(0, j.find('\n') + 1) + j.substr(j.find('\n') + 1, 40);
         },
         40, "it holds no whole claim, removed", "remove it, as it holds no whole claim", false},
    };
    for (const Tail& t : tails) {
        SCOPED_TRACE(t.what);
        PlacementNode node;
        leave_a_claim(node);
        const stdfs::path work = node.dir("C") / "WORK";
        write_file(work / "00000001.JOB", t.make(read_file(work / "00000001.JOB")));
        const std::string journal = (work / "00000001.JOB").string();
        const std::string cut = "The work journal " + journal + " ends in " +
                                std::to_string(t.length) + " bytes cut short by a crash: ";

        const auto before = node.snapshot();
        const RunResult dry = node.run({"--dry-run"});
        EXPECT_EQ(node.snapshot(), before);
        EXPECT_NE(dry.out.find("  Dry run: the work journal " + journal + " ends in " +
                               std::to_string(t.length) + " bytes cut short by a crash: a run would " +
                               t.dry_run_does + "\n"),
                  std::string::npos)
            << dry.out;
        EXPECT_EQ(dry.out.find("is claimed by an earlier run") != std::string::npos, t.finished);

        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(cut + t.run_does + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Finishing the work an earlier run claimed") != std::string::npos,
                  t.finished);
        EXPECT_FALSE(stdfs::exists(work / "CORRUPT"));
        EXPECT_EQ(read_file(node.dir("A") / "FOO.ZIP"), "data");
        EXPECT_EQ(names_in(node.dir("I")), std::vector<std::string>{});
        EXPECT_EQ(names_in(node.dir("M")).size(), 3u);
        EXPECT_EQ(names_in(work), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace marl::placement_e2e
