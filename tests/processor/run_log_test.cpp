// The processing log's outcome lines: where an accepted file went, where it was listed, every
// node it was sent to, the run's summary; and --log FILE appending from two runs at once.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/processor/node_tree.h"
#include "tests/support/program_run.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

// The log cut into one block per TIC (keyed by the TIC's path text), and what follows the last.
struct LogBlocks {
    std::map<std::string, std::string> tics;
    std::string tail;  // the lines after the last TIC's block that are not its own (the summary)
};

LogBlocks blocks_of(const std::string& log) {
    LogBlocks out;
    std::istringstream in(log);
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.rfind("TIC FILE: ", 0) == 0) {
            current = line.substr(10);
            continue;
        }
        if (line.rfind("  Summary: ", 0) == 0) {
            out.tail += line + "\n";
            continue;
        }
        if (!current.empty() && !line.empty() && line.rfind("Processed on", 0) != 0) {
            out.tics[current] += line + "\n";
        }
    }
    return out;
}

// The echo of a TIC that announce() wrote.
std::string echo(const std::string& area, const std::string& file, const std::string& payload) {
    return "  Area " + area + "\n  File " + file + "\n  Desc About " + file +
           "\n  From 2:250/101\n  CRC " + crc_hex(payload) + "\n";
}

TEST(ProcessingLog, SaysWhereEachAcceptedFileWentAndSumsUpTheRun) {
    NodeTree node;
    // Short area directories: the messages' subjects name the file and the TIC by host paths.
    node.areas[0].move.set("C:\\F\\");
    TICAREA host = node.areas[0];
    host.name.set("HOSTAREA");
    host.move.set("C:\\G\\");
    host.num = 1;  // the BBS's file area 1: its base lies in C:\FILES\AREA1\ (FilePath C:\FILES\)
    host.ivr.set("Uploads");
    node.areas.push_back(host);
    node.write_config();
    fs::create_directories(node.root() / "G");
    node.write(node.root() / "F" / "FOO.ZIP", "an older FOO.ZIP");

    node.announce("A.TIC", "FOO.ZIP", "foo payload");
    node.announce("B.TIC", "BAR.ZIP", "bar payload", "HOSTAREA");
    node.announce("C.TIC", "BAZ.ZIP", "baz payload", "NOPE");
    node.write(node.in() / "D.TIC", tic({"Area TESTAREA", "File QUX.ZIP", "From 2:250/101",
                                         "Pw wrong"}));

    const RunResult r = node.run();
    ASSERT_EQ(r.status, 0) << r.out;
    // Each of the two accepted files went to 2:250/102, the one node with the send flag that is
    // not in the Seenby lines: one TIC in HOLD and one message each.
    const std::vector<std::string> hold = node.names(node.cfg() / "HOLD");
    ASSERT_EQ(hold.size(), 2u) << r.out;
    std::map<std::string, std::string> tic_of_message;  // the TIC each message attaches
    for (const char* msg : {"1.MSG", "2.MSG"}) {
        const std::string bytes = node.read(node.mail() / msg);
        for (const std::string& t : hold) {
            if (bytes.find(t) != std::string::npos) tic_of_message[msg] = t;
        }
    }
    ASSERT_EQ(tic_of_message.size(), 2u);
    auto sent = [&](const char* msg) {
        return "  Sent 2:250/102: " + (node.cfg() / "HOLD" / tic_of_message[msg]).string() +
               ", message C:\\MAIL\\" + msg + "\n";
    };
    // The messages are numbered in the order the TICs were processed.
    const LogBlocks log = blocks_of(r.out);
    const bool a_first = r.out.find("TIC FILE: C:\\IN\\A.TIC") < r.out.find("TIC FILE: C:\\IN\\B.TIC");
    EXPECT_EQ(log.tics.at("C:\\IN\\A.TIC"),
              echo("TESTAREA", "FOO.ZIP", "foo payload") +
                  "  Stored C:\\F\\FOO.ZIP, replacing the older file of that name\n"
                  "  Listed C:\\F\\FILES.BBS\n" +
                  sent(a_first ? "1.MSG" : "2.MSG"));
    EXPECT_EQ(log.tics.at("C:\\IN\\B.TIC"),
              echo("HOSTAREA", "BAR.ZIP", "bar payload") +
                  "  Stored C:\\G\\BAR.ZIP\n"
                  "  Listed host file area 1: C:\\FILES\\AREA1\\FLH00001.BBS\n" +
                  sent(a_first ? "2.MSG" : "1.MSG"));
    EXPECT_EQ(log.tics.at("C:\\IN\\C.TIC"),
              echo("NOPE", "BAZ.ZIP", "baz payload") +
                  "Bad Tic: Unknown Area\nrename to C:\\IN\\C.BAR\n");
    EXPECT_EQ(log.tail, summary("2 accepted, 2 refused (BAR 1, BPW 1), 2 sent, 0 deferred"));
    // The summary is the log's last line.
    EXPECT_TRUE(r.out.size() >= log.tail.size() &&
                r.out.compare(r.out.size() - log.tail.size(), log.tail.size(), log.tail) == 0);
    EXPECT_EQ(node.read(node.root() / "F" / "FOO.ZIP"), "foo payload");
}

// /proc/locks lists the flock that a run holds on TIC_IN.USE by the file's inode.
bool lock_is_held(const fs::path& lock) {
    struct stat st {};
    if (::stat(lock.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Two runs append to one log: the first is stopped while it holds the lock, the second is
// refused meanwhile, then the first goes on. The file keeps what it held, every line of both runs
// stands whole on a line of its own, and the first run's lines are all there.
TEST(ProcessingLog, TwoRunsAppendToOneLogWithoutTearingALine) {
    NodeTree node;
    constexpr int kTics = 200;
    for (int i = 0; i < kTics; ++i) {
        node.write(node.in() / ("T" + std::to_string(i) + ".TIC"), tic({"Area NOPE"}));
    }
    // One TIC whose file takes a while to check (a sparse GiB, read whole for its CRC), so that
    // the first run holds the lock long enough to be seen and stopped.
    node.announce("BIG.TIC", "BIG.ZIP", "not the big file's bytes");
    fs::resize_file(node.in() / "BIG.ZIP", std::uintmax_t{1} << 30);
    const fs::path log = node.root() / "marlock.log";
    node.write(log, "an earlier run's line\n");

    int first_out = -1;
    const pid_t first = node.start(first_out, {"--log", log.string()});
    ::close(first_out);
    const fs::path lock = node.cfg() / "TIC_IN.USE";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!lock_is_held(lock) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(::kill(first, SIGSTOP), 0);
    const bool held = lock_is_held(lock);

    test::Program second = node.program({"--log", log.string()});
    const RunResult refused = node.run_program(second);
    ASSERT_EQ(::kill(first, SIGCONT), 0);
    EXPECT_EQ(test::wait_program(first), 0);
    ASSERT_TRUE(held) << "the first run was never seen holding the lock";

    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.out, "");  // the log went to the file
    const std::string text = node.read(log);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.rfind("an earlier run's line\n", 0), 0u);
    std::istringstream in(text);
    std::string line;
    std::map<std::string, int> kinds;
    const std::regex whole(
        R"(an earlier run's line|Processed on .*|TIC FILE: C:\\IN\\T\d+\.TIC|  Area NOPE|)"
        R"(Bad Tic: Unknown Area|rename to C:\\IN\\T\d+\.BAR|  Deferred .*TIC_IN\.USE: another )"
        R"(run holds it; nothing done|  Summary: 0 accepted, \d+ refused \(BAR \d+, BCR 1\), 0 sent, )"
        R"(0 deferred, \d+\.\d\d seconds|TIC FILE: C:\\IN\\BIG\.TIC|  (File|Desc|From|CRC) .*|)"
        R"(  Bad Tic: CRC is incorrect|  rename to C:\\IN\\BIG\.BCR|  Area TESTAREA|)");
    while (std::getline(in, line)) {
        EXPECT_TRUE(std::regex_match(line, whole)) << "a torn or foreign line: " << line;
        kinds[line.substr(0, 10)]++;
    }
    EXPECT_EQ(kinds["TIC FILE: "], kTics + 1);
    EXPECT_EQ(kinds["  Deferred"], 1);
    EXPECT_EQ(kinds["  Summary:"], 1);
    EXPECT_EQ(node.names(node.in()).size(), static_cast<std::size_t>(kTics + 2));
    EXPECT_FALSE(fs::exists(lock));
}

TEST(ProcessingLog, ALogThatCannotBeOpenedStopsTheRunBeforeAnything) {
    NodeTree node;
    node.announce("A.TIC", "FOO.ZIP", "foo payload");
    const fs::path log = node.root() / "NO" / "SUCH" / "marlock.log";
    const RunResult r = node.run({"--log", log.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to open the log " + log.string() + ": No such file or directory\n");
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.TIC", "FOO.ZIP"}));
    EXPECT_FALSE(fs::exists(node.cfg() / "TIC_IN.USE"));
}

// A log on a full file system (/dev/full takes the open and fails every write with ENOSPC) is no
// completed run: the TIC's work is done, but the status says to try again and standard error
// says why.
TEST(ProcessingLog, ALogThatCannotBeWrittenIsADeferralWithTheReasonOnStandardError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    NodeTree node;
    node.announce("A.TIC", "FOO.ZIP", "foo payload");
    const RunResult r = node.run({"--log", "/dev/full"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("marlock: the log /dev/full could not be written: No space left on "
                         "device; the run's lines are lost, the run is left for later\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(node.read(node.root() / "FILES" / "AREA1" / "FOO.ZIP"), "foo payload");
    EXPECT_FALSE(fs::exists(node.cfg() / "TIC_IN.USE"));
}

}  // namespace
}  // namespace marl::e2e
