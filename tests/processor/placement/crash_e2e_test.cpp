// marlock killed with SIGKILL at sampled system calls of a run (strace injects the signal), then
// run again: whatever the moment, the node ends with every file stored, listed, recorded and
// forwarded exactly once (by stored messages, and by flow files in mode bso), and nothing
// refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "tests/processor/placement/node_invariant.h"

namespace marl::placement_e2e {
namespace {

// Every call that changes a file or a directory, and the opens that create files.
constexpr const char* kWrites =
    "openat,write,pwrite64,writev,rename,renameat,renameat2,link,linkat,unlink,unlinkat,"
    "ftruncate,fsync,fdatasync,syncfs,mkdir,mkdirat,copy_file_range,fchmod,utimensat";

// One call of the traced run: its name and which call of that name it was (strace counts each
// system call on its own, so "the n-th call" is named by the pair).
struct Call {
    std::string name;
    std::size_t nth = 0;
};

// The calls of an strace log ("PID name(args) = result"), in order.
std::vector<Call> calls_in(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<Call> calls;
    std::map<std::string, std::size_t> seen;
    for (std::string line; std::getline(in, line);) {
        const std::size_t open = line.find('(');
        if (open == std::string::npos || line.find("resumed>") != std::string::npos) continue;
        std::size_t start = line.find_first_not_of("0123456789 ");
        if (start == std::string::npos || start >= open) continue;
        const std::string name = line.substr(start, open - start);
        calls.push_back({name, ++seen[name]});
    }
    return calls;
}

// The calls of one whole run of marlock in `node`, which it leaves done (status 0).
std::vector<Call> traced_run(const PlacementNode& node, const std::string& strace) {
    const std::filesystem::path trace = node.root / "trace.txt";
    const RunResult r = node.run_wrapped(
        {strace, "-f", "-qq", "-o", trace.string(), "-e", std::string("trace=") + kWrites});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<Call> calls = calls_in(trace);
    std::filesystem::remove(trace);
    return calls;
}

TEST(Crash, KilledAtAnySampledSystemCallTheRerunFinishesEveryTicOnce) {
    const std::string strace = strace_path();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    const std::vector<Arrival> arrivals = four_arrivals();

    // The calls a whole run makes.
    std::vector<Call> calls;
    {
        PlacementNode node;
        node.write_config();
        receive_all(node, arrivals);
        calls = traced_run(node, strace);
        ASSERT_TRUE(broken_invariants(node, arrivals).empty())
            << describe(broken_invariants(node, arrivals));
    }
    ASSERT_GT(calls.size(), 100u);

    // About 60 kill points spread over the whole run, the first and last calls included.
    const std::size_t total = calls.size();
    std::set<std::size_t> points = {0, 1, 2, total - 2, total - 1};
    for (std::size_t k = 1; k < 60; ++k) points.insert(k * total / 60);
    int killed = 0;
    for (const std::size_t i : points) {
        const Call& call = calls[i];
        SCOPED_TRACE("killed at call " + std::to_string(i + 1) + " of " + std::to_string(total) +
                     " (" + call.name + " #" + std::to_string(call.nth) + ")");
        PlacementNode node;
        node.write_config();
        receive_all(node, arrivals);
        const RunResult crashed = node.run_wrapped(
            {strace, "-f", "-qq", "-o", "/dev/null", "-e",
             "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.nth)});
        killed += crashed.status == 128 + SIGKILL;
        // One run finishes everything.
        const RunResult rerun = node.run();
        EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
        const std::vector<std::string> problems = broken_invariants(node, arrivals);
        EXPECT_TRUE(problems.empty()) << describe(problems) << "first run:\n"
                                      << crashed.out << "rerun:\n" << rerun.out;
        if (!problems.empty()) break;  // one broken node says enough
        EXPECT_EQ(rerun.out.find("Bad Tic"), std::string::npos) << rerun.out;
    }
    // Most sampled calls are reached and kill the run. Not all: the acknowledgement's sync runs
    // in a thread of its own, and a sanitizer build makes calls of its own, so the n-th call of a
    // name can come later or not at all.
    EXPECT_GT(killed, static_cast<int>(points.size()) * 3 / 4);

    // Killed again while finishing what the first run left: the third run still finishes once.
    const char* again[] = {"write", "renameat2", "openat", "unlink", "pwrite64"};
    for (std::size_t k = 0; k < 15; ++k) {
        const Call& call = calls[(2 * k + 1) * total / 30];
        const std::string second = std::string(again[k % 5]) + ":signal=KILL:when=" +
                                   std::to_string(1 + k % 4);
        SCOPED_TRACE("killed at " + call.name + " #" + std::to_string(call.nth) + ", then at " +
                     second);
        PlacementNode node;
        node.write_config();
        receive_all(node, arrivals);
        (void)node.run_wrapped({strace, "-f", "-qq", "-o", "/dev/null", "-e",
                                "inject=" + call.name + ":signal=KILL:when=" +
                                    std::to_string(call.nth)});
        (void)node.run_wrapped({strace, "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + second});
        const RunResult last = node.run();
        EXPECT_EQ(last.status, 0) << last.out << last.err;
        const std::vector<std::string> problems = broken_invariants(node, arrivals);
        EXPECT_TRUE(problems.empty()) << describe(problems) << last.out;
        if (!problems.empty()) break;
    }
}

// The same in the outbound mode bso: the flow lines of every node are written exactly once (a
// repeated step finds its lines in place), and the busy flag a killed run held does not stall
// the rerun.
TEST(Crash, InModeBsoTheRerunListsEveryFileOnceForEachNode) {
    const std::string strace = strace_path();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    const std::vector<Arrival> arrivals = four_arrivals();
    const auto bso_node = [&](PlacementNode& node) {
        node.write_config();
        write_file(node.root / "C" / "marlock.toml",
                   "[outbound]\nmode = \"bso\"\nbso = \"../O\"\nzone = 2\n");
        std::filesystem::create_directories(node.root / "O");
        receive_all(node, arrivals);
    };

    std::vector<Call> calls;
    {
        PlacementNode node;
        bso_node(node);
        calls = traced_run(node, strace);
        ASSERT_TRUE(broken_invariants(node, arrivals, {}, Forwards::FlowFiles).empty())
            << describe(broken_invariants(node, arrivals, {}, Forwards::FlowFiles));
    }
    ASSERT_GT(calls.size(), 100u);

    const std::size_t total = calls.size();
    std::set<std::size_t> points = {0, total - 1};
    for (std::size_t k = 1; k < 40; ++k) points.insert(k * total / 40);
    for (const std::size_t i : points) {
        const Call& call = calls[i];
        SCOPED_TRACE("killed at call " + std::to_string(i + 1) + " of " + std::to_string(total) +
                     " (" + call.name + " #" + std::to_string(call.nth) + ")");
        PlacementNode node;
        bso_node(node);
        (void)node.run_wrapped({strace, "-f", "-qq", "-o", "/dev/null", "-e",
                                "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.nth)});
        const RunResult rerun = node.run();
        EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
        const std::vector<std::string> problems =
            broken_invariants(node, arrivals, {}, Forwards::FlowFiles);
        EXPECT_TRUE(problems.empty()) << describe(problems) << "rerun:\n" << rerun.out;
        if (!problems.empty()) break;
        EXPECT_EQ(rerun.out.find(" busy ("), std::string::npos) << rerun.out;
    }
}

}  // namespace
}  // namespace marl::placement_e2e
