// Files over real binkd sessions on 127.0.0.1: a hub whose marlock (mode bso) forwards a
// received file to two downlinks, a point of another node (2:250/101.3) and a node of another
// zone (1:100/7); each downlink polls the hub with its own binkd and its own marlock accepts
// the file. Then a hatch on the hub reaches a downlink the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "hatch/marlpost.h"
#include "shared/console/input_event.h"
#include "shared/console/scripted_backend.h"
#include "shared/dos/clock.h"
#include "shared/dos/desqview.h"
#include "shared/records/dupe_database.h"
#include "tests/bso/binkd_peer.h"
#include "tests/bso/ftn_node.h"
#include "tests/support/crc_hex.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl::bso_e2e {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

const std::string kPayload = "The file for every downlink.\n";
const std::string kHatched = "A file hatched on the hub.\n";

std::string tic_text(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

std::string dupe_bytes(std::string_view file, std::string_view crc) {
    const DupeRecord r = make_dupe_record(file, crc);
    return std::string(r.data(), r.size());
}

std::vector<std::string> tics_in(const fs::path& dir) {
    std::vector<std::string> tics;
    for (const std::string& name : test::names_in(dir))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".TIC") tics.push_back(name);
    return tics;
}

class BinkdE2e : public ::testing::Test {
protected:
    void SetUp() override {
        binkd_ = find_program("binkd");
        if (!binkd_)
            GTEST_SKIP() << "binkd is not installed (Debian package binkd; ./run installs it)";
        const std::vector<int> ports = free_loopback_ports(3);
        hub_port_ = ports[0];

        // The hub: the uplink 2:250/1 sends it files, the point and the other zone's node take
        // them (the latter on hold, as binkd serves it when it calls).
        hub_.link(0, {{2, 250, 1, 0}, {2, 250, 999, 0}, "UPLINK", true, false, false});
        hub_.link(1, {{2, 250, 101, 3}, {2, 250, 999, 0}, "PWA", false, true, false});
        hub_.link(2, {{1, 100, 7, 0}, {2, 250, 999, 0}, "PWB", false, true, true});
        hub_.write_config();
        hub_.write_binkd_config(hub_port_, {{"2:250/101.3", ports[1], "PWA"},
                                            {"1:100/7", ports[2], "PWB"}});
        point_.link(0, {{2, 250, 999, 0}, {2, 250, 101, 3}, "PWA", true, false, false});
        point_.write_config();
        point_.write_binkd_config(ports[1], {{"2:250/999", hub_port_, "PWA"}});
        zone1_.link(0, {{2, 250, 999, 0}, {1, 100, 7, 0}, "PWB", true, false, false});
        zone1_.write_config();
        zone1_.write_binkd_config(ports[2], {{"2:250/999", hub_port_, "PWB"}});
    }

    // The downlink calls the hub and gets what waits for it.
    void poll_hub(const FtnNode& downlink) {
        const test::ProgramRun poll =
            binkd_poll(*binkd_, downlink.binkd_config(), "2:250/999", downlink.environment());
        ASSERT_EQ(poll.status, 0) << read_file(downlink.root() / "binkd.log");
    }

    // The downlink's marlock took the file: stored once with the right bytes, its duplicate
    // record written, the TIC consumed.
    void expect_accepted(const FtnNode& downlink, const std::string& file, const std::string& bytes,
                         const std::string& dupes) {
        const test::ProgramRun run = downlink.marlock();
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("Bad Tic"), std::string::npos) << run.out;
        EXPECT_EQ(read_file(downlink.area() / file), bytes) << downlink.address();
        EXPECT_EQ(test::names_in(downlink.in()), std::vector<std::string>{}) << downlink.address();
        EXPECT_EQ(read_file(downlink.cfg() / "DUPES" / "TESTAREA.DUP"), dupes) << downlink.address();
    }

    const test::TempDir temp_{"mb"};
    FtnNode hub_{temp_ / "hub", "2:250/999"};
    FtnNode point_{temp_ / "point", "2:250/101.3"};
    FtnNode zone1_{temp_ / "zone1", "1:100/7"};
    std::optional<std::string> binkd_;
    int hub_port_ = 0;
};

TEST_F(BinkdE2e, AFileReachesAPointAndAnotherZoneAndIsAcceptedThere) {
    const std::string crc = test::crc_hex(kPayload);
    write_file(hub_.in() / "FOO.ZIP", kPayload);
    write_file(hub_.in() / "UP000001.TIC",
               tic_text({"Area TESTAREA", "Origin 2:250/1", "From 2:250/1", "To 2:250/999",
                         "File FOO.ZIP", "Desc A file for the downlinks", "CRC " + crc,
                         "Path 2:250/1 762893000 Sat Mar 05 13:43:20 1994 UTC",
                         "Seenby 2:250/1", "Pw UPLINK"}));
    const test::ProgramRun hub_run = hub_.marlock();
    ASSERT_EQ(hub_run.status, 0) << hub_run.out;
    ASSERT_EQ(tics_in(hub_.cfg() / "HOLD").size(), 2u) << hub_run.out;
    EXPECT_TRUE(fs::exists(hub_.outb() / "00fa0065.pnt" / "00000003.flo"));
    EXPECT_TRUE(fs::exists(hub_.root() / "outb.001" / "00640007.hlo"));
    EXPECT_EQ(test::names_in(hub_.root() / "MAIL"), std::vector<std::string>{});

    {
        BinkdServer server(*binkd_, hub_.binkd_config(), hub_port_, hub_.environment());
        ASSERT_TRUE(server.listening()) << read_file(hub_.root() / "binkd.log");
        poll_hub(point_);
        poll_hub(zone1_);
    }

    // binkd sent both lines of each flow file: the TICs are gone from HOLD (their lines said so),
    // the file stays in the hub's area, and the flow files are done with.
    EXPECT_EQ(tics_in(hub_.cfg() / "HOLD"), std::vector<std::string>{});
    EXPECT_EQ(read_file(hub_.area() / "FOO.ZIP"), kPayload);
    EXPECT_FALSE(fs::exists(hub_.outb() / "00fa0065.pnt" / "00000003.flo"));
    EXPECT_FALSE(fs::exists(hub_.root() / "outb.001" / "00640007.hlo"));

    for (const FtnNode* downlink : {&point_, &zone1_}) {
        const std::vector<std::string> received = tics_in(downlink->in());
        ASSERT_EQ(received.size(), 1u) << downlink->address();
        // Addressed to the downlink: the hub's own To line is not passed on.
        const std::string sent = read_file(downlink->in() / received[0]);
        EXPECT_EQ(sent.find("\r\nTo 2:250/999\r\n"), std::string::npos);
        EXPECT_NE(sent.find("\r\nTo " + downlink->address() + "\r\n"), std::string::npos)
            << sent;
        expect_accepted(*downlink, "FOO.ZIP", kPayload, dupe_bytes("FOO.ZIP", crc));
        EXPECT_EQ(test::names_in(downlink->area()),
                  (std::vector<std::string>{"FILES.BBS", "FOO.ZIP"}));
    }

    // The hub's next run finds nothing left to keep.
    const test::ProgramRun again = hub_.marlock();
    EXPECT_EQ(again.status, 0);
}

TEST_F(BinkdE2e, AHatchOnTheHubReachesTheDownlink) {
    write_file(hub_.area() / "NEW.ZIP", kHatched);
    {
        // marlpost's form on a scripted console: area, file, description, F6, F7.
        SystemClock clock;
        Result<DriveMap> drives = DriveMap::parse("C=" + hub_.root().string());
        ASSERT_TRUE(drives);
        DosFs fs(hub_.cfg().string(), *drives, clock);
        DosRandom random(1);
        std::ostringstream out;
        Marlpost post(fs, clock, random, out, fs::path(MARL_HATSCRN_PATH).parent_path().string());
        Desqview dv;
        ASSERT_TRUE(post.start(dv)) << out.str();
        ScriptedBackend keys;
        keys.ext(scan::kF1).type("TESTAREA").key(kKeyEnter);
        keys.ext(scan::kF3).push(Key::ext(scan::kEnd)).type("NEW.ZIP").key(kKeyEnter);
        keys.ext(scan::kF4).type("Hatched on the hub").key(kKeyEnter);
        keys.ext(scan::kF6).ext(scan::kF7);
        Console con(keys, dv);
        post.run(con);
        EXPECT_EQ(out.str(), "");
    }
    ASSERT_EQ(tics_in(hub_.cfg() / "HOLD").size(), 2u);
    EXPECT_EQ(read_file(hub_.outb() / "00fa0065.pnt" / "00000003.flo"),
              (hub_.cfg() / "S" / "NEW.ZIP").string() + "\n^" + (hub_.cfg() / "HOLD").string() +
                  "/" + tics_in(hub_.cfg() / "HOLD")[0] + "\n");

    {
        BinkdServer server(*binkd_, hub_.binkd_config(), hub_port_, hub_.environment());
        ASSERT_TRUE(server.listening()) << read_file(hub_.root() / "binkd.log");
        poll_hub(point_);
    }
    expect_accepted(point_, "NEW.ZIP", kHatched, dupe_bytes("NEW.ZIP", test::crc_hex(kHatched)));
    // The other downlink has not called yet: its lines wait in the hub's outbound.
    EXPECT_TRUE(fs::exists(hub_.root() / "outb.001" / "00640007.hlo"));
    EXPECT_EQ(tics_in(hub_.cfg() / "HOLD").size(), 1u);
}

}  // namespace
}  // namespace marl::bso_e2e
