// A local user who can write the outbound (binkd's directories are often shared) or who finds a
// configuration file replaced: links, pipes and directories planted where marlock expects its
// flow files, busy flags and configuration records. Every run is limited in time and memory, so
// a run that would hang or eat the machine fails the test instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>

#include <gtest/gtest.h>

#include "tests/processor/node_tree.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kSecondsAllowed = 30;
constexpr int kKilled = 128 + 9;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers reserve more address space than any limit
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A node in mode bso whose outbound (C:\OUTB) any local user may write, with the two ends of
// every run: a time limit (a hang is killed) and, unsanitized, an address-space limit (a run that
// would read without end fails instead of taking the machine's memory).
class SharedOutbound : public ::testing::Test {
protected:
    void SetUp() override {
        node.write(node.cfg() / "marlock.toml",
                   "[outbound]\nmode = \"bso\"\nbso = \"../OUTB\"\nzone = 2\n");
        fs::create_directories(outb());
        fs::permissions(outb(), fs::perms::all);
        fs::permissions(node.root(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    }

    fs::path outb() const { return node.root() / "OUTB"; }

    RunResult run_limited() const {
        test::Program program = node.program();
        std::vector<std::string> args = {
            "-c", "ulimit -v " + std::string(kSanitized ? "unlimited" : "4194304") +
                      " && exec timeout -s KILL " + std::to_string(kSecondsAllowed) + " \"$@\"",
            "sh", program.binary};
        args.insert(args.end(), program.args.begin(), program.args.end());
        program.binary = "/bin/sh";
        program.args = args;
        RunResult r = node.run_program(program);
        EXPECT_NE(r.status, kKilled) << "the run hung and was killed after " << kSecondsAllowed
                                     << " s";
        return r;
    }

    // Does `plant` (true when done) as another local user (nobody) when the test runs as root,
    // else as this user.
    static void as_local_user(const std::function<bool()>& plant) {
        if (::geteuid() != 0) {
            std::cout << "[ NOTE     ] not root: the outbound's files are planted by this user\n";
            ASSERT_TRUE(plant());
            return;
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            ::_exit(plant() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the planting failed";
    }

    // Moves a name's own times (not a link's target's) `seconds` into the past.
    static void age(const fs::path& p, int seconds) {
        const timespec then{::time(nullptr) - seconds, 0};
        const timespec times[2] = {then, then};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
    }

    NodeTree node;
};

// The flow file of 2:250/102 (the node that gets TESTAREA's files).
const char* const kFlow = "00fa0066.flo";
const char* const kBusy = "00fa0066.bsy";

TEST_F(SharedOutbound, AFlowFileLinkedToAPrivateFileIsNeverWrittenThrough) {
    const fs::path profile = node.root() / "home" / ".profile";
    node.write(profile, "PATH=/usr/bin\n");
    const fs::path flow = outb() / kFlow;
    as_local_user([&] { return ::symlink(profile.c_str(), flow.c_str()) == 0; });
    node.announce("A.TIC", "FOO;ID.ZIP", "payload\n");

    const RunResult r = run_limited();
    EXPECT_EQ(node.read(profile), "PATH=/usr/bin\n");
    EXPECT_TRUE(fs::is_symlink(flow));
    // The node's forward is deferred, naming the path and what it is.
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(flow.string() + " is a symbolic link, not a regular file (nothing is "
                                         "written through it)"),
              std::string::npos)
        << r.out;
}

TEST_F(SharedOutbound, APipeInTheOutboundNeverHangsTheRun) {
    struct Case {
        const char* what;
        const char* name;
        const char* said;  // on the run's log
        int status;
    };
    const Case cases[] = {
        {"flow file", kFlow, " is a FIFO, not a regular file (nothing is written through it)", 2},
        {"busy flag", kBusy, " is a FIFO, not a file: the node counts as busy until it is 60 "
                             "minutes old", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path pipe = outb() / c.name;
        as_local_user([&] { return ::mkfifo(pipe.c_str(), 0666) == 0; });
        node.announce("A.TIC", std::string(c.name, 3) + ".ZIP", c.what);
        RunResult r = run_limited();
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(pipe.string() + c.said), std::string::npos) << r.out;
        // The next run is not kept out by a run that never ended.
        r = run_limited();
        EXPECT_EQ(r.out.find("already in use"), std::string::npos) << r.out;
        fs::remove(pipe);
        fs::remove_all(node.cfg() / "WORK");
        fs::remove(node.in() / "A.TIC");
    }
}

// binkd takes any existing .bsy as a busy flag and its kill-old-bsy unlinks old ones, which a
// directory survives: a node with one would be busy for ever. An old one is taken over like a
// stale flag when it is empty; one that cannot be is named as needing the sysop, once per run.
TEST_F(SharedOutbound, ABusyFlagThatIsADirectoryDoesNotHoldItsNodeForEver) {
    const fs::path busy = outb() / kBusy;
    const fs::path flow = outb() / kFlow;
    const std::string pending = (node.cfg() / "marlock.pending").string();
    struct Case {
        const char* what;
        int age_seconds;
        bool with_entry;
        bool appended;
        std::string said;
    };
    const Case cases[] = {
        {"old and empty", 2 * 3600, false, true,
         "  Taking over the stale busy flag " + busy.string() + " (a directory, 120 minutes old)\n"},
        {"old with an entry", 2 * 3600, true, false,
         "  The busy flag " + busy.string() + " is a directory that cannot be taken over"},
        {"fresh", 0, false, false,
         "  The busy flag " + busy.string() + " is a directory, not a file: the node counts as "
                                              "busy until it is 60 minutes old\n"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        as_local_user([&] {
            if (::mkdir(busy.c_str(), 0777) != 0) return false;
            return !c.with_entry || ::mkdir((busy / "x").c_str(), 0777) == 0;
        });
        age(busy, c.age_seconds);
        const std::string stem = "DIR" + std::to_string(round);
        node.announce("A.TIC", stem + "A.ZIP", stem + "A");
        node.announce("B.TIC", stem + "B.ZIP", stem + "B");
        const auto started = std::chrono::steady_clock::now();
        const RunResult r = run_limited();
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(r.status, 0) << r.out;
        const std::size_t first = r.out.find(c.said);
        EXPECT_NE(first, std::string::npos) << r.out;
        if (!c.appended) {
            // Named once in the run, and waited for once.
            EXPECT_EQ(r.out.find(c.said, first + 1), std::string::npos) << r.out;
            EXPECT_LT(took, std::chrono::seconds(9));
            EXPECT_NE(r.out.find("2:250/102 busy (" + busy.string() + "), "), std::string::npos);
        }
        EXPECT_EQ(fs::exists(flow), c.appended);
        EXPECT_EQ(fs::exists(busy), !c.appended);
        fs::remove_all(busy);
        fs::remove(flow);
        fs::remove(pending);
    }
}

// A live flag (binkd in a long session with the node): the first TIC for the node waits the
// five seconds, every later one of the run goes to the pending list at once.
TEST_F(SharedOutbound, ABusyNodeIsWaitedForOncePerRun) {
    node.write(outb() / kBusy, "4242 binkd\n");
    for (const char* name : {"A", "B", "C"})
        node.announce(std::string(name) + ".TIC", std::string(name) + ".ZIP", name);
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = run_limited();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_GE(took, std::chrono::seconds(5));
    EXPECT_LT(took, std::chrono::seconds(9)) << "waited for the busy node more than once";
    const std::string pending = node.read(node.cfg() / "marlock.pending");
    EXPECT_EQ(std::count(pending.begin(), pending.end(), '\n'), 3) << pending;
    EXPECT_FALSE(fs::exists(outb() / kFlow));
}

// A flow file of 100 GiB, nearly all of it a hole: the clean-up reads it in bounded pieces,
// skips the long line (saying so) and still sees the TICs its other lines name.
TEST_F(SharedOutbound, AHugeSparseFlowFileIsReadInBoundedPieces) {
    const fs::path hold = node.cfg() / "HOLD";
    node.write(hold / "VQ000001.TIC", "named\r\n");
    node.write(hold / "VQ000002.TIC", "orphan\r\n");
    const fs::path flow = outb() / kFlow;
    const std::string head = "^" + (hold / "VQ000001.TIC").string() + "\n";
    node.write(flow, head);
    ASSERT_EQ(::truncate(flow.c_str(), off_t{100} << 30), 0);

    const RunResult r = run_limited();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  A line of " + std::to_string((std::uint64_t{100} << 30) - head.size()) +
                         " bytes at offset " + std::to_string(head.size()) + " of " +
                         flow.string() + " skipped (longer than 8192)\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(hold / "VQ000001.TIC"));
    EXPECT_FALSE(fs::exists(hold / "VQ000002.TIC"));
    EXPECT_NE(r.err.find("Deleting orphan tic VQ000002.TIC"), std::string::npos) << r.err;
}

// The configuration records: a pipe or a device in their place stops the run at its start with
// the path and what it is; a link to a regular file (a sysop's own) is followed.
TEST_F(SharedOutbound, AConfigurationRecordMustBeARegularFile) {
    struct Case {
        const char* what;
        const char* file;
        std::function<void(const fs::path&)> make;
        int status;
        const char* said;
    };
    const fs::path kept = node.root() / "kept";
    const Case cases[] = {
        {"NODES.TIC a pipe", "NODES.TIC", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         1, " is a FIFO, not a regular file"},
        {"AREAS.TIC linked to /dev/zero", "AREAS.TIC",
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 1,
         " is a character device, not a regular file"},
        {"DIR.TIC a directory", "DIR.TIC", [](const fs::path& p) { fs::create_directory(p); }, 1,
         " is a directory"},
        {"NODES.TIC linked to a regular file", "NODES.TIC",
         [&](const fs::path& p) { fs::create_symlink(kept, p); }, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = node.cfg() / c.file;
        fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
        fs::remove(file);
        c.make(file);
        const RunResult r = run_limited();
        EXPECT_EQ(r.status, c.status) << r.out;
        if (c.said != nullptr) {
            EXPECT_NE(r.out.find(file.string() + c.said), std::string::npos) << r.out;
        }
        fs::remove_all(file);
        fs::copy_file(kept, file);
    }
}

}  // namespace
}  // namespace marl::e2e
