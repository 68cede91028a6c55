// The crash test of the run as a queue in mode bso: marlock killed with SIGKILL at sampled system
// calls, then run again; the flow lines of every node are written exactly once (a repeated step
// finds its lines in place) and the busy flag a killed run held does not stall the rerun.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>

#include "tests/processor/placement/node_invariant.h"

namespace marl::placement_e2e {
namespace {

constexpr const char* kWrites =
    "openat,write,pwrite64,writev,rename,renameat,renameat2,link,linkat,unlink,unlinkat,"
    "ftruncate,fsync,fdatasync,syncfs,mkdir,mkdirat,copy_file_range,fchmod,utimensat";

// Looks in three fixed places, not along PATH; an empty result makes the test skip itself.
std::string strace_path() {
    for (const char* p : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// The n-th call of each name in an strace log, in order.
std::vector<std::pair<std::string, std::size_t>> calls_in(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::pair<std::string, std::size_t>> calls;
    std::map<std::string, std::size_t> seen;
    for (std::string line; std::getline(in, line);) {
        // In "1234 openat(AT_FDCWD" the parenthesis is at 11 and the first character that is no
        // digit or space at 5, which gives the name "openat".
        const std::size_t open = line.find('(');
        // A call interrupted by another thread takes two log lines. The "resumed>" half is
        // dropped, as its first half was counted already and a second count would shift every
        // later number of that name.
        if (open == std::string::npos || line.find("resumed>") != std::string::npos) continue;
        const std::size_t start = line.find_first_not_of("0123456789 ");
        if (start == std::string::npos || start >= open) continue;
        const std::string name = line.substr(start, open - start);
        // Numbers start at 1, as strace's when= expects: the second write is recorded as {"write",
        // 2}.
        calls.emplace_back(name, ++seen[name]);
    }
    return calls;
}

// The traced node and the killed ones are all set up here, so that a call number taken from the
// first run points at much the same step in the others.
void bso_node(PlacementNode& node) {
    node.write_config();
    write_file(node.root / "C" / "marlock.toml",
               "[outbound]\nmode = \"bso\"\nbso = \"../O\"\nzone = 2\n");
}

TEST(CrashBso, KilledAtAnySampledSystemCallTheFlowLinesAreWrittenOnce) {
    const std::string strace = strace_path();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    const std::vector<Arrival> arrivals = four_arrivals();

    // One undisturbed run supplies the list of possible kill points, and must itself leave a whole
    // node; otherwise later failures would say nothing about the kills.
    std::vector<std::pair<std::string, std::size_t>> calls;
    {
        PlacementNode node;
        bso_node(node);
        receive_all(node, arrivals);
        const std::filesystem::path trace = node.root / "trace.txt";
        const RunResult r = node.run_wrapped(
            {strace, "-f", "-qq", "-o", trace.string(), "-e", std::string("trace=") + kWrites});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        calls = calls_in(trace);
        // The log lies in the node's own root, so it goes before the node is checked.
        std::filesystem::remove(trace);
        ASSERT_TRUE(broken_invariants(node, arrivals, {}, Forwards::FlowFiles).empty())
            << describe(broken_invariants(node, arrivals, {}, Forwards::FlowFiles));
    }
    // Guards the sampling below: with an empty list total - 1 would wrap round, and with a short
    // one many points would coincide.
    ASSERT_GT(calls.size(), 100u);

    const std::size_t total = calls.size();
    std::set<std::size_t> points = {0, total - 1};
    // With 200 calls this adds 5, 10 and so on to 195; with 0 and 199 that makes 41 points. The
    // set drops duplicates, and k * total / 40 stays below total.
    for (std::size_t k = 1; k < 40; ++k) points.insert(k * total / 40);
    for (const std::size_t i : points) {
        const auto& [name, nth] = calls[i];
        SCOPED_TRACE("killed at call " + std::to_string(i + 1) + " of " + std::to_string(total) +
                     " (" + name + " #" + std::to_string(nth) + ")");
        // Each point needs a fresh node with the same arrivals, since the numbers were counted
        // from that state. The killed run's result is ignored: if the n-th call never comes, the
        // run simply ends by itself, and the checks after the rerun hold for that case too.
        PlacementNode node;
        bso_node(node);
        receive_all(node, arrivals);
        (void)node.run_wrapped({strace, "-f", "-qq", "-o", "/dev/null", "-e",
                                "inject=" + name + ":signal=KILL:when=" + std::to_string(nth)});
        // Runs without strace, so nothing interrupts it: this single run has to finish whatever
        // was left.
        const RunResult rerun = node.run();
        EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
        const std::vector<std::string> problems =
            broken_invariants(node, arrivals, {}, Forwards::FlowFiles);
        EXPECT_TRUE(problems.empty()) << describe(problems) << "rerun:\n" << rerun.out;
        // Stops at the first broken node, after its problems are reported; the busy check below is
        // thus made only for whole nodes.
        if (!problems.empty()) break;
        EXPECT_EQ(rerun.out.find(" busy ("), std::string::npos) << rerun.out;
    }
}

}  // namespace
}  // namespace marl::placement_e2e
