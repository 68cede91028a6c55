// The dispatch in the outbound modes bso and both: flow lines for binkd beside (or instead of)
// the stored messages, busy nodes kept for later, and the flow lines as a recorded output.
#include "shared/records/outbound_dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "shared/dos/clock.h"
#include "shared/records/bso_flow.h"
#include "shared/records/link_expansion.h"
#include "shared/records/dispatch_test_node.h"
#include "shared/records/memory_journal.h"
#include "shared/records/tic_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

using testing::attached_tic;
using testing::names_in;
using testing::MemoryJournal;

// The outbound root "outb" (zone 2) in the node directory: slot 2 is the point 2:250/101.3
// (crash), slot 9 the node 1:100/7 in another zone (hold).
class BsoDispatch : public testing::DispatchNode {
protected:
    BsoDispatch() : DispatchNode("mb") {}
    void SetUp() override {
        DispatchNode::SetUp();
        link(2, {2, 250, 101, 3}, {2, 250, 999, 0}, "PWA");
        area.crash.set(2, true);
        link(9, {1, 100, 7, 0}, {1, 100, 5, 0}, "PWC");
        area.hold.set(9, true);
    }
    // Linked and sent to.
    void link(int k, NetRecord to, NetRecord from, const char* password) {
        DispatchNode::link(k, to, from, password);
        area.send.set(k, true);
    }
    DispatchContext bso_context(OutboundMode mode, DispatchForm form = DispatchForm::Forwarding) {
        DispatchContext ctx = news_context(form);
        ctx.settings.outbound_mode = mode;
        ctx.settings.bso_root = "outb";
        ctx.settings.bso_zone = 2;
        return ctx;
    }

    std::string tic_line(const std::string& ticname) const {
        return "^" + (root / "HOLD" / ticname).string() + "\n";
    }
    // The TIC a flow file sends, from its second line.
    std::string tic_of(const fs::path& flow) const {
        const std::string text = read_file(flow);
        const std::size_t start = text.find('\n') + 2;
        return fs::path(text.substr(start, text.size() - start - 1)).filename().string();
    }
    // NEWS.ZIP in a directory with a name of 80 characters: too long a path for a subject.
    std::string deep_news() const {
        const fs::path deep = root / std::string(80, 'd');
        fs::create_directories(deep);
        write_file(deep / "NEWS.ZIP", "zip bytes");
        return (deep / "NEWS.ZIP").string();
    }
    const fs::path point_flow = root / "outb" / "00fa0065.pnt" / "00000003.clo";
    const fs::path zone1_flow = root / "outb.001" / "00640007.hlo";
    const std::string file_line = (root / "FILES" / "NEWS.ZIP").string() + "\n";
};

TEST_F(BsoDispatch, ModeBsoWritesFlowLinesAndNoMessage) {
    DispatchContext ctx = bso_context(OutboundMode::Bso);
    test_n_send(ctx);

    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(names_in(root / "NETMAIL"), std::set<std::string>{});
    EXPECT_EQ(ctx.newmsg, 57u);
    EXPECT_EQ(names_in(root / "outb"), std::set<std::string>{"00fa0065.pnt"});
    EXPECT_EQ(names_in(root / "outb" / "00fa0065.pnt"), std::set<std::string>{"00000003.clo"});
    EXPECT_EQ(names_in(root / "outb.001"), std::set<std::string>{"00640007.hlo"});
    const std::string first = tic_of(point_flow), second = tic_of(zone1_flow);
    EXPECT_EQ(read_file(point_flow), file_line + tic_line(first));
    EXPECT_EQ(read_file(zone1_flow), file_line + tic_line(second));
    EXPECT_EQ(names_in(root / "HOLD"), (std::set<std::string>{first, second}));
    EXPECT_EQ(read_file(root / "HOLD" / first), compose_tic(ctx, 0));
    EXPECT_EQ(read_file(root / "HOLD" / second), compose_tic(ctx, 1));
}

TEST_F(BsoDispatch, ModeBsoHasNoSubjectLimit) {
    DispatchContext ctx = bso_context(OutboundMode::Bso);
    ctx.attached_file = deep_news();
    test_n_send(ctx);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(read_file(zone1_flow), ctx.attached_file + "\n" + tic_line(tic_of(zone1_flow)));
}

TEST_F(BsoDispatch, ModeBothWritesTheMessageAndTheFlowLinesForOneTic) {
    DispatchContext ctx = bso_context(OutboundMode::Both, DispatchForm::Hatching);
    test_n_send(ctx);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(names_in(root / "NETMAIL"), (std::set<std::string>{"57.MSG", "58.MSG"}));
    EXPECT_EQ(names_in(root / "HOLD").size(), 2u);
    EXPECT_EQ(attached_tic(read_file(root / "NETMAIL" / "57.MSG")).filename().string(),
              tic_of(point_flow));
    EXPECT_EQ(attached_tic(read_file(root / "NETMAIL" / "58.MSG")).filename().string(),
              tic_of(zone1_flow));
}

TEST_F(BsoDispatch, ABusyNodeWaitsInThePendingListForTheNextDispatch) {
    fs::create_directories(root / "outb.001");
    write_file(root / "outb.001" / "00640007.bsy", "binkd\n");
    DispatchContext ctx = bso_context(OutboundMode::Bso);
    test_n_send(ctx);

    const std::string held = ctx.ticname;  // the last node served is the busy one
    EXPECT_FALSE(fs::exists(zone1_flow));
    EXPECT_TRUE(fs::exists(root / "HOLD" / held));  // kept: the pending entry carries it
    EXPECT_EQ(read_file(root / "marlock.pending"),
              "1\t100\t7\t0\th\t" + (root / "FILES" / "NEWS.ZIP").string() + "\t" +
                  (root / "HOLD" / held).string() + "\n");
    EXPECT_NE(log.str().find("  1:100/7 busy (" + (root / "outb.001").string() +
                             "/00640007.bsy), " + held + " kept in " +
                             (root / "marlock.pending").string() + " for the next run"),
              std::string::npos)
        << log.str();
    EXPECT_GE(clock.slept_ms(), kBusyWait.count());

    // The node is free again: the next dispatch appends its pending lines first.
    fs::remove(root / "outb.001" / "00640007.bsy");
    dosfs->forget();
    log.str("");
    area.send.set(9, false);
    DispatchContext next = bso_context(OutboundMode::Bso);
    test_n_send(next);
    EXPECT_EQ(read_file(zone1_flow), file_line + tic_line(held));
    EXPECT_EQ(read_file(root / "marlock.pending"), "");
    EXPECT_NE(log.str().find("Pending files for 1:100/7 added to "), std::string::npos) << log.str();
}

TEST_F(BsoDispatch, InModeBothEitherWayCarriesTheTic) {
    // Too long for a subject: no message, but the flow file carries the TIC.
    DispatchContext ctx = bso_context(OutboundMode::Both);
    ctx.attached_file = deep_news();
    test_n_send(ctx);
    EXPECT_EQ(names_in(root / "NETMAIL"), std::set<std::string>{});
    EXPECT_EQ(names_in(root / "HOLD"), (std::set<std::string>{tic_of(point_flow), tic_of(zone1_flow)}));
    EXPECT_NE(log.str().find("  Subject too long for 2:250/101.3"), std::string::npos) << log.str();

    // Neither can be written for the zone-1 node: its TIC goes, the point's stays.
    fs::remove_all(root / "outb.001");
    fs::remove_all(root / "HOLD");
    fs::create_directories(root / "HOLD");
    write_file(root / "outb.001", "a file where the zone's directory should be");
    dosfs->forget();
    DispatchContext again = bso_context(OutboundMode::Both);
    again.attached_file = ctx.attached_file;
    test_n_send(again);
    EXPECT_EQ(names_in(root / "HOLD").size(), 1u);
    EXPECT_NE(log.str().find("  No flow file written for 1:100/7: "), std::string::npos) << log.str();
}

TEST_F(BsoDispatch, AFlowFileThatCannotBeWrittenLeavesNoTicInModeBso) {
    write_file(root / "outb.001", "a file where the zone's directory should be");
    DispatchContext ctx = bso_context(OutboundMode::Bso);
    test_n_send(ctx);
    EXPECT_EQ(names_in(root / "HOLD"), std::set<std::string>{tic_of(point_flow)});
    EXPECT_NE(log.str().find("  No flow file written for 1:100/7: "), std::string::npos)
        << log.str();
}

}  // namespace
}  // namespace marl

namespace marl {
namespace {

// A generator stuck on one value: every draw gives the same name.
// The flow lines as a recorded output: a dispatch repeated after a crash that came between the
// append and its record finds the lines in place and adds nothing.
TEST_F(BsoDispatch, WithAJournalFlowLinesAreAppendedOnce) {
    MemoryJournal journal;
    {
        DispatchContext ctx = bso_context(OutboundMode::Bso);
        ctx.journal = &journal;
        EXPECT_TRUE(test_n_send(ctx).complete());
    }
    EXPECT_EQ(journal.outputs.size(), 4u);  // a TIC and the flow lines for each of the two nodes
    EXPECT_EQ(journal.outputs.at("1:100/7 flow"), zone1_flow.string());
    const std::string point_lines = read_file(point_flow), zone1_lines = read_file(zone1_flow);

    journal.outputs.erase("2:250/101.3 flow");
    journal.outputs.erase("1:100/7 flow");
    {
        DispatchContext ctx = bso_context(OutboundMode::Bso);
        ctx.journal = &journal;
        EXPECT_TRUE(test_n_send(ctx).complete());
    }
    EXPECT_EQ(read_file(point_flow), point_lines);
    EXPECT_EQ(read_file(zone1_flow), zone1_lines);
    EXPECT_EQ(names_in(root / "HOLD").size(), 2u);
    EXPECT_EQ(journal.outputs.at("2:250/101.3 flow"), point_flow.string());

    // A busy node's lines recorded as kept in the pending list count as done too.
    journal.outputs.clear();
    write_file(root / "outb.001" / "00640007.bsy", "");
    area.send.set(2, false);
    {
        DispatchContext ctx = bso_context(OutboundMode::Bso);
        ctx.journal = &journal;
        EXPECT_TRUE(test_n_send(ctx).complete());
    }
    EXPECT_EQ(journal.outputs.at("1:100/7 flow"), (root / "marlock.pending").string());
}

}  // namespace
}  // namespace marl
