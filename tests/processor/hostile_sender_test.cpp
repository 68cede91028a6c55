// A linked sender with its own password and area, sending what its TICs say through the usual
// inbound: it may not take a file another TIC announced, nor pass on a Size the file does not
// have, nor list a file too large for the host file base, nor get its own file sent back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "shared/records/crc32.h"
#include "shared/records/file_base_records.h"
#include "tests/processor/node_tree.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPayload = "hello world\n";  // 12 bytes

// Short area directories: the netmail subjects name the file and the TIC by host paths.
void shorten_area_dir(NodeTree& node) {
    node.areas[0].move.set("C:\\F\\");
    node.write_config();
    fs::create_directories(node.root() / "F");
}

// Area OTHER (C:\O\), whose one sender is 2:250/104 (no password): a node linked to an area of
// its own, which knows the name and CRC of a file announced to TESTAREA (C:\F\).
void add_other_area(NodeTree& node) {
    TICAREA other;
    other.name.set("OTHER");
    other.move.set("C:\\O\\");
    other.ivr.set("NONE");
    other.nodes.set(3, true);
    other.receive.set(3, true);
    node.areas.push_back(other);
    shorten_area_dir(node);
    fs::create_directories(node.root() / "O");
}

std::string other_areas_tic() {
    return tic({"Area OTHER", "File FOO.ZIP", "Desc Mine now", "From 2:250/104",
                "CRC " + crc_hex(kPayload), "Seenby 2:250/104"});
}

// The kernel stamps an entry's change time from a coarse clock: a pause between two arrivals
// makes their order plain.
void pause_between_arrivals() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::string kTakenLines =
    "  file FOO.ZIP was taken by C:\\IN\\REAL.TIC, which named it first\n"
    "  Bad Tic: file doesn't exist\n  rename to C:\\IN\\A.BDE\n";

// The real TIC arrived first; the other area's, named to come first in a listing by name, after
// it. The real one takes the file and sends it on; the other is refused as a TIC without its
// file, naming the TIC that took it.
TEST(TwoTicsOneFile, TheTicThatArrivedFirstKeepsTheFile) {
    NodeTree node;
    add_other_area(node);
    node.announce("REAL.TIC", "FOO.ZIP", kPayload);
    pause_between_arrivals();
    node.write(node.in() / "A.TIC", other_areas_tic());

    // A dry run gives the same verdicts.
    const RunResult dry = node.run({"--dry-run"});
    EXPECT_EQ(dry.status, 3) << dry.out;
    EXPECT_TRUE(has(dry.out, kTakenLines)) << dry.out;
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.TIC", "FOO.ZIP", "REAL.TIC"}));

    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, kTakenLines)) << r.out;
    EXPECT_LT(r.out.find("TIC FILE: C:\\IN\\REAL.TIC"), r.out.find("TIC FILE: C:\\IN\\A.TIC"));
    EXPECT_EQ(node.read(node.root() / "F" / "FOO.ZIP"), kPayload);
    EXPECT_EQ(node.names(node.root() / "O"), std::vector<std::string>{});
    EXPECT_EQ(node.names(node.in()), std::vector<std::string>{"A.BDE"});
    EXPECT_EQ(node.names(node.cfg() / "HOLD").size(), 1u);  // the real TIC's, for 2:250/102
    EXPECT_TRUE(has(r.out, summary("1 accepted, 1 refused (BDE 1), 1 sent, 0 deferred"))) << r.out;
}

// The real TIC is claimed and its file cannot be moved yet (a directory stands in its place in
// the area): the claim, left for the next run, holds the file against a TIC that comes meanwhile,
// which waits until the claim is done and is then refused.
TEST(TwoTicsOneFile, AClaimLeftByAnEarlierRunHoldsItsFile) {
    NodeTree node;
    add_other_area(node);
    const fs::path in_the_way = node.root() / "F" / "FOO.ZIP";
    fs::create_directories(in_the_way / "in the way");
    node.announce("REAL.TIC", "FOO.ZIP", kPayload);
    const RunResult claimed = node.run();
    ASSERT_EQ(claimed.status, 2) << claimed.out;
    ASSERT_TRUE(fs::exists(node.in() / "FOO.ZIP"));

    node.write(node.in() / "A.TIC", other_areas_tic());
    const RunResult held = node.run();
    EXPECT_EQ(held.status, 2) << held.out;
    EXPECT_TRUE(has(held.out, "  Deferred C:\\IN\\A.TIC: its file FOO.ZIP is held by "
                              "C:\\IN\\REAL.TIC, which named it first\n"))
        << held.out;
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.TIC", "FOO.ZIP", "REAL.TIC"}));
    EXPECT_EQ(node.names(node.root() / "O"), std::vector<std::string>{});

    fs::remove_all(in_the_way);
    const RunResult done = node.run();
    EXPECT_EQ(done.status, 0) << done.out;
    EXPECT_TRUE(has(done.out, kTakenLines)) << done.out;
    EXPECT_EQ(node.read(in_the_way), kPayload);
    EXPECT_EQ(node.names(node.in()), std::vector<std::string>{"A.BDE"});
    EXPECT_EQ(node.names(node.root() / "O"), std::vector<std::string>{});
}

std::vector<std::string> lines_with_size(const std::string& size_line) {
    return {"Area TESTAREA", "File FOO.ZIP", "Desc A test file", "From 2:250/101",
            "CRC " + crc_hex(kPayload), size_line, "Pw SECRET", "Seenby 2:250/101"};
}

// The Size line goes on as it came: one that is not the file's size is refused as a wrong CRC is,
// whatever the CRC says.
TEST(SizeLine, OneThatIsNotTheFilesSizeIsRefused) {
    for (const char* size_line : {"Size 13", "Size 11", "Size 0", "Size 12 KB", "Size -12",
                                  "Size 0x0C", "Size ", "Size 18446744073709551628"}) {
        SCOPED_TRACE(size_line);
        NodeTree node;
        node.write(node.in() / "A.TIC", tic(lines_with_size(size_line)));
        node.write(node.in() / "FOO.ZIP", kPayload);
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(has(r.out, "  the file is 12 bytes, not what its Size line says\n"
                               "  Bad Tic: Size is incorrect\n  rename to C:\\IN\\A.BCR\n"))
            << r.out;
        EXPECT_TRUE(has(r.out, refusal_summary("BCR"))) << r.out;
        EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.BCR", "FOO.ZIP"}));
        EXPECT_EQ(node.names(node.cfg() / "HOLD"), std::vector<std::string>{});
    }
}

// The file's own size, blanks around it or not, passes and goes on as its value (the blanks after
// a value are taken off every line).
TEST(SizeLine, TheFilesOwnSizeIsPassedOnAsItCame) {
    for (const char* size_line : {"Size 12", "Size 12 "}) {
        SCOPED_TRACE(size_line);
        NodeTree node;
        shorten_area_dir(node);
        node.write(node.in() / "A.TIC", tic(lines_with_size(size_line)));
        node.write(node.in() / "FOO.ZIP", kPayload);
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(node.read(node.root() / "F" / "FOO.ZIP"), kPayload);
        const std::vector<std::string> hold = node.names(node.cfg() / "HOLD");
        ASSERT_EQ(hold.size(), 1u) << r.out;
        EXPECT_TRUE(has(node.read(node.cfg() / "HOLD" / hold[0]), "\r\nSize 12\r\n"));
    }
}

std::string zeros_crc_hex(std::uint64_t size) {
    const std::vector<std::uint8_t> zeros(1 << 20, 0);
    std::uint32_t crc = 0;
    for (std::uint64_t left = size; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        crc = crc32_update(crc, std::span(zeros).first(n));
        left -= n;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

// A file of 2 GiB (sparse) for an area listed in the host file base, whose records hold sizes up
// to 2 GiB less one byte: refused, where it was listed with a size it does not have.
TEST(HostFileBaseArea, AFileLargerThanItsRecordsHoldIsRefused) {
    NodeTree node;
    TICAREA host = node.areas[0];
    host.name.set("HOSTAREA");
    host.move.set("C:\\G\\");
    host.num = 1;  // the BBS's file area 1: its base lies in C:\FILES\AREA1\ (FilePath C:\FILES\)
    node.areas.push_back(host);
    node.write_config();
    fs::create_directories(node.root() / "G");
    const std::uint64_t size = kMaxListedFileSize + 1;
    node.write(node.in() / "BIG.ZIP", "");
    fs::resize_file(node.in() / "BIG.ZIP", size);
    node.write(node.in() / "A.TIC",
               tic({"Area HOSTAREA", "File BIG.ZIP", "Desc Big", "From 2:250/101",
                    "CRC " + zeros_crc_hex(size), "Size " + std::to_string(size), "Pw SECRET"}));

    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.out, "  the file is 2147483648 bytes; the host file base lists files up to "
                           "2147483647 bytes\n  Bad Tic: file too large for the host file base\n"
                           "  rename to C:\\IN\\A.BSZ\n"))
        << r.out;
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.BSZ", "BIG.ZIP"}));
    EXPECT_EQ(node.names(node.root() / "G"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(node.root() / "FILES" / "AREA1" / "FLH00001.BBS"));
    EXPECT_EQ(node.names(node.cfg() / "HOLD"), std::vector<std::string>{});
}

// The addresses of the run's "Sent" lines.
std::set<std::string> sent_to(const std::string& out) {
    std::set<std::string> nodes;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  Sent ", 0) == 0) nodes.insert(line.substr(7, line.find(": ") - 7));
    }
    return nodes;
}

struct ReturnCase {
    const char* name;
    std::vector<std::string> route;  // the TIC's From, Pw, Origin and Seenby lines
    std::set<std::string> sent;
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class FileSentBack : public ::testing::TestWithParam<ReturnCase> {};

// TESTAREA's senders and receivers: 2:250/101, its point 2:250/101.7 and 2:250/104 (no password);
// 2:250/102 receives only. None is sent the file it sent or started, whatever Seenby leaves out.
TEST_P(FileSentBack, NeverToItsSenderOrItsOrigin) {
    NodeTree node;
    node.nodes[2].to = {2, 250, 101, 7};
    node.nodes[2].password.set("SECRET");
    for (int slot : {2, 3}) {
        node.areas[0].nodes.set(slot, true);
        node.areas[0].receive.set(slot, true);
        node.areas[0].send.set(slot, true);
    }
    shorten_area_dir(node);
    std::vector<std::string> lines = {"Area TESTAREA", "File FOO.ZIP", "Desc A test file",
                                      "CRC " + crc_hex(kPayload)};
    lines.insert(lines.end(), GetParam().route.begin(), GetParam().route.end());
    node.write(node.in() / "A.TIC", tic(lines));
    node.write(node.in() / "FOO.ZIP", kPayload);

    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(sent_to(r.out), GetParam().sent) << r.out;
    EXPECT_EQ(node.names(node.cfg() / "HOLD").size(), GetParam().sent.size());
}

INSTANTIATE_TEST_SUITE_P(
    LeftOutOfSeenby, FileSentBack,
    ::testing::Values(
        ReturnCase{"sender", {"From 2:250/101", "Pw SECRET"},
                   {"2:250/101.7", "2:250/102", "2:250/104"}},
        ReturnCase{"point_as_sender", {"From 2:250/101.7", "Pw SECRET", "Seenby 2:250/104"},
                   {"2:250/101", "2:250/102"}},
        ReturnCase{"origin_4d",
                   {"Origin 2:250/102.0", "From 2:250/104", "Seenby 2:250/101.7"},
                   {"2:250/101"}},
        ReturnCase{"origin_5d",
                   {"Origin 2:250/101@fidonet", "From 2:250/104"},
                   {"2:250/101.7", "2:250/102"}}),
    [](const ::testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marl::e2e
