// Every rejection code with its two lines, the sender and CRC rules, the parser's edge cases that
// reach the checks, hostile file names, oversized TICs and an area with more than 48 links.
#include <gtest/gtest.h>

#include "shared/records/dupe_database.h"
#include "shared/records/toml_text.h"
#include "tests/processor/node_tree.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPayload = "hello world\n";
const std::string kBullet = "\xE2\x96\xA0";

const std::string kRunEnd = kBullet + " Checking for old tic files\r\n" + kBullet +
                            " Checking Dupe File lengths\r\n" + kBullet +
                            " Thankyou for using Marlock.\r\n";

// The console of a run that handled the one TIC A.TIC and refused it.
std::string one_tic_console() { return banner() + "  Processing C:\\IN\\A.TIC\r\n" + kRunEnd; }

// The log of A.TIC: the stamp, the name, the echo (every line but the password, in the order
// given, which the cases keep to the echo's order), then the report of the checks.
std::string log_of(const std::vector<std::string>& lines, const std::string& report) {
    std::string out = "\nProcessed on <time>\nTIC FILE: C:\\IN\\A.TIC\n";
    for (const std::string& l : lines) {
        if (l.size() >= 3 && (l[0] == 'P' || l[0] == 'p') && (l[1] == 'w' || l[1] == 'W')) continue;
        std::string shown = l;
        if (shown.size() >= 4 && (shown[0] == 'c' || shown[0] == 'C') &&
            std::toupper(shown[1]) == 'R' && std::toupper(shown[2]) == 'C' && shown[3] == ' ') {
            for (std::size_t i = 4; i < shown.size(); ++i) {
                shown[i] = static_cast<char>(std::toupper(shown[i]));  // echoed upper-cased
            }
        }
        out += "  " + shown_on_one_line(shown) + "\n";  // control bytes shown escaped
    }
    return out + report;
}

bool starts_with(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A TIC that passed every check went down the accepted path: its echo and no refusal on the log,
// the file moved into the area's directory, nothing left in the inbound directory.
void expect_accepted(const NodeTree& node, const RunResult& r,
                     const std::vector<std::string>& lines, const std::string& label = "") {
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_TRUE(starts_with(r.out, log_of(lines, ""))) << label << r.out;
    EXPECT_EQ(r.out.find("Bad Tic"), std::string::npos) << label;
    EXPECT_TRUE(starts_with(r.err, banner() + "  Processing C:\\IN\\A.TIC\r\n")) << label;
    EXPECT_TRUE(ends_with(r.err, kRunEnd)) << label;
    EXPECT_TRUE(fs::exists(node.root() / "FILES" / "AREA1" / "FOO.ZIP")) << label;
    EXPECT_EQ(node.names(node.in()), std::vector<std::string>{}) << label;
}

std::vector<std::string> good_tic(const std::string& area = "TESTAREA",
                                  const std::string& from = "2:250/101",
                                  const std::string& crc = crc_hex(kPayload)) {
    return {"Area " + area, "File FOO.ZIP", "Desc A test file", "From " + from, "CRC " + crc,
            "Pw secret"};
}

struct CheckCase {
    const char* name;
    std::vector<std::string> lines;
    const char* code;      // the TIC's new extension, or "" when it passes every check
    std::string report;    // the two lines, with the new path ("{root}": the node's root)
    bool payload = true;   // FOO.ZIP is in the inbound directory
    bool dupe = false;     // FOO.ZIP with its CRC is in TESTAREA's database
};

std::string bad(const char* first, const char* code, const char* tail = "\n", bool indent = true) {
    return std::string(first) + (indent ? "  " : "") + "rename to C:\\IN\\A." + code + tail;
}

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class Checks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checks, RenameAndReport) {
    const CheckCase& c = GetParam();
    NodeTree node;
    node.write(node.in() / "A.TIC", tic(c.lines));
    if (c.payload) node.write(node.in() / "FOO.ZIP", kPayload);
    if (c.dupe) {
        const DupeRecord r = make_dupe_record("FOO.ZIP", crc_hex(kPayload));
        node.write(node.cfg() / "DUPES" / "TESTAREA.DUP", std::string(r.data(), r.size()));
    }
    const RunResult r = node.run();
    if (!*c.code) {
        expect_accepted(node, r, c.lines);
        return;
    }
    EXPECT_EQ(r.status, 0);
    std::string report = c.report;
    if (const auto at = report.find("{root}"); at != std::string::npos) {
        report.replace(at, 6, node.root().string());
    }
    EXPECT_EQ(r.out, log_of(c.lines, report) + refusal_summary(c.code));
    EXPECT_EQ(r.err, one_tic_console());
    std::vector<std::string> expected = {std::string("A.") + c.code};
    if (c.payload) expected.push_back("FOO.ZIP");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(node.names(node.in()), expected);  // the announced file stays where it is
    EXPECT_FALSE(fs::exists(node.cfg() / "TIC_IN.USE"));
}

std::vector<std::string> with(std::vector<std::string> lines, std::size_t at, std::string line) {
    if (line.empty()) {
        lines.erase(lines.begin() + static_cast<long>(at));
    } else {
        lines[at] = std::move(line);
    }
    return lines;
}

// A payload whose CRC-32 has leading zero digits, found once.
const std::string& zero_led_payload() {
    static const std::string found = [] {
        for (int i = 0;; ++i) {
            const std::string p = "payload " + std::to_string(i);
            if (crc_hex(p).substr(0, 2) == "00") return p;
        }
    }();
    return found;
}

INSTANTIATE_TEST_SUITE_P(
    EveryCode, Checks,
    ::testing::Values(
        CheckCase{"accepted", good_tic(), "", ""},
        CheckCase{"unknown_area", good_tic("NOPE"), "BAR",
                  bad("Bad Tic: Unknown Area\n", "BAR", "\n", false)},
        CheckCase{"no_area_line", with(good_tic(), 0, ""), "BAR",
                  bad("Bad Tic: Unknown Area\n", "BAR", "\n", false)},
        CheckCase{"area_in_lower_case", with(good_tic(), 0, "AREA testarea"), "", ""},
        CheckCase{"area_directory_missing", good_tic("NODIR"), "BDR",
                  bad("  cannot find {root}/MISSING: No such file or directory\n"
                      "  Bad Tic: Unknown Dir to move file to.\n",
                      "BDR")},
        CheckCase{"duplicate_before_unknown_node", good_tic("TESTAREA", "2:250/103"), "BDP",
                  bad("  Bad Tic: Duplicate File.\n", "BDP"), true, true},
        CheckCase{"node_not_linked", good_tic("TESTAREA", "2:250/103"), "BND",
                  bad("  Bad Tic: Unknown node number.\n", "BND", "\n\n")},
        CheckCase{"explicit_point_zero", good_tic("TESTAREA", "2:250/101.0"), "BND",
                  bad("  Bad Tic: Unknown node number.\n", "BND", "\n\n")},
        CheckCase{"domain_suffix", good_tic("TESTAREA", "2:250/101@fidonet"), "BND",
                  bad("  Bad Tic: Unknown node number.\n", "BND", "\n\n")},
        CheckCase{"no_from_line", with(good_tic(), 3, ""), "BND",
                  bad("  Bad Tic: Unknown node number.\n", "BND", "\n\n")},
        CheckCase{"send_only_node", good_tic("TESTAREA", "2:250/102"), "BRC",
                  bad("  Bad Tic: Tick from send only node.\n", "BRC", "\n\n")},
        CheckCase{"wrong_password", with(good_tic(), 5, "Pw SECRE"), "BPW",
                  bad("  Bad Tic: Password incorrect.\n", "BPW", "\n\n")},
        CheckCase{"password_for_a_node_without_one",
                  good_tic("TESTAREA", "2:250/104"), "BPW",
                  bad("  Bad Tic: Password incorrect.\n", "BPW", "\n\n")},
        CheckCase{"no_pw_line_for_a_node_without_password",
                  with(good_tic("TESTAREA", "2:250/104"), 5, ""), "", ""},
        CheckCase{"file_not_arrived", good_tic(), "BDE",
                  bad("  Bad Tic: file doesn't exist\n", "BDE"), false},
        CheckCase{"wrong_crc", good_tic("TESTAREA", "2:250/101", "DEADBEEF"), "BCR",
                  bad("  Bad Tic: CRC is incorrect\n", "BCR")},
        CheckCase{"no_crc_line", with(good_tic(), 4, ""), "BCR",
                  bad("  Bad Tic: CRC is incorrect\n", "BCR")},
        CheckCase{"crc_in_lower_case", with(good_tic(), 4, "crc " + [] {
                      std::string s = crc_hex(kPayload);
                      for (char& ch : s) ch = static_cast<char>(std::tolower(ch));
                      return s;
                  }()),
                  "", ""}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// An area "directory" that is a file: the refusal names it and says what it is.
TEST(UnknownDir, AFileInPlaceOfTheAreaDirectoryIsNamed) {
    NodeTree node;
    node.write(node.root() / "MISSING", "not a directory");
    node.write(node.in() / "A.TIC", tic(good_tic("NODIR")));
    node.write(node.in() / "FOO.ZIP", kPayload);
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, log_of(good_tic("NODIR"),
                            "  " + (node.root() / "MISSING").string() + " is not a directory\n" +
                                bad("  Bad Tic: Unknown Dir to move file to.\n", "BDR")) +
                         refusal_summary("BDR"));
}

// An area whose directory is on a drive that MARL_DRIVES does not map: the refusal names the
// drive and how to map it.
TEST(UnknownDir, AnUnmappedDriveIsNamedWithHowToMapIt) {
    NodeTree node;
    node.areas[1].move.set("Q:\\FILES\\");
    node.write_config();
    node.write(node.in() / "A.TIC", tic(good_tic("NODIR")));
    node.write(node.in() / "FOO.ZIP", kPayload);
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    const std::string drive =
        "  drive Q: is not mapped; set MARL_DRIVES, e.g. MARL_DRIVES='Q=/srv/q'\n";
    EXPECT_EQ(r.out, log_of(good_tic("NODIR"),
                            drive + bad("  Bad Tic: Unknown Dir to move file to.\n", "BDR")) +
                         refusal_summary("BDR"));
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.BDR", "FOO.ZIP"}));
}

// The CRC written in the TIC as eight digits, or without its leading zeros: both pass.
TEST(CrcForms, LeadingZerosMayBeLeftOut) {
    const std::string padded = crc_hex(zero_led_payload());
    const std::string bare = padded.substr(padded.find_first_not_of('0'));
    for (const std::string& form : {padded, bare}) {
        NodeTree node;
        node.write(node.in() / "A.TIC", tic(good_tic("TESTAREA", "2:250/101", form)));
        node.write(node.in() / "FOO.ZIP", zero_led_payload());
        expect_accepted(node, node.run(), good_tic("TESTAREA", "2:250/101", form), form);
    }
}

// A file name from a TIC never reaches outside the inbound directory: a file of that name with
// the right CRC waits outside it, so a run that followed the name would accept the TIC.
TEST(HostileFileNames, AreRefusedWithoutOpeningAnything) {
    const std::vector<std::string> names = {"../SECRET.ZIP", "..\\SECRET.ZIP", "C:SECRET.ZIP",
                                            "C:\\SECRET.ZIP", "/SECRET.ZIP",  "\\SECRET.ZIP",
                                            "..",           ".",             "",
                                            "SEC\x01RET.ZIP", "SUB/SECRET.ZIP"};
    for (const std::string& name : names) {
        NodeTree node;
        node.write(node.root() / "SECRET.ZIP", kPayload);
        node.write(node.in() / "SUB" / "SECRET.ZIP", kPayload);
        std::vector<std::string> lines = good_tic();
        lines[1] = "File " + name;
        node.write(node.in() / "A.TIC", tic(lines));
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, log_of(lines, bad("  file name is not a plain name in the inbound "
                                           "directory\n  Bad Tic: file doesn't exist\n",
                                           "BDE")) +
                             refusal_summary("BDE"))
            << name;
        EXPECT_TRUE(fs::exists(node.in() / "A.BDE")) << name;
        EXPECT_EQ(node.read(node.root() / "SECRET.ZIP"), kPayload);
    }
}

TEST(TicLimits, AnOversizedTicIsRenamedUnread) {
    NodeTree node;
    std::string big = tic(good_tic());
    big += std::string((1u << 20) + 1 - big.size(), 'x');
    node.write(node.in() / "A.TIC", big);
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, log_of({}, bad("  Bad Tic: larger than 1048576 bytes, not read\n", "BSZ")) +
                         refusal_summary("BSZ"));
    EXPECT_EQ(node.read(node.in() / "A.BSZ"), big);
}

// Line ends other programs write: LF only, no line end on the last line, an end-of-file byte.
TEST(TicLimits, AnyLineEndReachesTheChecks) {
    const std::vector<std::string> lines = good_tic();
    std::string lf, crlf = tic(lines);
    for (const std::string& l : lines) lf += l + "\n";
    for (const std::string& bytes :
         {lf, crlf.substr(0, crlf.size() - 2), crlf + "\x1a", lf.substr(0, lf.size() - 1)}) {
        NodeTree node;
        node.write(node.in() / "A.TIC", bytes);
        node.write(node.in() / "FOO.ZIP", kPayload);
        expect_accepted(node, node.run(), lines, std::to_string(bytes.size()));
    }
}

// Every link of an area counts, not only the first 48: the 60th linked node may send.
TEST(ManyLinks, TheSixtiethLinkedNodeIsKnown) {
    NodeTree node;
    TICAREA& area = node.areas[0];
    area.nodes = area.receive = area.send = NodeMap{};
    for (int k = 0; k < 60; ++k) {
        node.nodes[k].to = {2, 250, static_cast<std::uint16_t>(200 + k), 0};
        node.nodes[k].password.set("");
        area.nodes.set(k, true);
        area.receive.set(k, true);
    }
    node.write_config();
    const std::vector<std::string> lines = {"Area TESTAREA", "File FOO.ZIP",
                                            "From 2:250/259", "CRC " + crc_hex(kPayload)};
    node.write(node.in() / "A.TIC", tic(lines));
    node.write(node.in() / "FOO.ZIP", kPayload);
    expect_accepted(node, node.run(), lines);
}

}  // namespace
}  // namespace marl::e2e

namespace marl::e2e {
namespace {

// The rename line names a rename that may not happen: a TIC whose refused name is taken keeps
// its own, and the log says so after the usual two lines.
TEST(RefusedRename, ATakenNameIsSaidAndTheTicKeepsItsName) {
    NodeTree node;
    node.write(node.in() / "A.TIC", tic(good_tic()));
    node.write(node.in() / "A.BDE", "an earlier refusal");
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 2);  // the TIC is looked at again by the next run
    EXPECT_EQ(r.out, log_of(good_tic(), "  Bad Tic: file doesn't exist\n"
                                        "  rename to C:\\IN\\A.BDE\n"
                                        "  Deferred C:\\IN\\A.TIC: C:\\IN\\A.BDE exists already, "
                                        "the TIC keeps its name\n") +
                         summary("0 accepted, 1 refused (BDE 1), 0 sent, 1 deferred"));
    EXPECT_EQ(node.read(node.in() / "A.BDE"), "an earlier refusal");
    EXPECT_TRUE(fs::exists(node.in() / "A.TIC"));
}

}  // namespace
}  // namespace marl::e2e
