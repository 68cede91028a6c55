// TICs in the forms other processors write: several Desc lines, LDesc art, CRCs with and without
// leading zeros in either case, trailing blanks and tab separators, To lines, repeated Seenby
// lines, same-name updates and Replaces lines, each through the inbound of a real tree.
#include <gtest/gtest.h>

#include <algorithm>

#include "shared/records/dupe_database.h"
#include "tests/processor/node_tree.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kPayload = "hello world\n";
// A payload whose CRC-32 is 001685F0: two leading zeros.
const std::string kZeroLed = "x31";
constexpr const char* kZeroLedCrc = "001685F0";

// TESTAREA's directory is C:\F\: short, so that the netmail subject holds both paths.
class Node : public NodeTree {
public:
    Node() {
        areas[0].move.set("C:\\F\\");
        write_config();
        fs::create_directories(root() / "F");
    }
};

fs::path area_dir(const NodeTree& node) { return node.root() / "F"; }
std::string listing(const NodeTree& node) { return node.read(area_dir(node) / "FILES.BBS"); }

// The one TIC in HOLD (for 2:250/102, the area's other sending node).
std::string onward_tic(const NodeTree& node) {
    const std::vector<std::string> hold = node.names(node.cfg() / "HOLD");
    if (hold.size() != 1) return "(" + std::to_string(hold.size()) + " TICs in HOLD)";
    return node.read(node.cfg() / "HOLD" / hold[0]);
}

// The lines of a TIC that start with `keyword` and a blank, in order.
std::vector<std::string> lines_of(const std::string& text, const std::string& keyword) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, keyword.size() + 1, keyword + " ") == 0) found.push_back(line);
        at = end + 2;
    }
    return found;
}

// A TIC from 2:250/101 (seen by it) for FOO.ZIP in TESTAREA, the given lines after its Area line.
std::vector<std::string> foo_tic(std::vector<std::string> more, const std::string& crc) {
    std::vector<std::string> lines = {"Area TESTAREA", "File FOO.ZIP", "From 2:250/101",
                                      "CRC " + crc, "Pw SECRET", "Seenby 2:250/101"};
    lines.insert(lines.begin() + 1, more.begin(), more.end());
    return lines;
}

bool accepted(const RunResult& r) {
    return r.status == 0 && r.out.find("Bad Tic") == std::string::npos &&
           r.out.find("1 accepted, 0 refused") != std::string::npos;
}

// htick and others write the description over several Desc lines: every one is kept, in order,
// both in the listing (the first the description, the others continuation lines) and onward.
TEST(TicForms, EveryDescLineIsListedAndPassedOnInOrder) {
    Node node;
    node.write(node.in() / "A.TIC",
               tic(foo_tic({"Desc NASA daily images", "desc\tpart two", "Desc part three "},
                           crc_hex(kPayload))));
    node.write(node.in() / "FOO.ZIP", kPayload);
    const RunResult r = node.run();
    ASSERT_TRUE(accepted(r)) << r.out;
    EXPECT_EQ(listing(node),
              "FOO.ZIP      NASA daily images\r\n"
              "             part two\r\n"
              "             part three\r\n");
    EXPECT_EQ(lines_of(onward_tic(node), "Desc"),
              (std::vector<std::string>{"Desc NASA daily images", "Desc part three"}));
    EXPECT_EQ(lines_of(onward_tic(node), "desc"), std::vector<std::string>{"desc part two"});
    EXPECT_NE(onward_tic(node).find("Desc NASA daily images\r\ndesc part two\r\nDesc part three\r\n"),
              std::string::npos)
        << onward_tic(node);
}

// 25 LDesc lines of code page 437 art, as htick's fsxNet TICs carry: each a continuation line
// of the entry, after the prefix (by default blanks up to the description's column), and passed
// on as they came.
TEST(TicForms, LDescLinesAreListedAsContinuationLines) {
    std::vector<std::string> ldesc;
    std::string expected_default = "FOO.ZIP      fsxNet info\r\n";
    std::string expected_prefixed = "FOO.ZIP      fsxNet info\r\n";
    for (int i = 0; i < 25; ++i) {
        const std::string art = "\xDB\xB2\xB1 line " + std::to_string(i) + " \xB0";
        ldesc.push_back((i % 2 == 0 ? "LDesc " : "Ldesc\t") + art);
        expected_default += "             " + art + "\r\n";
        expected_prefixed += " | " + art + "\r\n";
    }
    for (const bool prefixed : {false, true}) {
        Node node;
        if (prefixed) node.write(node.cfg() / "marlock.toml", "[listing]\nldesc_prefix = \" | \"\n");
        std::vector<std::string> more = {"Desc fsxNet info"};
        more.insert(more.end(), ldesc.begin(), ldesc.end());
        node.write(node.in() / "A.TIC", tic(foo_tic(more, crc_hex(kPayload))));
        node.write(node.in() / "FOO.ZIP", kPayload);
        const RunResult r = node.run();
        ASSERT_TRUE(accepted(r)) << r.out;
        EXPECT_EQ(listing(node), prefixed ? expected_prefixed : expected_default);
        for (const std::string& line : ldesc) {
            EXPECT_NE(onward_tic(node).find("\r\n" + line + "\r\n"), std::string::npos) << line;
        }
    }
}

// A CRC is a value: a lower-case six-digit CRC passes for the file whose CRC is 001685F0, and the
// duplicate check finds "1685F0" (as the hatch writes it) and "001685F0" to be one file; a CRC
// that merely starts with the file's digits is another CRC.
TEST(TicForms, CrcsAreComparedAsValues) {
    {
        Node node;
        node.write(node.in() / "A.TIC", tic(foo_tic({"Desc A file"}, "1685f0")));
        node.write(node.in() / "FOO.ZIP", kZeroLed);
        const RunResult r = node.run();
        EXPECT_TRUE(accepted(r)) << r.out;
        EXPECT_EQ(node.read(node.cfg() / "DUPES" / "TESTAREA.DUP"), "     FOO.ZIP   1685F0\0"s);
        EXPECT_EQ(lines_of(onward_tic(node), "CRC"), std::vector<std::string>{"CRC 1685F0"});
    }
    {
        // The file's eight digits and more: not its CRC.
        Node node;
        node.write(node.in() / "A.TIC", tic(foo_tic({"Desc A file"}, "1685F0FF")));
        node.write(node.in() / "FOO.ZIP", kZeroLed);
        const RunResult r = node.run();
        EXPECT_NE(r.out.find("  Bad Tic: CRC is incorrect\n  rename to C:\\IN\\A.BCR\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(node.names(node.cfg() / "HOLD"), std::vector<std::string>{});
    }
    for (const auto& [recorded, received] :
         {std::pair{"1685F0"s, "001685F0"s}, std::pair{"001685F0"s, "1685f0"s}}) {
        Node node;
        const DupeRecord record = make_dupe_record("FOO.ZIP", recorded);
        node.write(node.cfg() / "DUPES" / "TESTAREA.DUP", std::string(record.data(), record.size()));
        node.write(node.in() / "A.TIC", tic(foo_tic({"Desc A file"}, received)));
        node.write(node.in() / "FOO.ZIP", kZeroLed);
        const RunResult r = node.run();
        EXPECT_NE(r.out.find("  Bad Tic: Duplicate File.\n  rename to C:\\IN\\A.BDP\n"),
                  std::string::npos)
            << recorded << " / " << received << "\n" << r.out;
    }
    EXPECT_EQ(std::string(kZeroLedCrc), crc_hex(kZeroLed));
}

// Trailing blanks and tabs after every value, and a tab between keyword and value, as htick
// accepts them: the TIC is accepted, and what is listed and passed on holds the bare values.
TEST(TicForms, TrailingBlanksAndTabSeparatorsAreAccepted) {
    Node node;
    node.write(node.in() / "A.TIC",
               tic({"Area TESTAREA ", "File\tFOO.ZIP \t", "Desc\tA file  ", "From 2:250/101 ",
                    "CRC " + crc_hex(kPayload) + " ", "Pw\tsecret\t", "Seenby 2:250/101 "}));
    node.write(node.in() / "FOO.ZIP", kPayload);
    const RunResult r = node.run();
    ASSERT_TRUE(accepted(r)) << r.out;
    EXPECT_EQ(listing(node), "FOO.ZIP      A file\r\n");
    const std::string onward = onward_tic(node);
    EXPECT_NE(onward.find("Area TESTAREA\r\n"), std::string::npos) << onward;
    EXPECT_NE(onward.find("\r\nFile FOO.ZIP\r\nDesc A file\r\nCRC " + crc_hex(kPayload) + "\r\n"),
              std::string::npos)
        << onward;
}

// A To line names the system a TIC is for. One that names none of this node's addresses (in the
// name-comma-address form PXTIC writes) is refused with BTO and nothing is stored or sent; one
// that names ours, or no address, or none at all, is accepted; what goes onward is addressed
// to its receiver.
TEST(TicForms, ATicForAnotherSystemIsRefused) {
    {
        Node node;
        const std::vector<std::string> lines =
            foo_tic({"Desc A file", "To Mike Dippel, 3:712/1321.5"}, crc_hex(kPayload));
        node.write(node.in() / "A.TIC", tic(lines));
        node.write(node.in() / "FOO.ZIP", kPayload);
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("  To names 3:712/1321.5, none of our addresses\n"
                             "  Bad Tic: addressed to another system\n"
                             "  rename to C:\\IN\\A.BTO\n" +
                             refusal_summary("BTO")),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.BTO", "FOO.ZIP"}));
        EXPECT_EQ(node.names(area_dir(node)), std::vector<std::string>{});
        EXPECT_EQ(node.names(node.cfg() / "HOLD"), std::vector<std::string>{});
    }
    for (const std::vector<std::string>& to :
         {std::vector<std::string>{"To Sysop, 2:250/999"}, {"To\t2:250/999.0@fidonet "},
          {"To Sysop"}, {}}) {
        Node node;
        std::vector<std::string> more = {"Desc A file"};
        more.insert(more.end(), to.begin(), to.end());
        node.write(node.in() / "A.TIC", tic(foo_tic(more, crc_hex(kPayload))));
        node.write(node.in() / "FOO.ZIP", kPayload);
        const RunResult r = node.run();
        EXPECT_TRUE(accepted(r)) << r.out;
        const std::string onward = onward_tic(node);
        EXPECT_EQ(lines_of(onward, "To"), std::vector<std::string>{"To 2:250/102"}) << onward;
        EXPECT_NE(onward.find("\r\nFrom 2:250/999\r\nTo 2:250/102\r\n"), std::string::npos);
    }
}

// Seenby lines that repeat an address (in another form too) and name ours: each address goes
// onward once, the received lines first.
TEST(TicForms, EachSeenbyAddressGoesOnwardOnce) {
    Node node;
    node.write(node.in() / "A.TIC",
               tic(foo_tic({"Desc A file", "Seenby 2:250/1", "SeenBy 2:250/101", "Seenby 2:250/1.0",
                            "Seenby 2:250/999", "Seenby 3:712/1321", "Seenby 3:712/1321"},
                           crc_hex(kPayload))));
    node.write(node.in() / "FOO.ZIP", kPayload);
    const RunResult r = node.run();
    ASSERT_TRUE(accepted(r)) << r.out;
    std::string seen;
    for (const std::string& line : lines_of(onward_tic(node), "Seenby")) seen += line + "\n";
    for (const std::string& line : lines_of(onward_tic(node), "SeenBy")) seen += line + "\n";
    EXPECT_EQ(seen,
              "Seenby 2:250/1\n"
              "Seenby 2:250/999\n"
              "Seenby 3:712/1321\n"
              "Seenby 2:250/102\n"
              "Seenby 2:250/104\n"
              "SeenBy 2:250/101\n");
}

// A file that replaces an older file of its name takes that file's FILES.BBS entry (its name line
// and continuation lines) in its place; every other entry stays as it was.
TEST(TicForms, ASameNameUpdateReplacesItsListing) {
    Node node;
    node.write(area_dir(node) / "FOO.ZIP", "old contents");
    node.write(area_dir(node) / "BAR.ZIP", "bar");
    node.write(area_dir(node) / "FILES.BBS",
               "-- Area header\r\n"
               "BAR.ZIP      Before\r\n"
               "foo.zip      The old one\r\n"
               "             its second line\r\n"
               "ZED.ZIP      After\r\n"
               "             with its own line\r\n");
    node.write(node.in() / "A.TIC",
               tic(foo_tic({"Desc The new one", "LDesc long"}, crc_hex(kPayload))));
    node.write(node.in() / "FOO.ZIP", kPayload);
    const RunResult r = node.run();
    ASSERT_TRUE(accepted(r)) << r.out;
    EXPECT_EQ(node.read(area_dir(node) / "FOO.ZIP"), kPayload);
    EXPECT_EQ(listing(node),
              "-- Area header\r\n"
              "BAR.ZIP      Before\r\n"
              "FOO.ZIP      The new one\r\n"
              "             long\r\n"
              "ZED.ZIP      After\r\n"
              "             with its own line\r\n");
    // No temporary file of the rewrite is left.
    EXPECT_EQ(node.names(area_dir(node)),
              (std::vector<std::string>{"BAR.ZIP", "FILES.BBS", "FOO.ZIP"}));
}

// Replaces, on an area that applies it ([areas.TESTAREA] replaces = true): the files the pattern
// matches in the area's directory go, with their entries, after the new file is stored; never
// the new file itself, nor the area's own files. Without the setting it is only passed on; a
// hostile pattern is refused on the log and nothing is removed.
TEST(TicForms, ReplacesRemovesTheNamedFilesWhereTheAreaAppliesIt) {
    const std::string old_listing =
        "NODELIST.A01 Nodelist day 1\r\n"
        "             second line\r\n"
        "OTHER.ZIP    Other\r\n"
        "nodelist.a02 Nodelist day 2\r\n";
    auto tree = [&](Node& node, const std::string& replaces, bool applied) {
        if (applied) node.write(node.cfg() / "marlock.toml", "[areas.testarea]\nreplaces = true\n");
        for (const char* name : {"NODELIST.A01", "nodelist.a02", "OTHER.ZIP"})
            node.write(area_dir(node) / name, name);
        node.write(area_dir(node) / "FILES.BBS", old_listing);
        node.write(node.in() / "A.TIC",
                   tic({"Area TESTAREA", "File NODELIST.A03", "Desc Nodelist day 3",
                        "Replaces " + replaces, "From 2:250/101", "CRC " + crc_hex(kPayload),
                        "Pw SECRET", "Seenby 2:250/101"}));
        node.write(node.in() / "NODELIST.A03", kPayload);
        return node.run();
    };
    for (const std::string pattern : {"NODELIST.A0?", "nodelist.*"}) {
        Node node;
        const RunResult r = tree(node, pattern, true);
        ASSERT_TRUE(accepted(r)) << r.out;
        EXPECT_NE(r.out.find("  Listed C:\\F\\FILES.BBS\n"
                             "  Replaces " + pattern + ": removed C:\\F\\NODELIST.A01\n"
                             "  Replaces " + pattern + ": removed C:\\F\\nodelist.a02\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(node.names(area_dir(node)),
                  (std::vector<std::string>{"FILES.BBS", "NODELIST.A03", "OTHER.ZIP"}));
        EXPECT_EQ(node.read(area_dir(node) / "NODELIST.A03"), kPayload);
        EXPECT_EQ(listing(node), "OTHER.ZIP    Other\r\nNODELIST.A03 Nodelist day 3\r\n");
        EXPECT_EQ(lines_of(onward_tic(node), "Replaces"),
                  std::vector<std::string>{"Replaces " + pattern});
    }
    {
        Node node;  // the area does not apply Replaces
        const RunResult r = tree(node, "NODELIST.A0?", false);
        ASSERT_TRUE(accepted(r)) << r.out;
        EXPECT_EQ(r.out.find("removed"), std::string::npos) << r.out;
        EXPECT_EQ(node.names(area_dir(node)).size(), 5u);
        EXPECT_EQ(listing(node), old_listing + "NODELIST.A03 Nodelist day 3\r\n");
    }
    for (const auto& [pattern, why] :
         {std::pair{"*.*"s, "it starts with a wildcard"s}, {"?ODELIST.A01"s, "it starts with a wildcard"s},
          {"..\\..\\CFG\\AREAS.TIC"s, "not a bare file name"s}, {"C:NODELIST.A01"s, "not a bare file name"s},
          {"/etc/passwd"s, "not a bare file name"s}, {"FILES.BBS"s, ""s}}) {
        Node node;
        const RunResult r = tree(node, pattern, true);
        ASSERT_TRUE(accepted(r)) << pattern << "\n" << r.out;
        if (!why.empty()) {
            EXPECT_NE(r.out.find("  Replaces " + pattern + " refused (" + why + "): nothing removed\n"),
                      std::string::npos)
                << r.out;
        }
        EXPECT_EQ(r.out.find("removed C:"), std::string::npos) << r.out;
        EXPECT_EQ(node.names(area_dir(node)).size(), 5u) << pattern;
        EXPECT_TRUE(fs::exists(node.cfg() / "AREAS.TIC"));
        EXPECT_EQ(listing(node), old_listing + "NODELIST.A03 Nodelist day 3\r\n") << pattern;
    }
}

}  // namespace
}  // namespace marl::e2e
