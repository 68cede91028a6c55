// A run whose forwards the worker pool writes while the next TICs are checked reads exactly as a
// run with one writer: the same console and log, in the same order, and the same files, byte for
// byte. Both runs take the same seeded names and the same fixed clock, in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "processor/tic_processor.h"
#include "shared/records/config_files.h"
#include "shared/records/crc32.h"
#include "shared/records/host_records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

constexpr int kDownlinks = 6;
constexpr int kTics = 7;

NetRecord address(std::uint16_t node) {
    NetRecord r;
    r.Zone = 2;
    r.Net = 250;
    r.Node = node;
    return r;
}

// Two areas (one in the host file base, one with FILES.BBS), an uplink and six downlinks, seven
// TICs; the third names a file that is not there, the fifth arrives for an unknown area.
class Node {
public:
    explicit Node(unsigned workers) {
        for (const char* d : {"c/HOLD", "c/DUPES", "m", "i", "v/AREA1", "a/0", "a/1"})
            fs::create_directories(root / d);
        ConfigRecord config;
        config.FilePath = (root / "v").string() + "/";
        config.FastIndexPath = (root / "v").string() + "/";
        const auto record = config.encode();
        test::write_file(root / "c" / "CONFIG.IVR", std::string(record.begin(), record.end()));
        test::write_file(root / "c" / "marlock.toml",
                         "[run]\nworkers = " + std::to_string(workers) + "\n");

        TICDIR dir;
        dir.mail.set((root / "m").string() + "/");
        dir.file.set((root / "i").string() + "/");
        NodeTable nodes{};
        for (int k = 0; k <= kDownlinks; ++k) {
            nodes[static_cast<std::size_t>(k)].to = address(static_cast<std::uint16_t>(100 + k));
            nodes[static_cast<std::size_t>(k)].from = address(999);
            nodes[static_cast<std::size_t>(k)].password.set(k == 0 ? "UP" : "DOWN");
        }
        std::vector<TICAREA> areas(2);
        for (int a = 0; a < 2; ++a) {
            TICAREA& area = areas[static_cast<std::size_t>(a)];
            area.num = static_cast<std::uint16_t>(a == 0 ? 1 : 0);
            area.fpr = 1;
            area.name.set("AREA" + std::to_string(a));
            area.move.set((root / "a" / std::to_string(a)).string() + "/");
            for (int k = 0; k <= kDownlinks; ++k) {
                area.nodes.set(k, true);
                area.receive.set(k, k == 0);
                area.send.set(k, k != 0);
                area.crash.set(k, k == 2);
            }
        }
        FixedClock clock(1700000000);
        DosFs dosfs((root / "c").string(), DriveMap{}, clock);
        EXPECT_TRUE(write_dir_tic(dosfs, kDirFile, dir));
        EXPECT_TRUE(write_nodes_tic(dosfs, kNodesFile, nodes));
        EXPECT_TRUE(write_areas_tic(dosfs, kAreasFile, areas));

        for (int t = 0; t < kTics; ++t) {
            const std::string name = "F" + std::to_string(t) + ".ZIP";
            const std::string data(1000 + 37 * t, static_cast<char>('a' + t));
            if (t != 2) test::write_file(root / "i" / name, data);
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08X",
                          static_cast<unsigned>(crc32_update(
                              0, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()})));
            const std::string area = t == 4 ? "NOSUCH" : "AREA" + std::to_string(t % 2);
            test::write_file(root / "i" / ("T" + std::to_string(t) + ".TIC"),
                             "Area " + area + "\r\nOrigin 2:250/100\r\nFrom 2:250/100\r\nFile " +
                                 name + "\r\nDesc File " + std::to_string(t) + "\r\nCRC " + crc +
                                 "\r\nSeenby 2:250/100\r\nSeenby 2:250/104\r\nPw UP\r\n");
        }
    }

    // Runs marlock in-process; everything it left and said, with the tree's root taken out.
    std::map<std::string, std::string> run() {
        FixedClock clock(1700000000);
        DosFs dosfs((root / "c").string(), DriveMap{}, clock);
        DosRandom random(5);
        MapEnvironment env;
        std::ostringstream console, log;
        TicProcessor processor(
            RunEnvironment{dosfs, clock, random, env, console, log, {}, false, false, {}});
        std::map<std::string, std::string> out;
        out["status"] = std::to_string(processor.run());
        out["console"] = console.str();
        out["log"] = log.str();
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().filename() != "marlock.toml")
                out[fs::relative(e.path(), root).string()] = test::read_file(e.path());
        const std::string prefix = root.string();
        for (auto& [name, text] : out)
            for (std::size_t at; (at = text.find(prefix)) != std::string::npos;)
                text.replace(at, prefix.size(), "<root>");
        // The summary's own time is the one thing a faster run says otherwise.
        std::string& said = out["log"];
        if (const std::size_t at = said.rfind(" seconds"); at != std::string::npos) {
            const std::size_t from = said.rfind(' ', at - 1);
            said.replace(from + 1, at - from - 1, "<s>");
        }
        return out;
    }

    const test::TempDir temp{"fp"};
    const fs::path root = temp.path();
};

TEST(ForwardPipeline, ThePoolReadsAsOneWriter) {
    Node alone(1), pooled(4);
    const auto expected = alone.run();
    const auto got = pooled.run();
    EXPECT_EQ(got, expected);
    // The run did forward, and refused what it should.
    EXPECT_EQ(expected.at("status"), "0");
    EXPECT_EQ(expected.count("m/" + std::to_string(5 * (kDownlinks - 1)) + ".MSG"), 1u);
    EXPECT_NE(expected.at("log").find("Bad Tic"), std::string::npos);
}

}  // namespace
}  // namespace marl
