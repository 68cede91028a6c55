// Each directory marlock writes into, in turn full or read-only (a small tmpfs mounted over it,
// so the test needs root; it is skipped with a message otherwise): the run defers the work it
// cannot write, says why and ends with status 2; once the fault is lifted the next run finishes
// it with nothing lost and nothing done twice.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

#include "processor/journal_file.h"
#include "shared/dos/clock.h"
#include "shared/dos/random.h"
#include "shared/records/recorded_tic.h"
#include "shared/records/tic_writer.h"
#include "tests/processor/placement/node_invariant.h"

namespace marl::placement_e2e {
namespace {

namespace stdfs = std::filesystem;

enum class Fault { Full, ReadOnly };

// A tmpfs over a directory for the life of the object.
class SmallMount {
public:
    explicit SmallMount(stdfs::path dir) : dir_(std::move(dir)) {
        stdfs::create_directories(dir_);
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallMount() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

    // Makes the fault; false when it could not be made.
    bool impose(Fault fault) {
        if (fault == Fault::ReadOnly)
            return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k") == 0;
        std::ofstream filler(dir_ / ".filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
        return true;
    }
    void lift(Fault fault) {
        if (fault == Fault::ReadOnly) {
            ASSERT_EQ(::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT, "size=256k"), 0)
                << std::strerror(errno);
        } else {
            stdfs::remove(dir_ / ".filler");
        }
    }

private:
    stdfs::path dir_;
    bool mounted_ = false;
    std::string error_;
};

struct Case {
    const char* dir;  // below the node's root
    Fault fault;
    const char* reason;  // the system's text, on standard output and standard error
};

TEST(Faults, EachWrittenDirectoryFullOrReadOnlyDefersThenTheNextRunFinishesOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const Case cases[] = {
        {"C/HOLD", Fault::Full, "No space left on device"},
        {"C/HOLD", Fault::ReadOnly, "Read-only file system"},
        {"M", Fault::Full, "No space left on device"},
        {"M", Fault::ReadOnly, "Read-only file system"},
        {"C/DUPES", Fault::Full, "No space left on device"},
        {"C/DUPES", Fault::ReadOnly, "Read-only file system"},
        {"C/WORK", Fault::Full, "No space left on device"},
        {"C/WORK", Fault::ReadOnly, "Read-only file system"},
        {"V/AREA2", Fault::Full, "No space left on device"},
        {"V/AREA2", Fault::ReadOnly, "Read-only file system"},
        {"A", Fault::Full, "No space left on device"},
        {"B", Fault::ReadOnly, "Read-only file system"},
        {"I", Fault::ReadOnly, "Read-only file system"},
    };
    const std::vector<Arrival> arrivals = four_arrivals();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + (c.fault == Fault::Full ? " full" : " read-only"));
        PlacementNode node;
        node.write_config();
        SmallMount mount(node.root / c.dir);
        if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << mount.error();
        receive_all(node, arrivals);
        ASSERT_TRUE(mount.impose(c.fault));

        const RunResult faulty = node.run();
        EXPECT_EQ(faulty.status, 2) << faulty.out << faulty.err;
        EXPECT_NE(faulty.out.find(c.reason), std::string::npos) << faulty.out;
        EXPECT_NE(faulty.err.find("  Work deferred to the next run: "), std::string::npos)
            << faulty.err;
        EXPECT_NE(faulty.err.find(c.reason), std::string::npos) << faulty.err;
        // Still deferred while the fault lasts; nothing is refused meanwhile.
        const RunResult again = node.run();
        EXPECT_EQ(again.status, 2) << again.out;

        mount.lift(c.fault);
        const RunResult mended = node.run();
        EXPECT_EQ(mended.status, 0) << mended.out << mended.err;
        const std::vector<std::string> problems = broken_invariants(node, arrivals);
        EXPECT_TRUE(problems.empty()) << describe(problems) << "faulty run:\n"
                                      << faulty.out << "mended run:\n" << mended.out;
        // Nothing refused for good: with the inbound read-only a refusal cannot even be recorded,
        // and the TIC is looked at again once it can.
        for (const RunResult* r : {&faulty, &again, &mended}) {
            if (std::string_view(c.dir) != "I") {
                EXPECT_EQ(r->out.find("Bad Tic"), std::string::npos) << r->out;
            }
        }
    }
}

}  // namespace
}  // namespace marl::placement_e2e

namespace marl::placement_e2e {
namespace {

// A refused TIC in an inbound directory that cannot be written keeps its name, and the log says
// why after the rename line that did not come true.
TEST(Faults, ARefusalInAReadOnlyInboundSaysTheRenameDidNotHappen) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    PlacementNode node;
    node.write_config();
    SmallMount mount(node.root / "I");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << mount.error();
    node.receive("NOSUCH", "ONE.ZIP", "one", "One", 762868800);
    ASSERT_TRUE(mount.impose(Fault::ReadOnly));
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("Bad Tic: Unknown Area\nrename to C:\\I\\IN000001.BAR\n"
                         "  Deferred C:\\I\\IN000001.TIC: cannot write the inbound directory, "
                         "the TIC keeps its name: "),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Read-only file system\n"), std::string::npos) << r.out;
    EXPECT_TRUE(stdfs::exists(node.dir("I") / "IN000001.TIC"));
}

}  // namespace
}  // namespace marl::placement_e2e

namespace marl::placement_e2e {
namespace {

// A run whose generator is seeded with 0: strace makes the seed's getrandom call report its
// four bytes without filling them, so the names drawn are those of DosRandom(0), run after run.
RunResult run_seeded_with_zero(const PlacementNode& node, const std::string& strace) {
    return node.run_wrapped({strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=getrandom",
                             "-e", "inject=getrandom:retval=4"});
}

// Each node's TIC on record in the work journals, by (file, node).
std::map<std::pair<std::string, std::string>, std::string> recorded_tics(
    const PlacementNode& node) {
    std::map<std::pair<std::string, std::string>, std::string> recorded;
    const stdfs::path work = node.dir("C") / "WORK";
    FixedClock clock(0, 0, "UTC");
    DosFs fs(work.string(), DriveMap{}, clock);
    for (const std::string& name : names_in(work)) {
        if (!name.ends_with(".JOB")) continue;
        const Result<JournalContents> contents = read_journal(fs, (work / name).string());
        if (!contents) continue;
        for (const JournalEntry& entry : contents->entries) {
            const std::string& move = entry.claim.move;
            const std::string file = move.substr(move.find_last_of("\\/") + 1);
            for (const auto& [key, value] : entry.lines) {
                const std::size_t kind = value.find(" tic ");
                if (key == "out" && kind != std::string::npos)
                    recorded[{file, value.substr(0, kind)}] =
                        read_tic_record(value.substr(kind + 5)).name;
            }
        }
    }
    return recorded;
}

// The journal as the previous version wrote it: each node's TIC recorded by its name alone.
void strip_tic_sizes(const PlacementNode& node) {
    const stdfs::path work = node.dir("C") / "WORK";
    const std::regex sized("^(\\d+ out \\S+ tic \\S+) \\d+ [0-9a-f]{8}$");
    for (const std::string& name : names_in(work)) {
        if (!name.ends_with(".JOB")) continue;
        std::istringstream in(read_file(work / name));
        std::string text;
        for (std::string line; std::getline(in, line);) text += std::regex_replace(line, sized, "$1") + "\n";
        write_file(work / name, text);
    }
}

// With the netmail directory read-only every node's TIC is written, recorded and removed again
// with its failed message, and its name is free in HOLD while the journal still names it. Before
// the rerun, which draws from the same seed, other TICs take two of those names: one that no
// message names yet (the first name drawn, so the rerun's first draw meets it and the next draws
// are names on record), and one with the message that attaches it. Every node still gets its own
// TIC, once, with its own From and Pw lines, and no name on record goes to another node: with
// the journal as written and as the previous version wrote it (the name alone).
TEST(Faults, ANameFreedByAFailedMessageNeverCarriesAnotherNodesTic) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string strace = strace_path();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    const std::vector<Arrival> arrivals = four_arrivals();
    for (const bool earlier_version : {false, true}) {
        SCOPED_TRACE(earlier_version ? "journal of the previous version" : "journal as written");
        PlacementNode node;
        node.write_config();
        SmallMount mount(node.root / "M");
        if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << mount.error();
        receive_all(node, arrivals);
        ASSERT_TRUE(mount.impose(Fault::ReadOnly));
        const RunResult faulty = run_seeded_with_zero(node, strace);
        ASSERT_EQ(faulty.status, 2) << faulty.out << faulty.err;

        DosRandom same_seed(0);
        std::vector<std::string> drawn;
        for (int k = 0; k < 3; ++k) drawn.push_back(draw_tic_name(same_seed));
        const auto recorded = recorded_tics(node);
        ASSERT_EQ(recorded.size(), arrivals.size() * 3);
        // The first claim's three nodes drew the first three names.
        std::set<std::string> first_three;
        for (const auto& [key, name] : recorded) first_three.insert(name);
        for (const std::string& name : drawn) ASSERT_EQ(first_three.count(name), 1u) << name;
        ASSERT_TRUE(names_in(node.dir("C") / "HOLD").empty());
        if (earlier_version) strip_tic_sizes(node);

        // Another program's files: a TIC under the first name, which no message names yet (the
        // run's orphan clean-up deletes it), and a TIC with the message that attaches it under
        // the third.
        mount.lift(Fault::ReadOnly);
        const std::string others = "Area OTHER\r\nFile OTHER.ZIP\r\nPw OTHERPW\r\n";
        write_file(node.dir("C") / "HOLD" / drawn[0], others);
        write_file(node.dir("C") / "HOLD" / drawn[2], others);
        std::string message(190, '\0');
        const std::string subject =
            "C:\\OTHER.ZIP " + (node.dir("C") / "HOLD" / drawn[2]).string();
        message.replace(72, subject.size(), subject);
        write_file(node.dir("M") / "900.MSG", message + "another program's\r");
        const RunResult mended = run_seeded_with_zero(node, strace);
        EXPECT_EQ(mended.status, 0) << mended.out << mended.err;

        EXPECT_EQ(read_file(node.dir("C") / "HOLD" / drawn[2]), others);
        stdfs::remove(node.dir("C") / "HOLD" / drawn[2]);
        stdfs::remove(node.dir("M") / "900.MSG");
        const std::vector<std::string> problems = broken_invariants(node, arrivals);
        EXPECT_TRUE(problems.empty()) << describe(problems) << "mended run:\n" << mended.out;
        // No name on record was drawn again for another node.
        std::set<std::string> on_record;
        for (const auto& [key, name] : recorded) on_record.insert(name);
        for (const std::string& name : names_in(node.dir("M"))) {
            const std::string raw = read_file(node.dir("M") / name);
            const std::string subject(raw.c_str() + 72);
            const std::string text = raw.substr(190);
            const std::string dest = text.substr(6, text.find(' ', 6) - 6);
            const std::string file = stdfs::path(subject.substr(0, subject.find(' '))).filename();
            const std::string tic = stdfs::path(subject.substr(subject.rfind(' ') + 1)).filename();
            if (on_record.count(tic) != 0) {
                EXPECT_EQ(recorded.at({file, dest}), tic) << name << " for " << dest;
            }
        }
    }
}

}  // namespace
}  // namespace marl::placement_e2e
