// The run's start and end: start-up failures, the run lock (live, stale, removed on a signal),
// --help and --version, and the trim of the duplicate databases at the end of the run.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "shared/records/dupe_database.h"
#include "tests/processor/node_tree.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kBullet = "\xE2\x96\xA0";
// The console lines that close a completed run, expected right after banner(). It is built from
// kBullet, which therefore has to be defined above it. These lines end in CR LF, while the log's
// end in a bare newline.
const std::string kEnd = kBullet + " Checking for old tic files\r\n" + kBullet +
                         " Checking Dupe File lengths\r\n" + kBullet + " Thankyou for using Marlock.\r\n";

// One way to break a node and the log it must give. Both are functions because the paths in the
// message depend on the temporary tree, which exists only once the case runs.
struct StartupFailure {
    const char* name;
    std::function<void(NodeTree&)> breakage;
    // The whole log: the system's own first line, then the lines that say where.
    std::function<std::string(const NodeTree&)> message;
};

// What follows a configuration file's first line: the cause with its path, and where the files
// are taken from.
std::string config_file_detail(const NodeTree& n, const std::string& file) {
    return "  cannot open " + (n.cfg() / file).string() +
           ": No such file or directory\n  AREAS.TIC, NODES.TIC and DIR.TIC are taken from the "
           "configuration directory " +
           n.cfg().string() +
           "\n  (marlset or marlcfg import creates them; --config DIR names another directory)\n";
}

// The log is compared whole, so an extra or missing line fails the case too. Standard error must
// hold the banner alone: the closing lines in kEnd belong to runs that got through.
TEST(Startup, EveryFatalFailureSaysWhereRemovesTheLockAndFails) {
    const std::vector<StartupFailure> cases = {
        {"no host configuration",
         [](NodeTree& n) { fs::remove(n.root() / "IVR" / "CONFIG.IVR"); },
         [](const NodeTree& n) {
             // The lines give the search order: the IVR directory before the configuration
             // directory, and in each the numbered name before CONFIG.IVR. The number is 1 because
             // the run gets no line argument.
             return "Unable to find Ivr Config files.\n"
                    "  looked for " + (n.root() / "IVR" / "CONFIG.1").string() + "\n"
                    "  looked for " + (n.root() / "IVR" / "CONFIG.IVR").string() + "\n"
                    "  looked for " + (n.cfg() / "CONFIG.1").string() + "\n"
                    "  looked for " + (n.cfg() / "CONFIG.IVR").string() + "\n"
                    "  IVR is \"C:\\IVR\"\n"
                    "  Set IVR to the directory of the BBS's configuration files, or run without "
                    "the BBS:\n"
                    "  put bbs = \"none\" under [host] in " + (n.cfg() / "marlock.toml").string() +
                    "\n";
         }},
        {"host configuration unreadable",
         [](NodeTree& n) {
             // A directory under the file's name is found by the search but cannot be read, which
             // leads to the second message instead of "Unable to find". Unlike removed
             // permissions, this also fails for root.
             fs::remove(n.root() / "IVR" / "CONFIG.IVR");
             fs::create_directory(n.root() / "IVR" / "CONFIG.IVR");
         },
         [](const NodeTree& n) {
             return "Unable to open CONFIG.*\n  cannot read " +
                    (n.root() / "IVR" / "CONFIG.IVR").string() + ": Is a directory\n\n";
         }},
        {"no DIR.TIC", [](NodeTree& n) { fs::remove(n.cfg() / "DIR.TIC"); },
         [](const NodeTree& n) { return "Unable to open DIR.TIC\n" + config_file_detail(n, "DIR.TIC"); }},
        {"no DIR.TIC, nor the others",
         [](NodeTree& n) {
             // With all three files gone only DIR.TIC is reported: the run stops at the first file
             // it misses.
             for (const char* f : {"DIR.TIC", "NODES.TIC", "AREAS.TIC"}) fs::remove(n.cfg() / f);
         },
         [](const NodeTree& n) { return "Unable to open DIR.TIC\n" + config_file_detail(n, "DIR.TIC"); }},
        {"no NODES.TIC", [](NodeTree& n) { fs::remove(n.cfg() / "NODES.TIC"); },
         [](const NodeTree& n) {
             return "Unable to open NODES.TIC\n" + config_file_detail(n, "NODES.TIC");
         }},
        {"no AREAS.TIC", [](NodeTree& n) { fs::remove(n.cfg() / "AREAS.TIC"); },
         [](const NodeTree& n) {
             return "Unable to open AREAS.TIC\n" + config_file_detail(n, "AREAS.TIC");
         }},
        {"a settings file that is wrong",
         [](NodeTree& n) { n.write(n.cfg() / "marlock.toml", "[host]\nbbs = \"maybe\"\n"); },
         [](const NodeTree& n) {
             return "Unable to read the node settings:\n" + (n.cfg() / "marlock.toml").string() +
                    ":2: [host] bbs: must be \"ivora\" or \"none\", not \"maybe\"\n";
         }},
    };
    for (const StartupFailure& c : cases) {
        NodeTree node;
        // A TIC waiting in the inbound shows that the run stopped before processing: it must still
        // have its name afterwards.
        node.write(node.in() / "A.TIC", tic({"Area TESTAREA"}));
        c.breakage(node);
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, c.message(node)) << c.name;
        EXPECT_EQ(r.err, banner()) << c.name;
        EXPECT_FALSE(fs::exists(node.cfg() / "TIC_IN.USE")) << c.name;
        EXPECT_TRUE(fs::exists(node.in() / "A.TIC")) << c.name;
    }
}

// An inbound directory that is the working directory would have AREAS.TIC, NODES.TIC and DIR.TIC
// taken for TICs and renamed away as unknown areas. An empty DIR.TIC (as the editor creates it)
// names no directory, which is the working directory too.
TEST(Startup, AnInboundDirectoryThatIsTheConfigurationDirectoryStopsTheRun) {
    // The first case empties DIR.TIC directly on disk and must not call write_config(), which
    // would fill it again. The other two change the table in memory and need that call for the run
    // to see it.
    const std::vector<std::pair<const char*, std::function<void(NodeTree&)>>> cases = {
        {"empty DIR.TIC", [](NodeTree& n) { n.write(n.cfg() / "DIR.TIC", ""); }},
        {"inbound C:\\CFG\\",
         [](NodeTree& n) {
             n.dir.file.set("C:\\CFG\\");
             n.write_config();
         }},
        {"inbound C:\\cfg (other case, no separator)",
         [](NodeTree& n) {
             n.dir.file.set("C:\\cfg");
             n.write_config();
         }},
    };
    for (const auto& [name, breakage] : cases) {
        NodeTree node;
        breakage(node);
        std::map<std::string, std::string> before;
        // Read after the breakage, so the emptied DIR.TIC is expected to stay empty and not to
        // return to its earlier contents.
        for (const char* f : {"AREAS.TIC", "NODES.TIC", "DIR.TIC"}) before[f] = node.read(node.cfg() / f);
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 1) << name;
        // This refusal still ends with a summary of zeros, although the status is 1. The refusals
        // for HOLD and area directories in the next test print their message alone.
        EXPECT_EQ(r.out, "The inbound directory is the configuration directory: no TIC processed\n" +
                             summary("0 accepted, 0 refused, 0 sent, 0 deferred"))
            << name;
        EXPECT_EQ(r.err, banner()) << name;
        for (const auto& [file, bytes] : before) EXPECT_EQ(node.read(node.cfg() / file), bytes) << name;
        // The exact list also catches a renamed table or a TIC_IN.USE left behind.
        EXPECT_EQ(node.names(node.cfg()),
                  (std::vector<std::string>{"AREAS.TIC", "DIR.TIC", "DUPES", "HOLD", "NODES.TIC"}))
            << name;
    }
}

// An inbound that is HOLD would have the clean-up of HOLD delete what arrives; one that is an
// area's directory holds every file "in place" before its check. Both are found whatever the
// path's spelling (the same directory, by device and inode), and the run stops naming both.
TEST(Startup, AnInboundDirectoryThatIsHoldOrAnAreaDirectoryStopsTheRun) {
    // A message that ends in a newline is complete. The HOLD ones stop before the directory's host
    // path, which differs for each temporary tree and is added in the loop.
    struct Case {
        const char* inbound;
        std::string message;
    };
    const Case cases[] = {
        {"C:\\CFG\\HOLD\\", "The inbound directory C:\\CFG\\HOLD\\ is the HOLD directory "},
        {"c:\\cfg\\hold", "The inbound directory c:\\cfg\\hold is the HOLD directory "},
        {"C:\\FILES\\AREA1\\",
         "The inbound directory C:\\FILES\\AREA1\\ is the directory C:\\FILES\\AREA1\\ of area "
         "TESTAREA: no TIC processed\n"},
        {"C:\\files\\.\\AREA1",
         "The inbound directory C:\\files\\.\\AREA1 is the directory C:\\FILES\\AREA1\\ of area "
         "TESTAREA: no TIC processed\n"},
    };
    for (const Case& c : cases) {
        NodeTree node;
        node.dir.file.set(c.inbound);
        node.write_config();
        node.announce("A.TIC", "FOO.ZIP", "data");
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 1) << c.inbound;
        std::string message = c.message;
        if (message.back() != '\n') {
            message += (node.cfg() / "HOLD").string() + ": no TIC processed\n";
        }
        EXPECT_EQ(r.out, message) << c.inbound;
        EXPECT_FALSE(fs::exists(node.cfg() / "TIC_IN.USE")) << c.inbound;
        EXPECT_TRUE(fs::exists(node.in() / "A.TIC")) << c.inbound;
    }
}

TEST(Startup, TheLineNumberChoosesTheHostConfiguration) {
    struct Case {
        std::vector<std::string> args;
        bool found;  // CONFIG.5 is the only host configuration
    };
    // Leading digits count and what follows them is ignored, so "5abc" finds CONFIG.5 as "5" does.
    // "x5" starts with no digit and misses it, as do no argument at all and 255.
    const std::vector<Case> cases = {{{"5"}, true}, {{"5abc"}, true}, {{}, false},
                                     {{"x5"}, false}, {{"255"}, false}};
    for (const Case& c : cases) {
        NodeTree node;
        // Renaming rather than copying leaves no CONFIG.IVR, which the search would otherwise
        // accept for any line number.
        fs::rename(node.root() / "IVR" / "CONFIG.IVR", node.root() / "IVR" / "CONFIG.5");
        const RunResult r = node.run(c.args);
        // The label is chosen with a check because args[0] does not exist in the case without
        // arguments.
        EXPECT_EQ(r.status, c.found ? 0 : 1) << (c.args.empty() ? "none" : c.args[0]);
    }
}

TEST(Startup, HelpAndVersionTouchNothing) {
    for (const char* arg : {"--help", "--version"}) {
        NodeTree node;
        // Without DIR.TIC an ordinary run ends with status 1, so status 0 below shows that these
        // options are answered before the configuration is needed.
        fs::remove(node.cfg() / "DIR.TIC");
        node.write(node.in() / "A.TIC", "Area NOPE\r\n");
        const RunResult r = node.run({arg});
        EXPECT_EQ(r.status, 0);
        // Not even the banner is printed, so the output can be used as it is.
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(std::string(arg) == "--help" ? "Usage: marlock [options] [line]" : "2.03"),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(node.cfg() / "TIC_IN.USE"));
        EXPECT_TRUE(fs::exists(node.in() / "A.TIC"));
    }
}

// The plain case that the failures above differ from: status 0, a summary of zeros, and on
// standard error the banner followed directly by the closing lines.
TEST(Startup, AnEmptyInboundIsACompletedRun) {
    NodeTree node;
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary("0 accepted, 0 refused, 0 sent, 0 deferred"));
    EXPECT_EQ(r.err, banner() + kEnd);
    EXPECT_FALSE(fs::exists(node.cfg() / "TIC_IN.USE"));
}

TEST(RunLock, ALockThatAnotherRunHoldsIsLiveAndLeftAlone) {
    NodeTree node;
    node.write(node.in() / "A.TIC", "Area NOPE\r\n");
    const fs::path lock = node.cfg() / "TIC_IN.USE";
    node.write(lock, "");
    // The lock belongs to this open descriptor and lasts until it is closed. O_CLOEXEC keeps the
    // started marlock from inheriting it, so the run meets the lock as a stranger would.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes the test fail at once instead of hanging if the lock cannot be had.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // An old stamp makes no difference: the lock is held.
    const fs::file_time_type old = fs::last_write_time(lock) - std::chrono::hours(48);
    // Set before the run and compared after it: an unchanged stamp shows that the refused run did
    // not rewrite the lock file.
    fs::last_write_time(lock, old);

    const RunResult r = node.run();
    // Finding another run at work is no failure, so the status is 0; only the Deferred line and
    // the console tell it from a completed run.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "  Deferred " + lock.string() + ": another run holds it; nothing done\n");
    EXPECT_EQ(r.err, "\r\n" + kBullet + " Marlock already in use, exiting.\r\n");
    EXPECT_TRUE(fs::exists(lock));
    EXPECT_EQ(fs::last_write_time(lock), old);
    EXPECT_TRUE(fs::exists(node.in() / "A.TIC"));
    ::close(fd);
}

TEST(RunLock, ALockThatNobodyHoldsIsStaleWhateverItsStamp) {
    for (const auto age : {std::chrono::hours(0), std::chrono::hours(30)}) {
        NodeTree node;
        const fs::path lock = node.cfg() / "TIC_IN.USE";
        node.write(lock, "");
        // The write above stamps the file with the present, so the age is taken off afterwards.
        // Nobody holds a flock on it, and both 0 and 30 hours must give the same result.
        fs::last_write_time(lock, fs::last_write_time(lock) - age);
        node.write(node.in() / "A.TIC", "Area NOPE\r\n");
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0);
        // The TIC names an unknown area, so its new name A.BAR proves that the run took over the
        // lock and did its work.
        EXPECT_TRUE(fs::exists(node.in() / "A.BAR"));
        EXPECT_FALSE(fs::exists(lock));
    }
}

TEST(RunLock, ASignalEndsTheRunAndRemovesTheLock) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        NodeTree node;
        // Enough TICs that the log fills the pipe, which this test does not read: the run then
        // waits in a write, holding its lock, until the signal comes.
        for (int i = 0; i < 600; ++i) {
            // The descriptions alone come to 600 * 100 = 60000 bytes, and the other log lines of
            // each TIC are added to that, which takes the total past the 65536 bytes that a Linux
            // pipe holds by default.
            node.write(node.in() / ("T" + std::to_string(i) + ".TIC"),
                       tic({"Area NOPE", "Desc " + std::string(100, 'd')}));
        }
        int out = -1;
        const pid_t pid = node.start(out);
        int queued = 0;
        // Waits at most 2000 * 5 ms = 10 seconds. FIONREAD gives the bytes waiting unread in the
        // pipe; the limit of 60000 lies a little under the default capacity, as a writer can block
        // before the last byte is used.
        for (int i = 0; i < 2000 && queued < 60000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::ioctl(out, FIONREAD, &queued);
        }
        ASSERT_GE(queued, 60000);
        // Checked before the signal, so that the missing file at the end means it was removed and
        // not that it was never made.
        EXPECT_TRUE(fs::exists(node.cfg() / "TIC_IN.USE"));
        ::kill(pid, sig);
        // The child is waited for before the pipe is closed: closing the reading end first could
        // end the blocked write with SIGPIPE and hide what the tested signal does.
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        ::close(out);
        // The run has to catch the signal and exit by itself. Death by the signal's default action
        // would make WIFEXITED false.
        ASSERT_TRUE(WIFEXITED(wstatus));
        // The shell's convention: 143 for SIGTERM (15), 130 for SIGINT (2) and 129 for SIGHUP (1).
        EXPECT_EQ(WEXITSTATUS(wstatus), 128 + sig);
        EXPECT_FALSE(fs::exists(node.cfg() / "TIC_IN.USE"));
    }
}

// The contents of a database with count records, named F<first>.ZIP upwards and joined without
// separators. Equal names give equal bytes, so records(1, 200) is exactly the last 200 records of
// records(0, 201).
std::string records(int first, int count) {
    std::string out;
    for (int i = first; i < first + count; ++i) {
        const DupeRecord r = make_dupe_record("F" + std::to_string(i) + ".ZIP", "1A2B");
        out.append(r.data(), r.size());
    }
    return out;
}

TEST(DupeTrim, TheEndOfTheRunKeepsTheNewest200Records) {
    NodeTree node;
    node.write(node.cfg() / "DUPES" / "TESTAREA.DUP", records(0, 201));
    node.write(node.cfg() / "DUPES" / "NODIR.DUP", records(0, 200));
    node.write(node.cfg() / "DUPES" / "OTHER.TXT", records(0, 300));
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(node.read(node.cfg() / "DUPES" / "TESTAREA.DUP"), records(1, 200));
    EXPECT_EQ(node.read(node.cfg() / "DUPES" / "NODIR.DUP"), records(0, 200));
    EXPECT_EQ(node.read(node.cfg() / "DUPES" / "OTHER.TXT"), records(0, 300));
    // The exact list shows that trimming leaves no temporary file beside the databases.
    EXPECT_EQ(node.names(node.cfg() / "DUPES"),
              (std::vector<std::string>{"NODIR.DUP", "OTHER.TXT", "TESTAREA.DUP"}));
}

// A node without the directory has nothing to trim: the run counts as completed and does not
// create it.
TEST(DupeTrim, AMissingDupesDirectoryIsNotCreated) {
    NodeTree node;
    fs::remove_all(node.cfg() / "DUPES");
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(node.cfg() / "DUPES"));
}

}  // namespace
}  // namespace marl::e2e
