// Inbound entries that are not what they claim to be: TICs and announced files that are links,
// directories or pipes, and TIC names that read as paths. None may make the run read, move,
// rename or delete anything outside the inbound directory, nor hang it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/processor/node_tree.h"

namespace marl::e2e {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace marl::e2e
