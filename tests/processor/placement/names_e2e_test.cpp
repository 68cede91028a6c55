// Outbound TIC names under pressure: marlock runs started back to back (many in the same second,
// each with a generator of its own seed) while the hatch code announces files into the same
// HOLD from another generator. No name is taken twice, no TIC is overwritten, no forward is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "shared/dos/clock.h"
#include "shared/dos/node_lock.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/random.h"
#include "shared/records/link_expansion.h"
#include "shared/records/outbound_dispatch.h"
#include "tests/processor/placement/node_invariant.h"

namespace marl::placement_e2e {
namespace {

namespace stdfs = std::filesystem;

constexpr std::time_t kFileDate = 762868800;

// Announces `name` (a file in the LOCAL area's directory) as the hatch program does.
void hatch(const PlacementNode& node, DosFs& fs, Random& random, const std::string& name) {
    write_file(node.dir("B") / name, "hatched " + name);
    std::ostringstream console, log;
    DispatchContext ctx(fs, random, console, log, DispatchForm::Hatching, node.tic_dir, node.nodes);
    ctx.AreaNodes = get_nodes(node.areas[1], node.nodes);
    ctx.tickout.area = "LOCAL";
    ctx.tickout.file = name;
    ctx.tickout.desc = "Hatched";
    ctx.tickout.crc = "1234";
    SystemClock clock;
    ctx.curtime = clock.now();
    ctx.stm = clock.local(ctx.curtime);
    ctx.newmsg = 1;
    ctx.attached_file = "C:\\B\\" + name;
    const DispatchResult r = test_n_send(ctx);
    EXPECT_TRUE(r.complete()) << log.str();
    EXPECT_EQ(log.str(), "");
}

TEST(Names, BackToBackRunsAndAHatchBesideThemNeverClashOrLoseAForward) {
    PlacementNode node;
    node.write_config();
    std::vector<Arrival> arrivals;
    std::vector<std::string> hatched;
    std::atomic<bool> running{true};

    std::thread hatcher([&] {
        SystemClock clock;
        DosFs fs((node.root / "C").string(),
                 DriveMap::parse("C=" + node.root.string()).value(), clock);
        DosRandom random(fresh_random_seed());
        for (int k = 0; running || k < 10; ++k) {
            const std::string name = "H" + std::to_string(k) + ".ZIP";
            hatch(node, fs, random, name);
            hatched.push_back(name);
            if (k >= 40) break;
        }
    });
    // Twenty runs one after the other, most within the same second, two TICs each: 120 names
    // drawn by marlock, more than a generator seeded with the second could give without clashing.
    for (int k = 0; k < 20; ++k) {
        for (int j = 0; j < 2; ++j) {
            const int n = 2 * k + j;
            Arrival a{j ? "LOCAL" : "NASA", "F" + std::to_string(n) + ".ZIP",
                      std::string(100 + n, static_cast<char>('a' + n % 26)),
                      "File " + std::to_string(n), "IN" + std::to_string(100 + n) + ".TIC"};
            node.receive(a.area, a.name, a.data, a.desc, kFileDate, a.tic_name);
            arrivals.push_back(a);
        }
        const RunResult r = node.run();
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    running = false;
    hatcher.join();

    const std::vector<std::string> problems = broken_invariants(node, arrivals, hatched);
    EXPECT_TRUE(problems.empty()) << describe(problems);
}

}  // namespace
}  // namespace marl::placement_e2e

namespace marl::placement_e2e {
namespace {

// While marlcfg replaces the configuration (it holds the configuration directory's lock), a run
// waits to read it, and then reads the one configuration it finds.
TEST(OneConfiguration, ARunWaitsWhileTheConfigurationIsReplaced) {
    PlacementNode node;
    node.write_config();
    node.receive("NASA", "ONE.ZIP", "one", "One", kFileDate);
    SystemClock clock;
    std::optional<NodeLock> replacing;
    auto taken = NodeLock::take((node.root / "C").string(), kConfigLock,
                                NodeLock::Mode::Exclusive, clock,
                                std::chrono::milliseconds(0), "busy");
    ASSERT_TRUE(taken);
    replacing.emplace(std::move(*taken));

    RunResult r;
    std::thread run([&] { r = node.run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Nothing is read or touched meanwhile.
    EXPECT_TRUE(stdfs::exists(node.dir("I") / "IN000001.TIC"));
    EXPECT_FALSE(stdfs::exists(node.dir("A") / "ONE.ZIP"));
    replacing.reset();
    run.join();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(node.dir("A") / "ONE.ZIP"), "one");
}

}  // namespace
}  // namespace marl::placement_e2e
