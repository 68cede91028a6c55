// A TIC that cannot be read (its permissions, say) is left for the next run, but not for ever:
// once it has been in the inbound for unreadable_tic_hours (24 by default) it is refused with BRD
// and named on the log. The read is made to fail by strace, which answers the TIC's open with
// EACCES (chmod would not stop a test run as root).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "tests/processor/node_tree.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

std::string strace_path() {
    for (const char* p : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// A run in which every open of `tic` fails with EACCES, as if `later` had passed since the TIC
// arrived.
RunResult run_unreadable(const NodeTree& node, const fs::path& tic, std::chrono::hours later) {
    test::Program program = node.program();
    program.args = {"-f", "-qq", "-o", "/dev/null", "-P", tic.string(), "-e", "trace=openat",
                    "-e", "inject=openat:error=EACCES", program.binary};
    program.binary = strace_path();
    program.env.push_back("MARL_CLOCK_OFFSET=" + std::to_string(later.count() * 3600));
    // The leak checker of a sanitizer build cannot work under a tracer such as strace.
    program.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return node.run_program(program);
}

struct Wait {
    const char* settings;  // marlock.toml; empty: none
    int deferred_at;       // hours after the arrival: still deferred
    int refused_at;        // and refused
};

TEST(UnreadableTic, IsDeferredUntilItHasWaitedAndThenRefused) {
    if (strace_path().empty()) GTEST_SKIP() << "strace is not installed";
    for (const Wait& w : {Wait{"", 23, 25}, Wait{"[inbound]\nunreadable_tic_hours = 2\n", 1, 3}}) {
        NodeTree node;
        if (*w.settings) node.write(node.cfg() / "marlock.toml", w.settings);
        node.announce("A.TIC", "FOO.ZIP", "foo payload");
        const fs::path tic = node.in() / "A.TIC";
        const std::string unreadable = "TIC FILE: C:\\IN\\A.TIC\n  Unable to read C:\\IN\\A.TIC: cannot open " +
                                       tic.string() + ": Permission denied\n";

        const RunResult young = run_unreadable(node, tic, std::chrono::hours(w.deferred_at));
        EXPECT_EQ(young.status, 2) << w.settings << young.out;
        EXPECT_NE(young.out.find(unreadable), std::string::npos) << young.out;
        EXPECT_EQ(young.out.find("Bad Tic"), std::string::npos) << young.out;
        EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.TIC", "FOO.ZIP"}));

        const RunResult old = run_unreadable(node, tic, std::chrono::hours(w.refused_at));
        EXPECT_EQ(old.status, 0) << w.settings << old.out;
        EXPECT_NE(old.out.find(unreadable + "  unreadable, and in the inbound for " +
                               std::to_string(w.refused_at) +
                               " hours\n  Bad Tic: cannot be read\n  rename to C:\\IN\\A.BRD\n"),
                  std::string::npos)
            << old.out;
        EXPECT_NE(old.out.find(refusal_summary("BRD")), std::string::npos) << old.out;
        EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.BRD", "FOO.ZIP"}));
    }
}

}  // namespace
}  // namespace marl::e2e
