/*
 * Drives the outbound file dispatch against a small node tree on disk and reads back what it left
 * there. A dispatch goes through the area's linked nodes in list order and, for a node it may
 * serve, writes a TIC in HOLD and then a numbered message in NETMAIL whose subject names the
 * attached file and that TIC. The fixture supplies three links and a filled context. Tests change
 * the area or the directories first, build the context, run test_n_send, and then compare
 * directories, log, console and context fields. The later tests add a journal or a set of recorded
 * names shared between runs, which decides what a repeated dispatch writes again.
 */
#include "shared/records/outbound_dispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "shared/dos/clock.h"
#include "shared/records/link_expansion.h"
#include "shared/records/dispatch_test_node.h"
#include "shared/records/memory_journal.h"
#include "shared/records/netmail_writer.h"
#include "shared/records/recorded_tic.h"
#include "shared/records/tic_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

using namespace std::string_view_literals;

namespace fs = std::filesystem;

TEST(ListedInSeenby, KeywordSkippedAddressComparedAsAValue) {
    // The address is whatever stands between the seventh character and the line end, blanks
    // included. With two blanks after the keyword the text compared is " 2:250/101", which does
    // not match, and a trailing blank spoils the match as well. The comparison is of whole
    // addresses and not of prefixes, so neither 2:250/10 nor 2:250/1011 counts as 2:250/101.
    const struct { std::string_view block, nodenum; bool listed; } cases[] = {
        {"Seenby 2:250/101\r\n", "2:250/101", true},
        {"SEENBY 2:250/101\r\n", "2:250/101", true},
        {"Seenby:2:250/101\r\n", "2:250/101", true},   // any 7 characters are the keyword
        {"Seenby 2:250/1\r\nSeenby 2:250/101\r\n", "2:250/101", true},
        {"Seenby 2:250/101.0\r\n", "2:250/101", true},  // point 0 is the node itself
        {"Seenby 2:250/101@fidonet\r\n", "2:250/101", true},
        {"Seenby 2:250/101.1\r\n", "2:250/101", false},
        {"Seenby 2:250/1011\r\n", "2:250/101", false},
        {"Seenby 2:250/101 \r\n", "2:250/101", false},
        {"Seenby  2:250/101\r\n", "2:250/101", false},
        {"Seenby 2:250/10\r\n", "2:250/101", false},
        {"seenby 2:250/101.3\r\n", "2:250/101.3", true},
        {"Seen\r\n", "2:250/101", false},
        {"", "2:250/101", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listed_in_seenby(c.block, c.nodenum), c.listed) << c.block << " / " << c.nodenum;
}

TEST(NamesNode, TheSameAddressInItsFourAndFiveDimensionalForms) {
    // Unlike the Seenby lookup, blanks and tabs around the address are ignored here. A missing
    // zone is not filled in, so 250/101 is not 2:250/101.
    const struct { std::string_view address, nodenum; bool same; } cases[] = {
        {"2:250/101", "2:250/101", true},
        {"2:250/101.0", "2:250/101", true},
        {"2:250/101@fidonet", "2:250/101", true},
        {"2:250/101.0@fidonet", "2:250/101", true},
        {" 2:250/101\t", "2:250/101", true},
        {"2:250/101.7", "2:250/101.7", true},
        {"2:250/101.7", "2:250/101", false},   // a point is a node of its own
        {"2:250/101", "2:250/101.7", false},
        {"2:250/1011", "2:250/101", false},
        {"250/101", "2:250/101", false},
        {"", "2:250/101", false},
        {"nonsense", "nonsense", true},        // text the same is the same, read or not
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_node(c.address, c.nodenum), c.same) << c.address << " / " << c.nodenum;
}

TEST(PassedOnTo, NeverTheSenderNorTheOriginWhateverSeenbySays) {
    AREANODE entry;
    entry.nodenum = "2:250/101";
    entry.send = 1;
    // Each refused row has one reason only: the sender, the origin or Seenby names the node while
    // the other two do not. The texts keep their keywords, as they do in a received TIC, and the
    // origin row ends in .0 to show that addresses are compared as values there too.
    const struct { const char* name; std::string from, origin, seenby; bool passed; } cases[] = {
        {"another node's TIC", "From 2:250/1", "Origin 2:250/1", "", true},
        {"its own TIC, left out of Seenby", "From 2:250/101", "Origin 2:250/1", "", false},
        {"its file, sent on by another", "From 2:250/1", "Origin 2:250/101.0", "", false},
        {"named in Seenby", "From 2:250/1", "", "Seenby 2:250/101\r\n", false},
    };
    for (const auto& c : cases) {
        TicRecord received;
        received.from = c.from;
        received.origin = c.origin;
        received.seenby = c.seenby;
        EXPECT_EQ(passed_on_to(received, entry), c.passed) << c.name;
    }
    // The sender is the one from the first row, which was passed on, and Seenby is empty, so the
    // cleared send flag is what refuses the node.
    TicRecord other;
    other.from = "From 2:250/1";
    entry.send = 0;
    EXPECT_FALSE(passed_on_to(other, entry)) << "a node that takes no files";
}

using test::read_file;
using test::write_file;

using testing::attached_tic;
using testing::names_in;

// The receiving node's four numbers come first and the sender's four second, the order in which
// the tests fill the braces. The stored message does not keep this order.
struct Addresses {
    std::uint16_t dzone, dnet, dnode, dpoint, ozone, onet, onode, opoint;
};

// A stored message as the format describes it, built byte by byte from its offsets.
std::string expected_message(std::string_view from, std::string_view subject, const Addresses& a,
                             std::uint16_t attrib, std::string_view text) {
    // The header is 190 bytes and starts as zeros, so short strings are padded and the words not
    // set below stay zero. Each replace must put in exactly as many characters as it takes out: a
    // length that differs by one would shift every later offset.
    std::string m(190, '\0');
    m.replace(0, from.size(), from);
    m.replace(36, 5, "Sysop");
    m.replace(72, subject.size(), subject);
    m.replace(144, 18, "05 Mar 94 13:45:10");
    // Words are stored low byte first whatever the host's byte order: 999 is 0x03E7 and becomes E7
    // 03.
    auto word = [&](std::size_t offset, std::uint16_t v) {
        m[offset] = static_cast<char>(v & 0xFF);
        m[offset + 1] = static_cast<char>(v >> 8);
    };
    // The order changes from pair to pair: the receiver's node comes before the sender's, but the
    // sender's net comes before the receiver's. Swapping two of these offsets would exchange the
    // two addresses only in part.
    word(166, a.dnode);
    word(168, a.onode);
    word(172, a.onet);
    word(174, a.dnet);
    word(176, a.dzone);
    word(178, a.ozone);
    word(180, a.dpoint);
    word(182, a.opoint);
    word(186, attrib);
    // The view is appended by its length and not up to the first zero, so the closing zero byte
    // written in the callers' sv literals is part of the expected message.
    return m + std::string(text);
}

class Dispatch : public testing::DispatchNode {
protected:
    Dispatch() : DispatchNode("mw") {}
    void SetUp() override {
        DispatchNode::SetUp();
        // The slots 2, 5 and 9 leave gaps, while the node list built from them is dense: slot 2 is
        // entry 0, slot 5 entry 1 and slot 9 entry 2. The links also differ in the local address
        // they send from, 2:250/999 or 1:100/5, so a dispatch that used one address for all nodes
        // would be noticed.
        link(2, {2, 250, 101, 3}, {2, 250, 999, 0}, "PWA");
        area.send.set(2, true);
        area.crash.set(2, true);
        area.direct.set(2, true);
        link(5, {2, 250, 102, 0}, {2, 250, 999, 0}, "PWB");  // linked, not sent to
        area.hold.set(5, true);
        link(9, {1, 100, 7, 0}, {1, 100, 5, 0}, "PWC");
        area.send.set(9, true);
        area.hold.set(9, true);
    }

    DispatchContext context(DispatchForm form) {
        DispatchContext ctx = news_context(form);
        // When forwarding, the fields are whole lines taken from a received TIC, keyword included.
        // When hatching they are bare values and the keyword is added as the TIC is composed.
        // Origin is left unset for hatching, where it comes out as the link's own address.
        if (form == DispatchForm::Forwarding) {
            ctx.tickout.origin = "Origin 2:250/1";
            ctx.tickout.desc = "Desc The news";
            ctx.tickout.crc = "CRC 1A2B3C4D";
        } else {
            ctx.tickout.desc = "The news";
            ctx.tickout.crc = "1A2B3C4D";
        }
        return ctx;
    }

    // One blank separates the two paths, which is why a path containing a blank cannot be sent.
    // With a root of R characters and a TIC name of 12, the subject is 2R + 34 characters long and
    // has to fit into the 72 bytes before the date, so the temporary root must be short.
    std::string subject_for(const std::string& ticname) const {
        return (root / "FILES" / "NEWS.ZIP").string() + " " + (root / "HOLD" / ticname).string();
    }
};

TEST_F(Dispatch, ForwardingWritesOneTicAndOneMessagePerSendNode) {
    DispatchContext ctx = context(DispatchForm::Forwarding);
    test_n_send(ctx);

    EXPECT_EQ(log.str(), "");
    // The context holds the next free number, not the last one used: it starts at 57, and two
    // messages bring it to 59.
    EXPECT_EQ(ctx.newmsg, 59u);
    EXPECT_EQ(names_in(root / "NETMAIL"), (std::set<std::string>{"57.MSG", "58.MSG"}));
    ASSERT_EQ(names_in(root / "HOLD").size(), 2u);

    // The two attribute words expected below share 0x0191. The crash link has 0x0002 on top of
    // that and the hold link 0x0200. The direct flag has no bit there and shows as the FLAGS DIR
    // line in the text.
    const std::string first = read_file(root / "NETMAIL" / "57.MSG");
    const std::string second = read_file(root / "NETMAIL" / "58.MSG");
    const fs::path first_tic = attached_tic(first), second_tic = attached_tic(second);
    // In the literal below, "\x01" stands apart from "FLAGS" because a hex escape takes in every
    // hex digit that follows it, and F is one.
    EXPECT_EQ(first_tic.parent_path(), root / "HOLD");

    // Slot 2: a point (TOPT names it), crash and direct.
    EXPECT_EQ(first, expected_message("Marlock v2.03", subject_for(first_tic.filename().string()),
                                      {2, 250, 101, 3, 2, 250, 999, 0}, 0x0193,
                                      "\x01INTL 2:250/101.3 2:250/999\r"
                                      "\x01TOPT 3\r"
                                      "\x01" "FLAGS DIR\r\0"sv));
    // Slot 9: hold, not direct.
    EXPECT_EQ(second, expected_message("Marlock v2.03", subject_for(second_tic.filename().string()),
                                       {1, 100, 7, 0, 1, 100, 5, 0}, 0x0391,
                                       "\x01INTL 1:100/7 1:100/5\r\0"sv));

    // Entry 1 (slot 5) has no send flag: no TIC, but it is listed as seen.
    EXPECT_EQ(read_file(first_tic), compose_tic(ctx, 0));
    // The index is the position in the node list, not the slot and not the count of TICs written:
    // slot 9 is entry 2 although its TIC is the second one.
    EXPECT_EQ(read_file(second_tic), compose_tic(ctx, 2));
    EXPECT_NE(read_file(first_tic).find("\r\nSeenby 2:250/102\r\n"), std::string::npos);

    EXPECT_EQ(console.str(), "  2:250/101.3 tic file: " + first_tic.filename().string() + "\n" +
                                 "  1:100/7 tic file: " + second_tic.filename().string() + "\n");
    // After a run the context keeps the name given to the last node served. The tests that leave
    // only slot 9 to serve use it as the name of the one TIC.
    EXPECT_EQ(ctx.ticname, second_tic.filename().string());
    EXPECT_EQ(ctx.dirstr, (root / "HOLD").string());
}

TEST_F(Dispatch, NodesNamedInReceivedSeenbyAreNotServed) {
    area.send.set(5, true);
    DispatchContext ctx = context(DispatchForm::Forwarding);
    // Two of the three lines name a linked node: 1:100/7.0 is 1:100/7, but 2:250/102.1 is a point
    // and does not stand for 2:250/102. Slot 5, switched on above, is therefore the only node left
    // to serve.
    ctx.tickout.seenby = "Seenby 2:250/101.3\r\nSEENBY 1:100/7.0\r\nSeenby 2:250/102.1\r\n";
    test_n_send(ctx);

    EXPECT_EQ(names_in(root / "NETMAIL"), std::set<std::string>{"57.MSG"});
    EXPECT_EQ(names_in(root / "HOLD").size(), 1u);
    EXPECT_EQ(console.str().substr(0, 22), "  2:250/102 tic file: ");
}

TEST_F(Dispatch, HatchingComposesTheTicAndReportsEachNode) {
    std::vector<std::string> shown;
    DispatchContext ctx = context(DispatchForm::Hatching);
    ctx.tickout.replaces = "OLDNEWS.ZIP";
    // With this callback in use the node addresses go to the caller and nothing is printed on the
    // console. The view is turned into a string of its own, so the list does not depend on the
    // text behind it after the call.
    ctx.on_node = [&](std::string_view nodenum) { shown.emplace_back(nodenum); };
    test_n_send(ctx);

    EXPECT_EQ(shown, (std::vector<std::string>{"2:250/101.3", "1:100/7"}));
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(log.str(), "");

    const std::string message = read_file(root / "NETMAIL" / "58.MSG");
    const fs::path tic = attached_tic(message);
    EXPECT_EQ(message, expected_message("Marlock v2.00", subject_for(tic.filename().string()),
                                        {1, 100, 7, 0, 1, 100, 5, 0}, 0x0391,
                                        "\x01INTL 1:100/7 1:100/5\r\0"sv));
    // The Seenby lines give the two local addresses first and then all linked nodes, including the
    // receiver and slot 5, which is sent nothing. The password is the one of this link alone. In
    // the Path line, 762893110 seconds is 18:45:10 UTC on 5 March 1994, and EST is five hours
    // behind, hence 13:45:10.
    EXPECT_EQ(read_file(tic),
              "Area NEWS\r\n"
              "Origin 1:100/5\r\n"
              "From 1:100/5\r\n"
              "To 1:100/7\r\n"
              "File NEWS.ZIP\r\n"
              "Desc The news\r\n"
              "CRC 1A2B3C4D\r\n"
              "Replaces OLDNEWS.ZIP\r\n"
              "Created by Marlock v2.00 (Linux)\r\n"
              "Path 1:100/5 762893110 Sat Mar 05 13:45:10 1994 EST\r\n"
              "Seenby 2:250/999\r\n"
              "Seenby 1:100/5\r\n"
              "Seenby 2:250/101.3\r\n"
              "Seenby 2:250/102\r\n"
              "Seenby 1:100/7\r\n"
              "Pw PWC\r\n");
}

TEST_F(Dispatch, ExistingMessagesAreNeverTouched) {
    area.send.set(2, false);  // one node: slot 9
    write_file(root / "NETMAIL" / "57.MSG", "an older message");
    // On a file system that tells case apart, 58.MSG could still be created beside this file. DOS
    // would take the two for one name, so the number counts as used and the message gets 59.
    write_file(root / "NETMAIL" / "58.msg", "another, in lower case");
    DispatchContext ctx = context(DispatchForm::Forwarding);
    test_n_send(ctx);

    EXPECT_EQ(read_file(root / "NETMAIL" / "57.MSG"), "an older message");
    EXPECT_EQ(read_file(root / "NETMAIL" / "58.msg"), "another, in lower case");
    EXPECT_EQ(names_in(root / "NETMAIL"), (std::set<std::string>{"57.MSG", "58.msg", "59.MSG"}));
    EXPECT_EQ(ctx.newmsg, 60u);
    EXPECT_EQ(ctx.maillk, (root / "NETMAIL").string() + "/59.MSG");
}

TEST_F(Dispatch, ADrawnTicNameThatExistsIsDrawnAgain) {
    area.send.set(2, false);
    // The seed must be the one the fixture's generator starts from, so that the first name drawn
    // here is also the first the dispatch draws. With different seeds the checks would hold
    // without the two names ever meeting.
    DosRandom same_seed{7};
    const std::string taken = draw_tic_name(same_seed);
    write_file(root / "HOLD" / taken, "a TIC waiting for its mailer");
    DispatchContext ctx = context(DispatchForm::Forwarding);
    test_n_send(ctx);

    EXPECT_EQ(read_file(root / "HOLD" / taken), "a TIC waiting for its mailer");
    EXPECT_NE(ctx.ticname, taken);
    EXPECT_EQ(names_in(root / "HOLD"), (std::set<std::string>{taken, ctx.ticname}));
    EXPECT_EQ(attached_tic(read_file(root / "NETMAIL" / "57.MSG")), root / "HOLD" / ctx.ticname);
}

TEST_F(Dispatch, ASubjectThatDoesNotFitWritesNoMessageAndKeepsNoTic) {
    // The 40 characters make the subject 2R + 69 long for a root of R characters. Even a root of
    // two characters gives 73, more than the 72 bytes of the field.
    const fs::path deep = root / std::string(40, 'd');
    fs::create_directories(deep);
    write_file(deep / "NEWS.ZIP", "zip bytes");
    DispatchContext ctx = context(DispatchForm::Forwarding);
    ctx.attached_file = (deep / "NEWS.ZIP").string();
    test_n_send(ctx);

    EXPECT_EQ(names_in(root / "NETMAIL"), std::set<std::string>{});
    EXPECT_EQ(names_in(root / "HOLD"), std::set<std::string>{});
    // A number is used up only by a message that was written, so two failures leave no gap in the
    // numbering.
    EXPECT_EQ(ctx.newmsg, 57u);
    // Both nodes are reported: one failing node does not stop the dispatch.
    const std::string report = log.str();
    // The expected text stops after VQ because the rest of the TIC name is drawn at random.
    // Position 0 means that nothing was reported before this node.
    EXPECT_EQ(report.find("  Subject too long for 2:250/101.3, no netmail written: " +
                          (deep / "NEWS.ZIP").string() + " " + (root / "HOLD").string() + "/VQ"),
              0u) << report;
    EXPECT_NE(report.find("\n  Subject too long for 1:100/7, no netmail written: "), std::string::npos)
        << report;
}

TEST_F(Dispatch, AnAttachmentPathWithABlankWritesNoMessageAndKeepsNoTic) {
    for (const std::string name : {"NEWS A.ZIP", "NEWS\tA.ZIP", "NEWS\x01.ZIP"}) {
        // The log is emptied for each name because the check below wants the report at position 0.
        log.str("");
        // The file really exists under the odd name, so the refusal comes from the characters in
        // its path and not from a missing attachment.
        write_file(root / "FILES" / name, "zip bytes");
        DispatchContext ctx = context(DispatchForm::Forwarding);
        ctx.attached_file = (root / "FILES" / name).string();
        test_n_send(ctx);

        EXPECT_EQ(names_in(root / "NETMAIL"), std::set<std::string>{}) << name;
        EXPECT_EQ(names_in(root / "HOLD"), std::set<std::string>{}) << name;
        EXPECT_EQ(log.str().find("  Attachment path with a blank or control character for "
                                 "2:250/101.3, no netmail written: " +
                                 (root / "FILES" / name).string() + " "),
                  0u) << log.str();
    }
}

TEST_F(Dispatch, AMessageThatCannotBeCreatedIsReportedAndItsTicRemoved) {
    dir.mail.set((root / "NO-SUCH-DIR").string() + "/");
    DispatchContext ctx = context(DispatchForm::Forwarding);
    test_n_send(ctx);

    // The TIC is written before the message that names it, so a failed message has to take its TIC
    // away again. Otherwise HOLD would keep a TIC that no message refers to.
    EXPECT_EQ(names_in(root / "HOLD"), std::set<std::string>{});
    const std::string report = log.str();
    EXPECT_EQ(report.find("  No netmail written for 2:250/101.3: "), 0u) << report;
    EXPECT_NE(report.find("\n  No netmail written for 1:100/7: "), std::string::npos) << report;
}

TEST_F(Dispatch, HoldIsFoundWhateverItsCaseAndCreatedWhenMissing) {
    area.send.set(2, false);
    fs::remove_all(root / "HOLD");
    {
        fs::create_directories(root / "hold");
        DispatchContext ctx = context(DispatchForm::Forwarding);
        test_n_send(ctx);
        EXPECT_EQ(ctx.dirstr, (root / "hold").string());
        EXPECT_EQ(names_in(root / "hold"), std::set<std::string>{ctx.ticname});
        EXPECT_EQ(attached_tic(read_file(root / "NETMAIL" / "57.MSG")), root / "hold" / ctx.ticname);
        EXPECT_FALSE(fs::exists(root / "HOLD"));
    }
    fs::remove_all(root / "hold");
    // The directory was removed on disk behind dosfs, which had already looked it up. It has to
    // drop what it remembers before the next dispatch looks for HOLD again.
    dosfs->forget();
    {
        // This context starts at 57 once more, while 57.MSG from the first block is still there.
        // The empty log shows that the number is passed over without a report.
        DispatchContext ctx = context(DispatchForm::Forwarding);
        test_n_send(ctx);
        EXPECT_EQ(log.str(), "");
        EXPECT_EQ(names_in(root / "HOLD"), std::set<std::string>{ctx.ticname});
    }
}

// Each node the dispatch was to serve gets its outcome, in list order: what was written for it,
// or why nothing was, with the netmail writer's own causes told apart by their codes.
TEST_F(Dispatch, EveryNodeToServeGetsItsOutcome) {
    {
        DispatchContext ctx = context(DispatchForm::Hatching);
        test_n_send(ctx);
        ASSERT_EQ(ctx.outcomes.size(), 2u);
        const std::string first_tic = attached_tic(read_file(root / "NETMAIL" / "57.MSG")).filename();
        EXPECT_EQ(ctx.outcomes[0].nodenum, "2:250/101.3");
        EXPECT_TRUE(ctx.outcomes[0].status.is_ok());
        EXPECT_EQ(ctx.outcomes[0].ticname, first_tic);
        EXPECT_EQ(ctx.outcomes[0].message, (root / "NETMAIL").string() + "/57.MSG");
        EXPECT_EQ(ctx.outcomes[1].nodenum, "1:100/7");
        EXPECT_EQ(ctx.outcomes[1].message, (root / "NETMAIL").string() + "/58.MSG");
    }
    {
        const fs::path deep = root / std::string(40, 'd');
        fs::create_directories(deep);
        write_file(deep / "NEWS.ZIP", "zip bytes");
        DispatchContext ctx = context(DispatchForm::Hatching);
        ctx.attached_file = (deep / "NEWS.ZIP").string();
        // Passed over for good: trying again would be refused the same way.
        EXPECT_TRUE(test_n_send(ctx).complete());
        ASSERT_EQ(ctx.outcomes.size(), 2u);
        for (const NodeOutcome& outcome : ctx.outcomes) {
            EXPECT_EQ(outcome.status.error_code(), kSubjectTooLong) << outcome.status.message();
            EXPECT_EQ(outcome.ticname, "");
            EXPECT_EQ(outcome.message, "");
        }
    }
    {
        fs::remove_all(root / "HOLD");
        // A plain file under this name means the directory can be neither found nor created.
        // Unlike a subject that is too long, this may be put right later, so the result is not
        // complete, though both nodes still get an outcome.
        write_file(root / "HOLD", "a file where HOLD belongs");
        dosfs->forget();
        DispatchContext ctx = context(DispatchForm::Hatching);
        EXPECT_FALSE(test_n_send(ctx).complete());
        ASSERT_EQ(ctx.outcomes.size(), 2u);
        EXPECT_EQ(ctx.outcomes[0].nodenum, "2:250/101.3");
        EXPECT_EQ(ctx.outcomes[1].nodenum, "1:100/7");
        for (const NodeOutcome& outcome : ctx.outcomes) EXPECT_FALSE(outcome.status.is_ok());
        // These two messages are from the first block. Neither of the failing dispatches added
        // one.
        EXPECT_EQ(names_in(root / "NETMAIL"), (std::set<std::string>{"57.MSG", "58.MSG"}));
    }
}

}  // namespace
}  // namespace marl

namespace marl {
namespace {

// A generator stuck on one value: every draw gives the same name.
class StuckRandom final : public Random {
public:
    // Drawing again can never give another name here, so a dispatch that only repeated the draw
    // would not end. The free name has to come from a search.
    int next() override { return 12345; }
};

TEST_F(Dispatch, WhenEveryDrawnNameIsTakenAFreeOneIsSearchedFor) {
    area.send.set(2, false);
    StuckRandom stuck;
    const std::string taken = draw_tic_name(stuck);
    write_file(root / "HOLD" / taken, "a TIC waiting for its mailer");
    // The context is built by hand because it needs this generator in place of the fixture's. The
    // one named filled is never dispatched and only lends its node list, TIC fields and attached
    // file.
    DispatchContext ctx(*dosfs, stuck, console, log, DispatchForm::Forwarding, dir, nodes);
    DispatchContext filled = context(DispatchForm::Forwarding);
    ctx.AreaNodes = filled.AreaNodes;
    ctx.tickout = filled.tickout;
    ctx.attached_file = filled.attached_file;
    ctx.newmsg = 57;
    const DispatchResult r = test_n_send(ctx);

    EXPECT_TRUE(r.complete()) << log.str();
    EXPECT_EQ(read_file(root / "HOLD" / taken), "a TIC waiting for its mailer");
    EXPECT_EQ(names_in(root / "HOLD"), (std::set<std::string>{taken, ctx.ticname}));
    // Twelve characters is the full length of a DOS 8.3 name. A name found by searching keeps the
    // length and the VQ start of the drawn ones.
    EXPECT_EQ(ctx.ticname.size(), 12u);
    EXPECT_EQ(ctx.ticname.substr(0, 2), "VQ");
    EXPECT_EQ(attached_tic(read_file(root / "NETMAIL" / "57.MSG")), root / "HOLD" / ctx.ticname);
}

using testing::MemoryJournal;

TEST_F(Dispatch, WithAJournalARepeatedDispatchServesEachNodeOnce) {
    MemoryJournal journal;
    {
        DispatchContext ctx = context(DispatchForm::Forwarding);
        ctx.journal = &journal;
        EXPECT_TRUE(test_n_send(ctx).complete());
    }
    EXPECT_EQ(journal.outputs.size(), 4u);  // a TIC and a message for each of the two nodes
    EXPECT_EQ(journal.outputs.at("1:100/7 msg"), (root / "NETMAIL").string() + "/58.MSG");
    const std::set<std::string> hold = names_in(root / "HOLD");
    {
        DispatchContext ctx = context(DispatchForm::Forwarding);
        // The second run starts at the next free number, so a node served twice would show up as
        // 59.MSG and as one more TIC in HOLD.
        ctx.newmsg = 59;
        ctx.journal = &journal;
        EXPECT_TRUE(test_n_send(ctx).complete());
    }
    EXPECT_EQ(names_in(root / "HOLD"), hold);
    EXPECT_EQ(names_in(root / "NETMAIL"), (std::set<std::string>{"57.MSG", "58.MSG"}));
}

TEST_F(Dispatch, ARecordedTicIsUsedAgainAndAFailedMessageIsDeferred) {
    area.send.set(2, false);
    MemoryJournal journal;
    dir.mail.set((root / "NO-SUCH-DIR").string() + "/");
    {
        DispatchContext ctx = context(DispatchForm::Forwarding);
        ctx.journal = &journal;
        const DispatchResult r = test_n_send(ctx);
        // A node that failed for a reason that may pass is listed as deferred, with the text of
        // the log line but without its two leading blanks.
        ASSERT_EQ(r.deferred.size(), 1u);
        EXPECT_EQ(r.deferred[0].find("No netmail written for 1:100/7: "), 0u)
            << r.deferred[0];
    }
    // The TIC was recorded, then removed with its failed message: the next attempt writes it
    // anew and records its new name.
    EXPECT_EQ(journal.outputs.count("1:100/7 tic"), 1u);
    EXPECT_EQ(journal.outputs.count("1:100/7 msg"), 0u);
    EXPECT_EQ(names_in(root / "HOLD"), std::set<std::string>{});
    dir.mail.set((root / "NETMAIL").string() + "/");
    {
        DispatchContext ctx = context(DispatchForm::Forwarding);
        ctx.journal = &journal;
        EXPECT_TRUE(test_n_send(ctx).complete());
        EXPECT_EQ(names_in(root / "HOLD"),
                  std::set<std::string>{read_tic_record(journal.outputs.at("1:100/7 tic")).name});
        EXPECT_EQ(journal.outputs.at("1:100/7 msg"), (root / "NETMAIL").string() + "/57.MSG");
    }
    // A TIC still in HOLD under its recorded name is not written again.
    journal.outputs.erase("1:100/7 msg");
    // With the message record erased and the TIC record kept, the journal reads as if the run had
    // stopped between the two steps. The next dispatch then owes the node a message but no new
    // TIC.
    const std::string kept = read_tic_record(journal.outputs.at("1:100/7 tic")).name;
    ASSERT_TRUE(fs::exists(root / "HOLD" / kept));
    {
        DispatchContext ctx = context(DispatchForm::Forwarding);
        ctx.newmsg = 58;
        ctx.journal = &journal;
        // The console line belongs to the writing of a TIC. It is cleared here so that its staying
        // empty shows the recorded one was used.
        console.str("");
        EXPECT_TRUE(test_n_send(ctx).complete());
        EXPECT_EQ(names_in(root / "HOLD"), std::set<std::string>{kept});
        EXPECT_EQ(attached_tic(read_file(root / "NETMAIL" / "58.MSG")), root / "HOLD" / kept);
        EXPECT_EQ(console.str(), "");
    }
}

// The record holds the TIC's size and CRC; a file under the recorded name is the node's TIC only
// when it matches them (a record of an earlier version, the name alone: when its bytes are those
// the dispatch writes for the node). Anything else there is left alone and a fresh TIC, under
// another name, goes with the message.
TEST_F(Dispatch, ARecordedTicIsUsedAgainOnlyWhenHoldHoldsItAsRecorded) {
    area.send.set(2, false);
    const struct {
        const char* what;
        bool bare_name;     // the record as an earlier version wrote it
        bool replaced;      // another file under the recorded name
        bool reused;
    } cases[] = {
        {"as recorded", false, false, true},
        {"another file under its name", false, true, false},
        {"bare name, the bytes it would write", true, false, true},
        {"bare name, another file", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with empty directories, because the message names 57.MSG and 58.MSG
        // are fixed below and a file left by the case before would push the numbers on.
        for (const char* d : {"HOLD", "NETMAIL"}) {
            fs::remove_all(root / d);
            fs::create_directories(root / d);
        }
        MemoryJournal journal;
        {
            DispatchContext ctx = context(DispatchForm::Forwarding);
            ctx.journal = &journal;
            ASSERT_TRUE(test_n_send(ctx).complete());
        }
        const RecordedTic record = read_tic_record(journal.outputs.at("1:100/7 tic"));
        // This has to stop the test when it fails, since the size is dereferenced just below.
        ASSERT_TRUE(record.size && record.crc) << journal.outputs.at("1:100/7 tic");
        const std::string ours = read_file(root / "HOLD" / record.name);
        EXPECT_EQ(*record.size, ours.size());
        // The message was not recorded; it is gone (taken by a mailer, say).
        journal.outputs.erase("1:100/7 msg");
        fs::remove(root / "NETMAIL" / "57.MSG");
        if (c.bare_name) journal.outputs["1:100/7 tic"] = record.name;
        const std::string other = "Area OTHER\r\nFile OTHER.ZIP\r\nPw PWX\r\n";
        if (c.replaced) write_file(root / "HOLD" / record.name, other);
        DispatchContext ctx = context(DispatchForm::Forwarding);
        ctx.newmsg = 58;
        ctx.journal = &journal;
        EXPECT_TRUE(test_n_send(ctx).complete());
        const fs::path sent = attached_tic(read_file(root / "NETMAIL" / "58.MSG"));
        // The node gets the same bytes in all four cases. Only the name tells whether the file in
        // HOLD was used again or a fresh one was written beside it.
        EXPECT_EQ(read_file(sent), ours);
        EXPECT_EQ(sent.filename() == record.name, c.reused);
        if (c.replaced) {
            EXPECT_EQ(read_file(root / "HOLD" / record.name), other);
            // The record now has to point to the fresh TIC. If it kept the old name, the next
            // attempt would compare against the foreign file again.
            EXPECT_EQ(read_tic_record(journal.outputs.at("1:100/7 tic")).name,
                      sent.filename().string());
        }
    }
}

// A name on record (for another node, in a journal still open) is never drawn again, though HOLD
// no longer holds it.
TEST_F(Dispatch, ANameOnRecordIsNeverDrawnAgain) {
    area.send.set(2, false);
    DosRandom same_seed{7};
    const std::string on_record = draw_tic_name(same_seed);
    OutboundDirectories dirs;
    // Nothing is written to HOLD under this name, so looking at the directory alone would find it
    // free. Only the set can keep it from being drawn.
    dirs.tics_on_record.insert(on_record);
    DispatchContext ctx = context(DispatchForm::Forwarding);
    ctx.directories = &dirs;
    EXPECT_TRUE(test_n_send(ctx).complete());
    EXPECT_NE(ctx.ticname, on_record);
    EXPECT_EQ(names_in(root / "HOLD"), std::set<std::string>{ctx.ticname});
    // The dispatch adds the name it used to the set, so another dispatch sharing these directories
    // would not draw it either.
    EXPECT_TRUE(dirs.tics_on_record.contains(ctx.ticname));
}

TEST_F(Dispatch, ANodePassedOverForGoodIsRecordedNotDeferred) {
    const fs::path deep = root / std::string(40, 'd');
    fs::create_directories(deep);
    write_file(deep / "NEWS.ZIP", "zip bytes");
    MemoryJournal journal;
    DispatchContext ctx = context(DispatchForm::Forwarding);
    ctx.attached_file = (deep / "NEWS.ZIP").string();
    ctx.journal = &journal;
    EXPECT_TRUE(test_n_send(ctx).complete());
    // The word none takes the place of a message path and marks the node as settled. A deferred
    // node has no msg entry at all, which is what leaves it open for the next attempt.
    EXPECT_EQ(journal.outputs.at("2:250/101.3 msg"), "none");
    EXPECT_EQ(journal.outputs.at("1:100/7 msg"), "none");
}

}  // namespace
}  // namespace marl
