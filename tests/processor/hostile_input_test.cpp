// Inbound entries that are not what they claim to be: TICs and announced files that are links,
// directories or pipes, and TIC names that read as paths. None may make the run read, move,
// rename or delete anything outside the inbound directory, nor hang it. And what a linked sender
// may write into a TIC: names the area keeps for itself, keywords in spellings that other
// processors read, control bytes. None may replace the area's listing, reach a peer unchecked, or
// reach the log or the listing raw.
#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/processor/node_tree.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kPayload = "hello world\n";

std::vector<std::string> good_tic() {
    return {"Area TESTAREA", "File FOO.ZIP", "Desc A test file", "From 2:250/101",
            "CRC " + crc_hex(kPayload), "Pw SECRET"};
}

std::string log_head(const std::string& tic_name) {
    return "\nProcessed on <time>\nTIC FILE: C:\\IN\\" + tic_name + "\n";
}

std::string echo_of_good_tic() {
    std::string out;
    for (const std::string& l : good_tic()) {
        if (l.rfind("Pw ", 0) != 0) out += "  " + l + "\n";
    }
    return out;
}

// The announced FOO.ZIP is something other than a regular file of the inbound directory. A run
// that followed it would read (or move, or publish) what lies outside, or wait on a pipe for ever.
enum class Payload { LinkOutside, LinkInside, Directory, Pipe };

struct PayloadCase {
    const char* name;
    Payload kind;
};

void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

class AnnouncedFile : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(AnnouncedFile, IsRefusedWithoutFollowingIt) {
    NodeTree node;
    const fs::path outside = node.root() / "SECRET.ZIP";
    node.write(outside, kPayload);  // the right CRC: following the link would pass the check
    node.write(node.in() / "REAL.ZIP", kPayload);
    node.write(node.in() / "A.TIC", tic(good_tic()));
    const fs::path payload = node.in() / "FOO.ZIP";
    switch (GetParam().kind) {
        case Payload::LinkOutside: fs::create_symlink(outside, payload); break;
        case Payload::LinkInside: fs::create_symlink("REAL.ZIP", payload); break;
        case Payload::Directory: fs::create_directory(payload); break;
        case Payload::Pipe: ASSERT_EQ(::mkfifo(payload.c_str(), 0644), 0); break;
    }

    // The reason goes on a line of its own before the usual two.
    const std::string reason =
        (GetParam().kind == Payload::Directory
             ? "  " + payload.string() + " is a directory\n"
             : std::string("  file is not a regular file in the inbound directory\n")) +
        "  Bad Tic: file doesn't exist\n";
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, log_head("A.TIC") + echo_of_good_tic() + reason +
                         "  rename to C:\\IN\\A.BDE\n" + refusal_summary("BDE"));
    EXPECT_TRUE(fs::exists(node.in() / "A.BDE"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(payload)));  // left where it is
    EXPECT_EQ(node.names(node.root() / "FILES" / "AREA1"), std::vector<std::string>{});
    EXPECT_EQ(node.names(node.cfg() / "HOLD"), std::vector<std::string>{});
    EXPECT_EQ(node.read(outside), kPayload);
}

INSTANTIATE_TEST_SUITE_P(
    NotARegularFile, AnnouncedFile,
    ::testing::Values(PayloadCase{"link_outside", Payload::LinkOutside},
                      PayloadCase{"link_inside", Payload::LinkInside},
                      PayloadCase{"directory", Payload::Directory},
                      PayloadCase{"pipe", Payload::Pipe}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

// A TIC that is a link is never read, whatever it points at (here a TIC that would pass every
// check), and never renamed or deleted: the sysop finds it as it was. A directory named like a
// TIC is no TIC at all.
TEST(InboundTic, ALinkIsLeftUnreadAndADirectoryIsNoTic) {
    NodeTree node;
    const fs::path outside = node.root() / "ELSEWHERE.TIC";
    node.write(outside, tic(good_tic()));
    node.write(node.in() / "FOO.ZIP", kPayload);
    fs::create_symlink(outside, node.in() / "A.TIC");
    fs::create_directory(node.in() / "D.TIC");

    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, log_head("A.TIC") + "  TIC is not a regular file, left as it is\n" +
                         summary("0 accepted, 0 refused, 0 sent, 0 deferred"));
    EXPECT_EQ(r.out.find("D.TIC"), std::string::npos);
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"A.TIC", "D.TIC", "FOO.ZIP"}));
    EXPECT_TRUE(fs::is_symlink(node.in() / "A.TIC"));
    EXPECT_EQ(node.read(outside), tic(good_tic()));
    EXPECT_EQ(node.names(node.root() / "FILES" / "AREA1"), std::vector<std::string>{});
}

// A name that the mailer stored with backslashes reads, once joined to the inbound directory,
// as a path to another file. Taken as a path it would rename the configuration (an unknown
// area's BAR) or delete it (an accepted TIC): it is left alone instead.
TEST(InboundTic, ANameThatReadsAsAPathTouchesNothingElse) {
    NodeTree node;
    const std::string areas = node.read(node.cfg() / "AREAS.TIC");
    const std::string name = "X\\..\\..\\CFG\\AREAS.TIC";
    node.write(node.in() / name, tic(good_tic()));
    node.write(node.in() / "FOO.ZIP", kPayload);

    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, log_head(name) + "  TIC name is not a plain file name, left as it is\n" +
                         summary("0 accepted, 0 refused, 0 sent, 0 deferred"));
    EXPECT_EQ(node.read(node.cfg() / "AREAS.TIC"), areas);
    EXPECT_FALSE(fs::exists(node.cfg() / "AREAS.BAR"));
    EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{"FOO.ZIP", name}));
}

// The announced file is named like a file the area keeps for itself: its listing, a file of the
// host file base, a temporary file of ours (which a later run would sweep away while listed).
// Stored, it would replace FILES.BBS and every entry in it; it is refused as a name that is not
// a plain name is, and nothing in the area changes.
TEST(HostileFileNames, ANameTheAreaKeepsForItselfIsRefused) {
    const std::string listing = "OLD.ZIP      An earlier file\r\n";
    for (const std::string name : {"FILES.BBS", "files.bbs", "Files.Bbs.", "FILES.BAK", "FFIDX.BBS",
                                   "FLT00001.BBS", ".FOO.ZIP.part-1", ".hidden"}) {
        NodeTree node;
        const fs::path area = node.root() / "FILES" / "AREA1";
        node.write(area / "FILES.BBS", listing);
        std::vector<std::string> lines = good_tic();
        lines[1] = "File " + name;
        node.write(node.in() / "A.TIC", tic(lines));
        node.write(node.in() / name, kPayload);

        std::string echo;
        for (const std::string& l : lines) {
            if (l.rfind("Pw ", 0) != 0) echo += "  " + l + "\n";
        }
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, log_head("A.TIC") + echo +
                             "  file name is one the area keeps for its own files\n"
                             "  Bad Tic: file doesn't exist\n  rename to C:\\IN\\A.BDE\n" +
                             refusal_summary("BDE"))
            << name;
        EXPECT_EQ(node.names(area), std::vector<std::string>{"FILES.BBS"}) << name;
        EXPECT_EQ(node.read(area / "FILES.BBS"), listing) << name;
        EXPECT_EQ(node.read(node.in() / name), kPayload) << name;
        EXPECT_TRUE(fs::exists(node.in() / "A.BDE")) << name;
    }
}

// The keyword a reader that splits on blanks and tabs (htick's kind) sees on a line, upper-cased:
// white space before it skipped, the line cut at a NUL as a C string is.
std::string peer_keyword(std::string line) {
    line = line.substr(0, line.find('\0'));
    const std::size_t start = line.find_first_not_of(" \t\v\f");
    if (start == std::string::npos) return "";
    std::string keyword = line.substr(start, line.find_first_of(" \t\v\f", start) - start);
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return keyword;
}

// The lines of a TIC that such a reader takes for `keyword` (upper case).
std::vector<std::string> peer_lines(const std::string& text, const std::string& keyword) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (peer_keyword(line) == keyword) found.push_back(line);
        at = end + 2;
    }
    return found;
}

// Keyword lines in the spellings other processors read (a tab after the keyword, blanks before
// it) are read as those keywords, and checked: the last of each kind counts, as it does for
// every reader. What goes onward holds each keyword once, in the one form, so a peer files the
// file into the area, under the name and with the Replaces that were checked here.
TEST(HostileTicLines, KeywordsInEverySpellingAreReadAndCheckedAndGoOnwardOnce) {
    NodeTree node;
    node.areas[0].move.set("C:\\F\\");  // short, so the netmail subject holds both paths
    node.write_config();
    fs::create_directories(node.root() / "F");
    node.write(node.in() / "A.TIC",
               tic({"Area NODIR", "File ELSEWHERE.ZIP", "Desc A test file", "From 2:250/101",
                    "CRC " + crc_hex(kPayload), "Pw SECRET", "Area\tTESTAREA", " File FOO.ZIP",
                    "Replaces\tOLD.ZIP", "\tTo 2:250/999", "To\tSysop, 2:250/999.0",
                    "Seenby 2:250/101"}));
    node.write(node.in() / "FOO.ZIP", kPayload);

    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  Area TESTAREA\n  File FOO.ZIP\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Bad Tic"), std::string::npos) << r.out;
    EXPECT_EQ(node.read(node.root() / "F" / "FOO.ZIP"), kPayload);
    const std::vector<std::string> hold = node.names(node.cfg() / "HOLD");
    ASSERT_EQ(hold.size(), 1u) << r.out;  // for 2:250/102
    const std::string onward = node.read(node.cfg() / "HOLD" / hold[0]);
    EXPECT_EQ(peer_lines(onward, "AREA"), std::vector<std::string>{"Area TESTAREA"}) << onward;
    EXPECT_EQ(peer_lines(onward, "FILE"), std::vector<std::string>{"File FOO.ZIP"}) << onward;
    EXPECT_EQ(peer_lines(onward, "REPLACES"), std::vector<std::string>{"Replaces OLD.ZIP"});
    // The received To lines (ours) are not passed on: the TIC is addressed to its receiver.
    EXPECT_EQ(peer_lines(onward, "TO"), std::vector<std::string>{"To 2:250/102"}) << onward;
}

// A later Area line in another spelling names an area the sender is not linked to (here none at
// all): it is the one that counts, so the TIC is refused rather than accepted for the first
// Area line and passed on with the second for a peer to act on.
TEST(HostileTicLines, ALaterAreaLineInAnotherSpellingIsTheOneChecked) {
    for (const std::string hostile : {"Area\tELSEWHERE", " Area ELSEWHERE", "\tAREA\t\tELSEWHERE"}) {
        NodeTree node;
        std::vector<std::string> lines = good_tic();
        lines.push_back(hostile);
        node.write(node.in() / "A.TIC", tic(lines));
        node.write(node.in() / "FOO.ZIP", kPayload);
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Bad Tic: Unknown Area\nrename to C:\\IN\\A.BAR\n"), std::string::npos)
            << hostile << "\n" << r.out;
        EXPECT_EQ(node.names(node.cfg() / "HOLD"), std::vector<std::string>{}) << hostile;
        EXPECT_EQ(node.names(node.root() / "FILES" / "AREA1"), std::vector<std::string>{}) << hostile;
    }
}

bool holds_raw_control_byte(const std::string& text, const std::string& allowed) {
    return std::any_of(text.begin(), text.end(), [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 || byte == 0x7F) && allowed.find(c) == std::string::npos;
    });
}

// Control bytes in a description: the log shows them escaped (an escape sequence would retitle
// or clear the terminal of whoever reads it), FILES.BBS gets a blank for each, and code page
// 437's letters and lines stay as they came.
TEST(HostileTicLines, ControlBytesInADescriptionReachNeitherTheLogNorTheListingRaw) {
    NodeTree node;
    const std::string desc = "Desc Art \x1b]0;owned\x07\x1b[2J\0nul \x01" "a \x0c" "ff \xdb\xb0"s;
    std::vector<std::string> lines = good_tic();
    lines[2] = desc;
    node.write(node.in() / "A.TIC", tic(lines));
    node.write(node.in() / "FOO.ZIP", kPayload);

    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  Desc Art \\x1B]0;owned\\x07\\x1B[2J\\x00nul \\x01a \\x0Cff \xdb\xb0\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(holds_raw_control_byte(r.out, "\n")) << r.out;
    EXPECT_FALSE(holds_raw_control_byte(r.err, "\r\n")) << r.err;
    EXPECT_EQ(node.read(node.root() / "FILES" / "AREA1" / "FILES.BBS"),
              "FOO.ZIP      Art  ]0;owned  [2J nul  a  ff \xdb\xb0\r\n");
}

// A refused Area holding a NUL is echoed whole: "Area AREA_A" alone would show an area that the
// node has, and hide why the TIC was refused.
TEST(HostileTicLines, TheEchoShowsWhatWasReceivedNotWhatACStringWouldShow) {
    NodeTree node;
    std::vector<std::string> lines = good_tic();
    lines[0] = "Area TESTAREA\0junk"s;
    node.write(node.in() / "A.TIC", tic(lines));
    node.write(node.in() / "FOO.ZIP", kPayload);
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("  Area TESTAREA\\x00junk\n"), log_head("A.TIC").size()) << r.out;
    EXPECT_NE(r.out.find("rename to C:\\IN\\A.BAR\n"), std::string::npos);
    EXPECT_FALSE(holds_raw_control_byte(r.out, "\n")) << r.out;
}

// A TIC's own name with a line feed or an escape sequence in it is shown escaped on every line,
// so it can neither forge a line of the log nor drive the terminal; the TIC is left as it is.
TEST(InboundTic, AControlByteInATicNameIsShownEscaped) {
    const struct {
        std::string name, shown;
    } cases[] = {{"A\n  Summary: 9 accepted.TIC", "A\\x0A  Summary: 9 accepted.TIC"},
                 {"B\x1b]0;owned\x07.TIC", "B\\x1B]0;owned\\x07.TIC"}};
    for (const auto& c : cases) {
        NodeTree node;
        node.write(node.in() / c.name, tic(good_tic()));
        node.write(node.in() / "FOO.ZIP", kPayload);
        const RunResult r = node.run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, log_head(c.shown) + "  TIC name is not a plain file name, left as it is\n" +
                             summary("0 accepted, 0 refused, 0 sent, 0 deferred"));
        EXPECT_NE(r.err.find("  Processing C:\\IN\\" + c.shown + "\r\n"), std::string::npos)
            << r.err;
        EXPECT_FALSE(holds_raw_control_byte(r.err, "\r\n")) << r.err;
        EXPECT_EQ(node.names(node.in()), (std::vector<std::string>{c.name, "FOO.ZIP"}));
    }
}

}  // namespace
}  // namespace marl::e2e
