/*
 * Checks the text of an outbound TIC line by line and the form of its drawn file name. The
 * ComposeTic fixture builds a DispatchContext around a fixed clock and three list entries; a test
 * fills ctx.tickout, calls compose_tic for one entry and compares the result with a literal text
 * or searches it. In the forwarding form the tickout fields hold whole received lines with their
 * keywords, in the hatching form bare values. The DrawTicName tests need no context: they feed
 * draw_tic_name from a scripted or seeded Random.
 */
#include "shared/records/tic_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "shared/dos/clock.h"

namespace marl {
namespace {

// Builds a list entry. Composition reads only the two addresses and the password; num and send
// leave the text unchanged.
AREANODE entry(int num, const char* nodenum, const char* from, const char* password, int send = 1) {
    AREANODE e;
    e.num = static_cast<std::int16_t>(num);
    e.nodenum = nodenum;
    e.from = from;
    e.password = password;
    e.send = static_cast<std::uint8_t>(send);
    return e;
}

// Composition only: nothing here touches the file system.
class ComposeTic : public ::testing::Test {
protected:
    // 13:45:10 on Saturday 5 March 1994 in zone EST.
    FixedClock clock{762893110, -5 * 3600, "EST"};
    // Takes clock, so it has to be declared after it: members are constructed in declaration
    // order.
    DosFs fs{"/nonexistent-writers-test", DriveMap{}, clock};
    DosRandom random{1};
    std::ostringstream console, log;
    TICDIR dir;
    NodeTable nodes{};

    // The context refers to the fixture's streams and generator, so it must not outlive the
    // fixture. ctx.directories is not set here, and write_tic dereferences it, so these contexts
    // serve compose_tic only.
    DispatchContext context(DispatchForm form) {
        DispatchContext ctx{fs, random, console, log, form, dir, nodes};
        ctx.curtime = clock.now();
        ctx.stm = clock.local(ctx.curtime);
        // The first two entries share their own address, so it must come out as a single Seenby
        // line. The second has send 0 and is still listed, since Seenby covers every linked node.
        ctx.AreaNodes = {entry(0, "2:250/101", "2:250/999", "PWA"),
                         entry(3, "2:250/102", "2:250/999", "PWB", 0),
                         entry(9, "1:100/7", "1:100/5", "PWC")};
        return ctx;
    }
};

// Composes for entry 2, so From, To, Pw and the added Path line carry that entry's values, while
// Seenby draws on all three entries.
TEST_F(ComposeTic, ForwardingPassesReceivedLinesOnWithOurOwn) {
    DispatchContext ctx = context(DispatchForm::Forwarding);
    TicRecord& t = ctx.tickout;
    t.area = "Area TESTAREA";
    // The keyword's upper case must survive, because forwarding copies the stored line instead of
    // rebuilding it.
    t.origin = "ORIGIN 2:250/1";
    t.from = "From 2:250/1";
    t.file = "File NEWS.ZIP";
    t.desc = "Desc The news";
    // These lines carry their own CR LF and are appended as they are, whereas desc has none and
    // gets one when written.
    t.more_desc = "desc of the day\r\nDesc second part\r\n";
    t.crc = "CRC 1A2B3C4D";
    t.replaces = "Replaces OLDNEWS.ZIP";
    t.release = "Release 1";
    t.size = "Size 1234";
    t.date = "Date 762893000";
    t.created = "Created by SomeTosser 1.0";
    t.pw = "Pw THEIRS";
    // To names the system this TIC was sent to (us): never passed on, whatever its case or the
    // blanks and tabs around the keyword (a reader that splits on them reads each as To); a
    // keyword that merely starts with "To" is another keyword.
    t.extra = "Magic NEWS\r\nTo 2:250/999\r\nLdesc Long news\r\ntO Sysop, 2:250/999\r\n"
              "Topic files\r\nTo\r\nTo\t2:250/998\r\n \tTO 2:250/997\r\n";
    t.path = "Path 2:250/1 762893000 Sat Mar 05 13:43:20 1994 EST\r\n";
    // Seenby lines that repeat an address, or name one of ours, in another form: each address
    // goes onward once.
    t.seenby = "Seenby 2:250/1\r\nSeenBy 2:250/2\r\nSeenby 2:250/1.0\r\nSeenby 1:100/7@fidonet\r\n"
               "Seenby 2:250/2\r\n";

    // Of the five received Seenby lines three remain: 2:250/1.0 equals 2:250/1, and 2:250/2 comes
    // twice. 1:100/7@fidonet stays as received and also stands for entry 2's node, so no plain
    // 1:100/7 line follows.
    const std::string expected =
        "Area TESTAREA\r\n"
        "ORIGIN 2:250/1\r\n"
        "From 1:100/5\r\n"
        "To 1:100/7\r\n"
        "File NEWS.ZIP\r\n"
        "Desc The news\r\n"
        "desc of the day\r\n"
        "Desc second part\r\n"
        "CRC 1A2B3C4D\r\n"
        "Replaces OLDNEWS.ZIP\r\n"
        "Release 1\r\n"
        "Size 1234\r\n"
        "Date 762893000\r\n"
        "Magic NEWS\r\n"
        "Ldesc Long news\r\n"
        "Topic files\r\n"
        "Created by Marlock v2.03 (Linux)\r\n"
        "Path 2:250/1 762893000 Sat Mar 05 13:43:20 1994 EST\r\n"
        "Path 1:100/5 762893110 Sat Mar 05 13:45:10 1994 EST\r\n"
        "Seenby 2:250/1\r\n"
        "SeenBy 2:250/2\r\n"
        "Seenby 1:100/7@fidonet\r\n"
        "Seenby 2:250/999\r\n"
        "Seenby 1:100/5\r\n"
        "Seenby 2:250/101\r\n"
        "Seenby 2:250/102\r\n"
        "Pw PWC\r\n";
    EXPECT_EQ(compose_tic(ctx, 2), expected);
}

// Origin, Desc and CRC each leave an empty line, while Replaces, Release, Size and Date are left
// out altogether when empty.
TEST_F(ComposeTic, ForwardingWritesEmptyLinesForMissingAlwaysLines) {
    DispatchContext ctx = context(DispatchForm::Forwarding);
    ctx.AreaNodes.resize(1);
    ctx.tickout.area = "Area TESTAREA";
    ctx.tickout.file = "File NEWS.ZIP";
    // No Origin, Desc, CRC, optional lines, other keywords, Path or Seenby were received.

    const std::string expected =
        "Area TESTAREA\r\n"
        "\r\n"
        "From 2:250/999\r\n"
        "To 2:250/101\r\n"
        "File NEWS.ZIP\r\n"
        "\r\n"
        "\r\n"
        "Created by Marlock v2.03 (Linux)\r\n"
        "Path 2:250/999 762893110 Sat Mar 05 13:45:10 1994 EST\r\n"
        "Seenby 2:250/999\r\n"
        "Seenby 2:250/101\r\n"
        "Pw PWA\r\n";
    EXPECT_EQ(compose_tic(ctx, 0), expected);
}

// Nothing was received here, so Origin is the entry's own address, and Seenby starts with the own
// addresses of all entries, followed by their nodes.
TEST_F(ComposeTic, HatchingComposesFromBareValues) {
    struct Case {
        const char* replaces;
        const char* replaces_line;
        const char* size;
        const char* size_line;
    };
    const Case cases[] = {{"", "", "", ""},
                          {"OLD.ZIP", "Replaces OLD.ZIP\r\n", "1234", "Size 1234\r\n"}};
    for (const auto& c : cases) {
        DispatchContext ctx = context(DispatchForm::Hatching);
        ctx.tickout.area = "TESTAREA";
        ctx.tickout.file = "NEW.ZIP";
        ctx.tickout.desc = "A new file";
        ctx.tickout.crc = "DEADBEEF";
        ctx.tickout.replaces = c.replaces;
        ctx.tickout.size = c.size;

        // Size comes before Replaces here, the reverse of the forwarding order. The first literal
        // is wrapped in std::string so that + can join the char pointers that follow.
        const std::string expected = std::string(
            "Area TESTAREA\r\n"
            "Origin 2:250/999\r\n"
            "From 2:250/999\r\n"
            "To 2:250/101\r\n"
            "File NEW.ZIP\r\n"
            "Desc A new file\r\n"
            "CRC DEADBEEF\r\n") +
            c.size_line + c.replaces_line +
            "Created by Marlock v2.00 (Linux)\r\n"
            "Path 2:250/999 762893110 Sat Mar 05 13:45:10 1994 EST\r\n"
            "Seenby 2:250/999\r\n"
            "Seenby 1:100/5\r\n"
            "Seenby 2:250/101\r\n"
            "Seenby 2:250/102\r\n"
            "Seenby 1:100/7\r\n"
            "Pw PWA\r\n";
        EXPECT_EQ(compose_tic(ctx, 0), expected) << "replaces '" << c.replaces << "'";
    }
}

// The search text includes the line ends on both sides, so a description that was cut or wrapped
// would not match.
TEST_F(ComposeTic, LongLinesAreWrittenWhole) {
    const std::string long_desc(300, 'x');
    DispatchContext forwarding = context(DispatchForm::Forwarding);
    forwarding.tickout.desc = "Desc " + long_desc;
    EXPECT_NE(compose_tic(forwarding, 0).find("\r\nDesc " + long_desc + "\r\n"), std::string::npos);

    DispatchContext hatching = context(DispatchForm::Hatching);
    hatching.tickout.desc = long_desc;
    EXPECT_NE(compose_tic(hatching, 0).find("\r\nDesc " + long_desc + "\r\n"), std::string::npos);
}

// Yields the given values in turn.
class ScriptedRandom final : public Random {
public:
    explicit ScriptedRandom(std::vector<int> values) : values_(std::move(values)) {}
    // at() throws once the script runs out, so a draw more than expected fails the test instead of
    // reading past the end.
    int next() override { return values_.at(next_++); }

private:
    std::vector<int> values_;
    std::size_t next_ = 0;
};

// The product is cut to a whole number: 16384 gives exactly 5, and 29491 gives 294910 / 32768,
// just under 9, so 8.
TEST(DrawTicName, EachDigitIsTheTenthOfTheRandomRange) {
    // r * 10 / 32768: 3276 is still 0, 3277 already 1, 32767 is 9.
    ScriptedRandom random({0, 3276, 3277, 16384, 29491, 32767});
    EXPECT_EQ(draw_tic_name(random), "VQ001589.TIC");
}

TEST(DrawTicName, SeededGeneratorGivesTwelveCharacterNames) {
    DosRandom random(12345);
    for (int n = 0; n < 50; ++n) {
        const std::string name = draw_tic_name(random);
        // Must stop the test on a wrong length, since substr(8) below throws on a name shorter
        // than eight characters.
        ASSERT_EQ(name.size(), 12u);
        EXPECT_EQ(name.substr(0, 2), "VQ");
        EXPECT_EQ(name.substr(8), ".TIC");
        for (char c : name.substr(2, 6)) EXPECT_TRUE(c >= '0' && c <= '9') << name;
    }
}

}  // namespace
}  // namespace marl
